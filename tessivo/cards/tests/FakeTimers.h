#pragma once
// Timers on a test clock: Advance(ms) moves the clock and fires every timeout that falls due on the
// way, in time order, with the clock standing at that timeout's moment.
#include <algorithm>
#include <vector>

#include "CardTimer.h"

namespace cardtest {

class FakeClock;

class FakeTimer : public CardTimer {
public:
    explicit FakeTimer(FakeClock& clock);
    ~FakeTimer() override;
    void Start(int intervalMs) override;
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }
    int Interval() const { return interval_; }
    long long Due() const { return due_; }

private:
    friend class FakeClock;
    FakeClock& clock_;
    bool active_ = false;
    int interval_ = 0;
    long long due_ = 0;
};

class FakeClock {
public:
    long long Now() const { return now_; }
    // Moves the clock by ms, firing due timeouts on the way.
    void Advance(long long ms) {
        const long long target = now_ + ms;
        for (;;) {
            FakeTimer* next = nullptr;
            for (FakeTimer* t : timers_)
                if (t->active_ && t->due_ <= target && (!next || t->due_ < next->due_)) next = t;
            if (!next) break;
            now_ = next->due_;
            next->due_ += std::max(1, next->interval_);
            next->Fire();
        }
        now_ = target;
    }

private:
    friend class FakeTimer;
    long long now_ = 0;
    std::vector<FakeTimer*> timers_;
};

inline FakeTimer::FakeTimer(FakeClock& clock) : clock_(clock) {
    clock_.timers_.push_back(this);
}

inline FakeTimer::~FakeTimer() {
    auto& t = clock_.timers_;
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
}

inline void FakeTimer::Start(int intervalMs) {
    active_ = true;
    interval_ = intervalMs;
    due_ = clock_.now_ + intervalMs;
}

}  // namespace cardtest
