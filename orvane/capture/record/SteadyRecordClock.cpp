#include "record/SteadyRecordClock.h"

IRecordClock::TimePoint SteadyRecordClock::Now() {
    return std::chrono::steady_clock::now();
}

bool SteadyRecordClock::WaitUntil(TimePoint t, const std::function<bool()>& stopped) {
    std::unique_lock<std::mutex> lock(lock_);
    return wake_.wait_until(lock, t, stopped);
}

void SteadyRecordClock::Wake() {
    // Taking the lock orders the caller's change before a waiter's next look at it: a waiter that has just
    // found stopped() false is already asleep when the notification comes.
    { std::lock_guard<std::mutex> lock(lock_); }
    wake_.notify_all();
}
