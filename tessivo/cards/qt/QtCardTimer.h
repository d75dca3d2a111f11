#pragma once
// CardTimer over a QTimer (repeating). GUI thread only.
#include <QTimer>

#include "CardTimer.h"

class QtCardTimer : public CardTimer {
public:
    QtCardTimer();
    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }
    bool IsActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};
