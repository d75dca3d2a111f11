#pragma once
// Writes one recording into a Windows Media (ASF) file with FFmpeg: the ASF container whatever the file's
// extension (.asf, .avi, .wmv), a WMV 8 ("wmv2") video stream and, when a sound format is given, a Windows
// Media Audio 2 ("wmav2") stream.
//
// Time stamps: video frame n is shown at n * (10,000,000 / frame rate) in 100-ns units (integer
// division), so at 10 frames per second frames are 100 ms apart starting at 0, and lasts one frame's time;
// numbers may be skipped (the frame before stays on screen meanwhile). Sound starts at 0 too and is timed
// by its sample count.
//
// Threads: Open and Finish on one thread while no writer runs; WriteVideo from one thread (the video
// writer) and WriteAudio from one other thread (the audio writer) at the same time; the container is
// written under a lock of its own.
#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "common/CaptureResult.h"

struct AsfAudioFormat {
    int sampleRate = 0;  // 1 to 48,000 Hz
    int channels = 0;    // 1 or 2
};

class AsfRecorder {
public:
    // Largest video width or height.
    static constexpr int kMaxSide = 16384;

    AsfRecorder();
    AsfRecorder(const AsfRecorder&) = delete;
    AsfRecorder& operator=(const AsfRecorder&) = delete;
    // Finishes an open file (its trailer is written), so a recording is never left without one.
    ~AsfRecorder();

    // Creates (or truncates) the file and writes its header. The video is width x height (both even, at
    // least 2 and at most kMaxSide: the encoder refuses odd sizes) at frameRate (1 to 1000) frames per
    // second and bitRate (> 0) bit/s; audio null records video only. Returns S_OK; E_INVALIDARG for sizes
    // or rates out of range; E_UNEXPECTED when already open; E_OUTOFMEMORY or E_FAIL when an encoder, the
    // file or the header fails. On failure the file is removed when this call created it (an existing file
    // of that name is left in place), and the recorder stays closed.
    HRESULT Open(const std::string& path, int width, int height, int frameRate, int bitRate,
                 const AsfAudioFormat* audio);
    bool IsOpen() const;
    bool HasAudio() const;

    // Encodes a BGR picture (CV_8UC3 of any size, scaled to the video size) as video frame number index;
    // indexes must increase. False when closed, when the picture is not CV_8UC3 or empty, or when encoding
    // or writing failed (a failure is remembered and reported by Finish).
    bool WriteVideo(const cv::Mat& bgr, int64_t index);
    // Appends frames frames of interleaved signed 16-bit sound in the format given to Open. False when
    // closed, without a sound stream, or when encoding or writing failed.
    bool WriteAudio(const int16_t* samples, int frames);

    // The system error (errno) of the first write that failed: ENOSPC, EFBIG, EIO...; EIO for a failure
    // without one (an encoder's). 0 while everything was written. Any thread, also while writers run; it
    // keeps its value after Finish until the next Open.
    int WriteError() const;

    // Encodes what is still buffered (a last partial block of sound is completed with silence), writes the
    // trailer and closes the file. S_OK when everything was written, or when not open. E_FAIL when any
    // write failed: then the file is removed when Open created it, as FFmpeg writes nothing more once a
    // write failed, so the file could not be finished into a playable one.
    HRESULT Finish();
    // Closes without finishing (for a recording that failed to start): the file is removed when Open
    // created it, an existing file it truncated stays. No writer may run.
    void Discard();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
