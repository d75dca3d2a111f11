#pragma once
// Waiting in tests: for a condition (a frame arrived, a thread ended, a file appeared), never for a fixed
// time. The deadline only tells a hang from slow progress, so it is long: 60 s, times
// SUITE_HANG_GUARD_SCALE in the sanitizer trees, whose code runs several times slower.
//
// In the sanitizer trees end-to-end tests stream small frames (640 x 480) unless the size itself is what
// they check: kSanitizerTree tells them where they run.
//
// Failures seen on worker threads are recorded in a ThreadFailures and reported by the main thread, so
// a fault shows as a failed check instead of a thread that ended early and a test that hangs.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef SUITE_HANG_GUARD_SCALE
#define SUITE_HANG_GUARD_SCALE 1
#endif

#ifndef SUITE_SANITIZER_TREE
#define SUITE_SANITIZER_TREE 0
#endif

namespace testsupport {

inline constexpr bool kSanitizerTree = SUITE_SANITIZER_TREE != 0;

// How long a wait may last before the test calls it a hang.
inline std::chrono::milliseconds HangGuard() {
    return std::chrono::seconds(60) * SUITE_HANG_GUARD_SCALE;
}

// Polls pred every few milliseconds until it holds (true) or the guard runs out (false).
template <typename Pred>
bool WaitUntil(Pred&& pred, std::chrono::milliseconds guard = HangGuard()) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// As WaitUntil, but only yields between polls: for stress tests that hand data between threads as fast
// as they can.
template <typename Pred>
bool SpinUntil(Pred&& pred, std::chrono::milliseconds guard = HangGuard()) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return pred();
        std::this_thread::yield();
    }
    return true;
}

// Waits on cv, with lock held, until pred holds (true) or the guard runs out (false).
template <typename Pred>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Pred&& pred,
               std::chrono::milliseconds guard = HangGuard()) {
    return cv.wait_for(lock, guard, std::forward<Pred>(pred));
}

// Failures recorded by worker threads; the main thread checks them once the workers are joined:
//   EXPECT_THAT(failures.All(), ::testing::IsEmpty());
class ThreadFailures {
public:
    // Records what when ok is false; returns ok, so a worker can stop at its first failure.
    bool Check(bool ok, const std::string& what) {
        if (!ok) {
            std::lock_guard<std::mutex> g(lock_);
            failures_.push_back(what);
        }
        return ok;
    }
    std::vector<std::string> All() const {
        std::lock_guard<std::mutex> g(lock_);
        return failures_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> failures_;
};

}  // namespace testsupport
