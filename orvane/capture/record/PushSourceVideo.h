#pragma once
// The video side of a running recording: owns the pin and the writer thread that pulls one frame per
// frame period from it and hands it to the file.
//
// Pacing: frame slot n covers the time from start + n x duration to start + (n + 1) x duration on the
// recording's clock. The thread sleeps until the next slot begins (waking at once on Stop) and takes a
// picture; the picture becomes the frame of the slot it was taken in, so what the video shows at a time
// is what the preview showed then, however late the thread got there. Slots that passed without a
// picture (a slow picture or a slow write) repeat the last frame as long as writing a frame costs less
// than half a slot; when writing is slower than that (a busy machine), they are left empty and the last
// frame stays on screen through them, so the thread never works through a backlog. At Stop the last frame
// is repeated in the slot the stop came in, so the video lasts as long as the recording, within one
// frame's time, at any load. A write failure ends the thread; the file reports it.
//
// Threads: Start and Stop on the GUI thread; the pin's SetPreview on any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include <opencv2/core.hpp>

#include "record/PushPinVideo.h"
#include "record/RecordClock.h"
#include "record/SteadyRecordClock.h"

class CPushSourceVideo {
public:
    // Takes one frame (the pin's width x height, BGR) as video frame number index; indexes increase.
    // False when the frame could not be written. Called on the writer thread.
    using FrameSink = std::function<bool(const cv::Mat& frame, int64_t index)>;

    CPushSourceVideo(int frameRate, int width, int height);
    CPushSourceVideo(const CPushSourceVideo&) = delete;
    CPushSourceVideo& operator=(const CPushSourceVideo&) = delete;
    // Stops the thread.
    ~CPushSourceVideo();

    CPushPinVideo& Pin() { return pin_; }

    // Starts the writer thread, which hands its frames to sink. The recording starts now on clock (null:
    // the steady clock; a clock given must outlive Stop). False when already started, when sink is empty
    // or when the thread cannot be created.
    bool Start(FrameSink sink, IRecordClock* clock = nullptr);
    // Notes the stop time, clears the pin's preview (the picture in hand is finished first; the preview is
    // never asked again), writes the closing frame and waits for the thread to end. Safe to repeat.
    void Stop();

private:
    void Run(IRecordClock::TimePoint start);

    CPushPinVideo pin_;
    SteadyRecordClock steadyClock_;
    IRecordClock* clock_ = &steadyClock_;
    FrameSink sink_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> stopAt_{0};  // the stop time, clock ticks since the clock's epoch
    std::thread thread_;
};
