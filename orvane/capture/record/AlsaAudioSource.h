#pragma once
// The sound input of a recording on Linux: an ALSA capture device, read as 44,100 Hz stereo signed 16-bit
// samples (ALSA converts and resamples from whatever the device delivers). "default" is the device the
// desktop's sound settings choose. The device is opened non-blocking, so a busy or missing device makes
// Open fail at once instead of hanging. From the first Open on, ALSA's error lines go to the debug output
// (platform::DebugPrint), not to the terminal.
#include <memory>
#include <string>

#include "record/AudioSource.h"

struct _snd_pcm;

class AlsaAudioSource : public IAudioSource {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    // Opens and configures the capture device; null when it cannot be opened or refuses the format.
    static std::unique_ptr<AlsaAudioSource> Open(const std::string& device = "default");

    AlsaAudioSource(const AlsaAudioSource&) = delete;
    AlsaAudioSource& operator=(const AlsaAudioSource&) = delete;
    ~AlsaAudioSource() override;

    int SampleRate() const override { return kSampleRate; }
    int Channels() const override { return kChannels; }
    bool Start() override;
    // An overrun (the reader fell behind the device) is recovered and the stream restarted; the lost sound
    // is not replaced.
    int Read(int16_t* buffer, int maxFrames, int timeoutMs) override;

private:
    explicit AlsaAudioSource(_snd_pcm* pcm) : pcm_(pcm) {}
    bool Recover(int error);

    _snd_pcm* pcm_;
};
