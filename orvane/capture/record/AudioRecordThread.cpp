/*
 * Runs one thread that reads sound blocks from the input and passes each to the recorder's
 * WriteAudio; it ends on a stop request, a failed read or a refused write.
 */
#include "record/AudioRecordThread.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace {
constexpr int kBlockFrames = 1024;
constexpr int kReadTimeoutMs = 50;
}  // namespace

AudioRecordThread::AudioRecordThread(std::unique_ptr<IAudioSource> source) : source_(std::move(source)) {}

AudioRecordThread::~AudioRecordThread() {
    Stop();
}

bool AudioRecordThread::Start(AsfRecorder* writer) {
    if (!source_ || !writer || thread_.joinable()) return false;
    if (!source_->Start()) return false;
    // Cleared before the thread starts, so a Stop from an earlier run does not end this one at
    // once.
    stop_ = false;
    try {
        thread_ = std::thread(&AudioRecordThread::Run, this, writer);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void AudioRecordThread::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void AudioRecordThread::Run(AsfRecorder* writer) {
    const int channels = source_->Channels();
    std::vector<int16_t> block(static_cast<size_t>(kBlockFrames) * channels);
    while (!stop_) {
        const int got = source_->Read(block.data(), kBlockFrames, kReadTimeoutMs);
        if (got < 0) return;
        // A refused write means writing has stopped, so no later block can go in.
        if (got > 0 && !writer->WriteAudio(block.data(), std::min(got, kBlockFrames))) return;
    }
}
