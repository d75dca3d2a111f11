/*
 * Runs a handler on another thread through a caller-supplied Schedule. SendMessage blocks until
 * its call has run or Close cancels it, and PostMessage returns at once. State is shared through a
 * shared_ptr with every scheduled closure, so closures that run after the messenger is gone still
 * find valid state and then do nothing, because Close sets closed. waiting holds the sends that
 * have been scheduled but not yet started, which are the ones Close can cancel.
 */
#include "reader/MainThreadMessenger.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// started is set under the lock when the handler is about to run, done after it has run, and
// cancelled by Close for a send that never started.
struct Call {
    bool started = false;
    bool done = false;
    bool cancelled = false;
};

}  // namespace

struct MainThreadMessenger::State {
    explicit State(Handler h) : handler(std::move(h)) {}
    const Handler handler;
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    std::vector<std::shared_ptr<Call>> waiting;  // sends not started yet

    // Runs the handler unless the messenger closed; false when it did not run.
    bool Run(uint32_t msg, int64_t lParam, const std::shared_ptr<Call>& call) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Once closed, the handler is skipped and the call is never marked started, so its
            // sender is released by Close's cancel instead.
            if (closed) return false;
            if (call) {
                call->started = true;
                // Removing a started call from waiting keeps Close from cancelling it, so its
                // sender waits until the handler returns.
                waiting.erase(std::remove(waiting.begin(), waiting.end(), call), waiting.end());
            }
        }
        // Exceptions are swallowed so the closure still marks the send done and wakes its sender.
        try {
            handler(msg, lParam);
        } catch (...) {
        }
        return true;
    }
};

MainThreadMessenger::MainThreadMessenger(Schedule schedule, Handler handler)
    : state_(std::make_shared<State>(std::move(handler))), schedule_(std::move(schedule)) {}

MainThreadMessenger::~MainThreadMessenger() {
    Close();
}

bool MainThreadMessenger::SendMessage(uint32_t msg, int64_t lParam) {
    auto call = std::make_shared<Call>();
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->closed) return false;
        state_->waiting.push_back(call);
    }
    schedule_([state = state_, call, msg, lParam] {
        state->Run(msg, lParam, call);
        std::lock_guard<std::mutex> lock(state->mutex);
        // A call that never started has already been cancelled by Close, and stays not done so
        // SendMessage returns false.
        if (call->started) call->done = true;
        state->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Wakes on every notify but returns only for this call's own outcome.
    state_->changed.wait(lock, [&] { return call->done || call->cancelled; });
    return call->done;
}

void MainThreadMessenger::PostMessage(uint32_t msg, int64_t lParam) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->closed) return;
    }
    // Run checks closed again, so a post scheduled before Close never runs after it.
    schedule_([state = state_, msg, lParam] { state->Run(msg, lParam, nullptr); });
}

void MainThreadMessenger::Close() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    for (auto& call : state_->waiting) call->cancelled = true;
    state_->waiting.clear();
    state_->changed.notify_all();
}

bool MainThreadMessenger::IsClosed() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->closed;
}

size_t MainThreadMessenger::WaitingSends() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->waiting.size();
}
