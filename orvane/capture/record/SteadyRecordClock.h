#pragma once
// The steady clock (std::chrono::steady_clock) as a recording's clock: WaitUntil sleeps on a condition
// variable until the time comes or Wake is called. Any thread, as IRecordClock says.
#include <condition_variable>
#include <mutex>

#include "record/RecordClock.h"

class SteadyRecordClock : public IRecordClock {
public:
    TimePoint Now() override;
    bool WaitUntil(TimePoint t, const std::function<bool()>& stopped) override;
    void Wake() override;

private:
    std::mutex lock_;
    std::condition_variable wake_;
};
