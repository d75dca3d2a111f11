#pragma once
// The video side of a running recording: owns the pin and the writer thread that pulls one frame per
// frame period from it and hands it to the file.
//
// Pacing: frame n is due when the monotonic clock reaches start + n x duration. The thread sleeps until
// the next frame is due (waking at once on Stop), takes a picture for it, and when it has fallen behind
// (a slow picture or a slow write) repeats that frame for every further slot already due, so the video's
// time line keeps pace with the clock and with the sound. A write failure ends the thread; the file
// reports it when it is finished.
//
// Threads: Start and Stop on the GUI thread; the pin's SetPreview on any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "record/AsfRecorder.h"
#include "record/PushPinVideo.h"

class CPushSourceVideo {
public:
    CPushSourceVideo(int frameRate, int width, int height);
    CPushSourceVideo(const CPushSourceVideo&) = delete;
    CPushSourceVideo& operator=(const CPushSourceVideo&) = delete;
    // Stops the thread.
    ~CPushSourceVideo();

    CPushPinVideo& Pin() { return pin_; }

    // Starts the writer thread, which writes into writer (not owned; it must outlive Stop). False when
    // already started, when writer is null or when the thread cannot be created.
    bool Start(AsfRecorder* writer, std::chrono::steady_clock::time_point start);
    // Wakes the thread and waits for it to end; a frame being made is finished first. Safe to repeat.
    void Stop();

private:
    void Run(AsfRecorder* writer, std::chrono::steady_clock::time_point start);

    CPushPinVideo pin_;
    std::mutex stopLock_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
