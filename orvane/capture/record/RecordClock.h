#pragma once
// The monotonic clock a recording's video thread is timed by, and its waits on that clock. The program
// uses SteadyRecordClock; tests use a clock of their own that moves only when told, so late and irregular
// pictures can be played without real sleeps.
//
// Threads: Now on any thread; WaitUntil on the video thread only; Wake on any thread.
#include <chrono>
#include <functional>

class IRecordClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~IRecordClock() = default;

    virtual TimePoint Now() = 0;
    // Blocks until the clock has reached t or stopped() holds; stopped() is called under the clock's lock,
    // and again after every Wake. Returns true when it ended because stopped() held.
    virtual bool WaitUntil(TimePoint t, const std::function<bool()>& stopped) = 0;
    // Makes a running WaitUntil call stopped() again. Whatever stopped() reads must be set before Wake.
    virtual void Wake() = 0;
};
