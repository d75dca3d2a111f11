#include "record/PushSourceVideo.h"

#include <algorithm>
#include <array>
#include <system_error>

CPushSourceVideo::CPushSourceVideo(int frameRate, int width, int height) : pin_(frameRate, width, height) {}

CPushSourceVideo::~CPushSourceVideo() {
    Stop();
}

bool CPushSourceVideo::Start(FrameSink sink, IRecordClock* clock) {
    if (!sink || thread_.joinable()) return false;
    clock_ = clock ? clock : &steadyClock_;
    sink_ = std::move(sink);
    stop_ = false;
    try {
        thread_ = std::thread(&CPushSourceVideo::Run, this, clock_->Now());
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CPushSourceVideo::Stop() {
    if (!stop_) {
        stopAt_ = clock_->Now().time_since_epoch().count();
        stop_ = true;
    }
    clock_->Wake();
    pin_.SetPreview(nullptr);
    if (thread_.joinable()) thread_.join();
}

void CPushSourceVideo::Run(IRecordClock::TimePoint start) {
    const auto period = std::chrono::nanoseconds(pin_.FrameDuration() * 100);
    const auto slotAt = [&](IRecordClock::TimePoint t) -> int64_t { return (t - start) / period; };
    const auto stopped = [this] { return stop_.load(); };
    RecordSample sample;
    int64_t next = 0;  // the first slot after the last frame written
    // How long the last writes took: while the quickest of them takes less than half a slot, slots that
    // passed without a picture are filled with repeats. Writes not made yet count as quick: the first
    // ones (the encoder starting) are slow on their own.
    std::array<IRecordClock::TimePoint::duration, 4> writeTimes{};
    size_t writes = 0;
    const auto write = [&](int64_t slot, bool takePicture) {
        pin_.SetFrameNumber(slot);
        pin_.FillBuffer(&sample, takePicture);
        const auto before = clock_->Now();
        const bool written = sink_(sample.image, slot);
        writeTimes[writes++ % writeTimes.size()] = clock_->Now() - before;
        next = slot + 1;
        return written;
    };
    const auto writesAreQuick = [&] {
        return std::any_of(writeTimes.begin(), writeTimes.end(), [&](auto t) { return 2 * t < period; });
    };

    for (;;) {
        if (clock_->WaitUntil(start + next * period, stopped)) break;
        // Repeats catch up with the clock only while they cost less than the slots they fill.
        const auto fillStart = clock_->Now();
        for (int64_t filled = 0; !stop_ && writes > 0 && writesAreQuick(); ++filled) {
            const auto now = clock_->Now();
            if (next >= slotAt(now) || now - fillStart >= (filled + 1) * period) break;
            if (!write(next, false)) return;
        }
        if (stop_) break;
        // The picture belongs to the slot it is taken in.
        if (!write(slotAt(clock_->Now()), true)) return;
    }
    // The last frame stays on screen until the stop.
    const int64_t last = slotAt(IRecordClock::TimePoint(IRecordClock::TimePoint::duration(stopAt_.load())));
    if (next <= last) write(last, false);
}
