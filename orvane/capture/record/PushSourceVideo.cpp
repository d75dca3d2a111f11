#include "record/PushSourceVideo.h"

#include <system_error>

CPushSourceVideo::CPushSourceVideo(int frameRate, int width, int height) : pin_(frameRate, width, height) {}

CPushSourceVideo::~CPushSourceVideo() {
    Stop();
}

bool CPushSourceVideo::Start(AsfRecorder* writer, std::chrono::steady_clock::time_point start) {
    if (!writer || thread_.joinable()) return false;
    stop_ = false;
    try {
        thread_ = std::thread(&CPushSourceVideo::Run, this, writer, start);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CPushSourceVideo::Stop() {
    {
        std::lock_guard<std::mutex> lock(stopLock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CPushSourceVideo::Run(AsfRecorder* writer, std::chrono::steady_clock::time_point start) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(pin_.FrameDuration() * 100);
    RecordSample sample;
    int64_t frame = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(stopLock_);
            if (wake_.wait_until(lock, start + frame * period, [this] { return stop_.load(); })) return;
        }
        // The last slot already due; slots between this frame and it repeat the frame.
        const int64_t due = (Clock::now() - start) / period;
        bool takePicture = true;
        do {
            pin_.FillBuffer(&sample, takePicture);
            if (!writer->WriteVideo(sample.image, frame)) return;
            ++frame;
            takePicture = false;
        } while (frame <= due && !stop_);
    }
}
