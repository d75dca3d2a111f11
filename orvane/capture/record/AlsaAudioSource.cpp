/*
 * Wraps one ALSA capture handle. Open configures it as interleaved signed 16-bit samples, Start
 * clears and restarts the stream, and Read waits for sound and copies whole frames, recovering the
 * stream after errors. The destructor drops any pending sound and closes the handle.
 */
#include "record/AlsaAudioSource.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "DebugOutput.h"

namespace {
// Device buffer the reader may fall behind by before sound is lost.
constexpr unsigned kLatencyUs = 500000;

// ALSA's own error lines ("cannot find card '0'", ...) go to the debug output instead of the terminal, in
// ALSA's form.
void AlsaErrorToDebugOutput(const char* file, int line, const char* function, int error, const char* format,
                            ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::DebugPrint("ALSA lib %s:%d:(%s) %s%s%s\n", file, line, function, text, error ? ": " : "",
                         error ? snd_strerror(error) : "");
}
}  // namespace

std::unique_ptr<AlsaAudioSource> AlsaAudioSource::Open(const std::string& device) {
    static std::once_flag quiet;
    // call_once installs the error handler exactly once, even if several threads call Open at the
    // same time.
    std::call_once(quiet, [] { snd_lib_error_set_handler(AlsaErrorToDebugOutput); });
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0 || !pcm)
        return nullptr;
    // The argument 1 lets ALSA resample. If the device refuses the format, the handle is closed
    // here so it does not leak.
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
    // Dropping first discards sound captured before this call. The stream must then be prepared
    // before it can be started.
    snd_pcm_drop(pcm_);
    if (snd_pcm_prepare(pcm_) < 0) return false;
    return snd_pcm_start(pcm_) >= 0;
}

bool AlsaAudioSource::Recover(int error) {
    // With silent set to 1, snd_pcm_recover handles overruns and suspends without printing; any
    // other error makes this return false.
    if (snd_pcm_recover(pcm_, error, 1) < 0) return false;
    // Recovery leaves a capture stream prepared but not running.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm_) < 0) return false;
    return true;
}

int AlsaAudioSource::Read(int16_t* buffer, int maxFrames, int timeoutMs) {
    if (!buffer || maxFrames <= 0) return 0;
    // snd_pcm_wait returns a positive value when frames are ready, 0 on timeout and a negative
    // value on error.
    const int ready = snd_pcm_wait(pcm_, timeoutMs);
    if (ready < 0) return Recover(ready) ? 0 : -1;
    if (ready == 0) return 0;
    const snd_pcm_sframes_t got = snd_pcm_readi(pcm_, buffer, static_cast<snd_pcm_uframes_t>(maxFrames));
    // A non-blocking read with nothing available yet counts as zero frames. buffer must hold
    // maxFrames × kChannels samples.
    if (got == -EAGAIN) return 0;
    if (got < 0) return Recover(static_cast<int>(got)) ? 0 : -1;
    return static_cast<int>(got);
}
