#pragma once
// A sound input that a recording captures alongside the video: interleaved signed 16-bit samples at a
// fixed rate and channel count (1 or 2). The production source is the ALSA default capture device
// (AlsaAudioSource); tests use synthetic ones. Deleted through the virtual destructor, which closes the
// device.
//
// Threads: the recording calls Start on the GUI thread, then Read only on its audio thread until it has
// stopped that thread; nothing else is called concurrently.
#include <cstdint>

class IAudioSource {
public:
    virtual ~IAudioSource() = default;

    // The format of the samples Read delivers; fixed once the source exists.
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;

    // Starts capturing; the first sample Read returns afterwards is the one taken at this moment. False
    // when the device cannot start.
    virtual bool Start() = 0;
    // Waits up to timeoutMs for captured sound and copies at most maxFrames frames (one sample per
    // channel each) into buffer. Returns the number of frames copied (0 when none came in time), or -1
    // when the device has failed for good.
    virtual int Read(int16_t* buffer, int maxFrames, int timeoutMs) = 0;
};
