#pragma once
// A repeating timer as the ID-card program's windows use it (card preview, one-key input): Start
// (re)starts it, so its first timeout comes a whole interval after the call and then one every interval
// until Stop. The program uses QtCardTimer (a QTimer); tests use fakes. Same thread as its owner.
#include <functional>
#include <utility>

class CardTimer {
public:
    virtual ~CardTimer() = default;

    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

    // Called at each timeout.
    void SetTimeout(std::function<void()> timeout) { timeout_ = std::move(timeout); }

protected:
    void Fire() {
        if (timeout_) timeout_();
    }

private:
    std::function<void()> timeout_;
};
