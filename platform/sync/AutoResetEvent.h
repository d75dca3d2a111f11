#pragma once
// An event a thread waits on with a time-out and another sets: the stand-in for an auto-reset event.
// Set wakes one waiter (or the next wait) and the event resets itself as that wait returns; Reset clears a
// set that nobody has taken yet. Any thread may call any operation.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class AutoResetEvent {
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set() {
        {
            std::lock_guard<std::mutex> g(lock_);
            set_ = true;
        }
        changed_.notify_one();
    }
    void Reset() {
        std::lock_guard<std::mutex> g(lock_);
        set_ = false;
    }
    // True when the event was set within timeout (the event is reset again); false on the time-out.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> g(lock_);
        if (!changed_.wait_for(g, timeout, [this] { return set_; })) return false;
        set_ = false;
        return true;
    }
    // Waits without limit until the event is set (and resets it).
    void Wait() {
        std::unique_lock<std::mutex> g(lock_);
        changed_.wait(g, [this] { return set_; });
        set_ = false;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace platform
