#pragma once
// The sound side of a running recording: a thread that reads the sound input and hands what it reads to
// the file until it is stopped or the input fails for good.
//
// Threads: Start and Stop on the GUI thread.
#include <atomic>
#include <memory>
#include <thread>

#include "record/AsfRecorder.h"
#include "record/AudioSource.h"

class AudioRecordThread {
public:
    explicit AudioRecordThread(std::unique_ptr<IAudioSource> source);
    AudioRecordThread(const AudioRecordThread&) = delete;
    AudioRecordThread& operator=(const AudioRecordThread&) = delete;
    // Stops the thread, then closes the input.
    ~AudioRecordThread();

    IAudioSource* Source() const { return source_.get(); }

    // Starts the input and the thread, which writes into writer (not owned; it must outlive Stop). False
    // without an input or a writer, when already started, or when the input or the thread cannot start.
    bool Start(AsfRecorder* writer);
    // Ends the thread within one read time-out and waits for it. Safe to repeat.
    void Stop();

private:
    void Run(AsfRecorder* writer);

    std::unique_ptr<IAudioSource> source_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
