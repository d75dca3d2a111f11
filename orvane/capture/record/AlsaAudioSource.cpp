#include "record/AlsaAudioSource.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace {
// Device buffer the reader may fall behind by before sound is lost.
constexpr unsigned kLatencyUs = 500000;
}  // namespace

std::unique_ptr<AlsaAudioSource> AlsaAudioSource::Open(const std::string& device) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0 || !pcm)
        return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels, kSampleRate,
                           1, kLatencyUs) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<AlsaAudioSource>(new AlsaAudioSource(pcm));
}

AlsaAudioSource::~AlsaAudioSource() {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

bool AlsaAudioSource::Start() {
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0) return false;
    return snd_pcm_start(pcm_) >= 0;
}

bool AlsaAudioSource::Recover(int error) {
    if (snd_pcm_recover(pcm_, error, 1) < 0) return false;
    // Recovery leaves a capture stream prepared but not running.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm_) < 0) return false;
    return true;
}

int AlsaAudioSource::Read(int16_t* buffer, int maxFrames, int timeoutMs) {
    if (!buffer || maxFrames <= 0) return 0;
    const int ready = snd_pcm_wait(pcm_, timeoutMs);
    if (ready < 0) return Recover(ready) ? 0 : -1;
    if (ready == 0) return 0;
    const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, buffer, static_cast<snd_pcm_uframes_t>(maxFrames));
    if (got == -EAGAIN) return 0;
    if (got < 0) return Recover(static_cast<int>(got)) ? 0 : -1;
    return static_cast<int>(got);
}
