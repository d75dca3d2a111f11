#pragma once
// The video pin of a recording: turns the preview's current picture into the next video frame.
//
// Each frame is the pin's width x height in BGR: the picture is scaled with its aspect ratio kept
// (nearest-neighbour, like a colour-on-colour stretch) and centred; the margins it leaves are black.
// Frame n is stamped from n x duration to (n + 1) x duration in 100-ns units, duration being
// 10,000,000 / frame rate (integer division), and each frame writes a trace line to the debug output
// (platform::DebugPrint, not the terminal): "CPushPinVideo hh:mm:ss-mmm      rtStart = <start> rtStop =
// <stop>" (local time, hours, minutes and seconds padded with spaces to two characters).
//
// Threads: FillBuffer runs on the recording's writer thread; SetPreview on any thread. Both hold the pin's
// lock, so once SetPreview(nullptr) has returned the old preview is never called again.
#include <cstdint>
#include <mutex>

#include <opencv2/core.hpp>

#include "common/CaptureResult.h"
#include "common/RecordImageSource.h"

// One video frame: the picture and its presentation interval.
struct RecordSample {
    cv::Mat image;      // the pin's width x height, CV_8UC3; kept from frame to frame
    int64_t start = 0;  // 100-ns units
    int64_t stop = 0;
};

class CPushPinVideo {
public:
    // frameRate 1 to 1000 and a size of at least 1 x 1 (the recording checks them before).
    CPushPinVideo(int frameRate, int width, int height);
    CPushPinVideo(const CPushPinVideo&) = delete;
    CPushPinVideo& operator=(const CPushPinVideo&) = delete;

    // The picture source; null takes no more pictures. The source is not owned.
    void SetPreview(IRecordImageSource* preview);

    // Makes the next frame in sample. With takePicture the preview (when set) is asked for its picture;
    // when it gives one, the frame is redrawn from it, otherwise the frame keeps what it held (black at
    // first). Without takePicture the frame repeats unchanged. Stamps the frame, counts it and writes the
    // trace line. E_POINTER for a null sample, else S_OK.
    HRESULT FillBuffer(RecordSample* sample, bool takePicture = true);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int FrameRate() const { return frameRate_; }
    int64_t FrameDuration() const { return frameDuration_; }
    // The number the next frame gets: the frames made so far, unless SetFrameNumber moved it on.
    int64_t FrameNumber();
    // The next frame gets number n (the writer skips the numbers of slots it left empty).
    void SetFrameNumber(int64_t n);

private:
    std::mutex lock_;
    int64_t frameNumber_ = 0;
    const int64_t frameDuration_;
    const int width_;
    const int height_;
    const int frameRate_;
    IRecordImageSource* preview_ = nullptr;
};
