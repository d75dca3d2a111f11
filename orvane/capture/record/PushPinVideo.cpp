/*
 * Makes each recorded frame under the pin's lock: FillBuffer fetches the preview's picture,
 * converts it to BGR, letterboxes it into a frame reused across calls, then stamps, counts and
 * traces the frame. SetPreview and SetFrameNumber take the same lock, so they never land
 * mid-frame.
 */
#include "record/PushPinVideo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <opencv2/imgproc.hpp>

#include "DebugOutput.h"

namespace {

// The picture as BGR, or empty for a type the pin cannot draw.
cv::Mat AsBgr(const cv::Mat& picture) {
    // Only 8-bit pictures with 1, 3 or 4 channels can be drawn; any other yields an empty Mat,
    // which FillBuffer takes as no picture.
    if (picture.empty() || picture.depth() != CV_8U) return {};
    cv::Mat bgr;
    switch (picture.channels()) {
        case 3:
            return picture;
        case 1:
            cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
            return bgr;
        case 4:
            cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
            return bgr;
        default:
            return {};
    }
}

// Draws picture into frame, aspect ratio kept and centred, margins black.
void DrawLetterboxed(const cv::Mat& picture, cv::Mat& frame) {
    const int w = frame.cols, h = frame.rows;
    const int64_t pw = picture.cols, ph = picture.rows;
    cv::Rect area(0, 0, w, h);
    // Compares aspect ratios with 64-bit products instead of division. Frame 640 x 480, picture
    // 1920 x 1080: 921,600 > 691,200, so the else branch gives height (691,200 + 960) / 1920 = 360
    // and y = 60.
    if (h * pw <= w * ph) {
        // The height ratio is the smaller: the picture covers the full height.
        area.width = std::clamp<int>(static_cast<int>((pw * h + ph / 2) / ph), 1, w);
        area.x = (w - area.width) / 2;
    } else {
        area.height = std::clamp<int>(static_cast<int>((ph * w + pw / 2) / pw), 1, h);
        area.y = (h - area.height) / 2;
    }
    frame.setTo(cv::Scalar::all(0));
    cv::Mat target = frame(area);
    // target is a view into frame of area's size and the same type, so resize draws straight into
    // the frame.
    cv::resize(picture, target, area.size(), 0, 0, cv::INTER_NEAREST);
}

void WriteTraceLine(int64_t start, int64_t stop) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    platform::DebugPrint("CPushPinVideo %2d:%2d:%2d-%03d      rtStart = %lld rtStop = %lld\n", local.tm_hour,
                         local.tm_min, local.tm_sec, ms, static_cast<long long>(start),
                         static_cast<long long>(stop));
}

}  // namespace

// A rate of 0 or below counts as 1 for the duration, so the division never divides by zero;
// frameRate_ keeps the value given.
CPushPinVideo::CPushPinVideo(int frameRate, int width, int height)
    : frameDuration_(10000000 / (frameRate > 0 ? frameRate : 1)),
      width_(width > 0 ? width : 1),
      height_(height > 0 ? height : 1),
      frameRate_(frameRate) {}

void CPushPinVideo::SetPreview(IRecordImageSource* preview) {
    std::lock_guard<std::mutex> lock(lock_);
    preview_ = preview;
}

int64_t CPushPinVideo::FrameNumber() {
    std::lock_guard<std::mutex> lock(lock_);
    return frameNumber_;
}

void CPushPinVideo::SetFrameNumber(int64_t n) {
    std::lock_guard<std::mutex> lock(lock_);
    frameNumber_ = n;
}

HRESULT CPushPinVideo::FillBuffer(RecordSample* sample, bool takePicture) {
    if (!sample) return E_POINTER;
    std::lock_guard<std::mutex> lock(lock_);
    cv::Mat& frame = sample->image;
    try {
        if (frame.cols != width_ || frame.rows != height_ || frame.type() != CV_8UC3)
            frame = cv::Mat::zeros(height_, width_, CV_8UC3);
        if (takePicture && preview_) {
            const cv::Mat picture = AsBgr(preview_->GetRecordImage());
            if (!picture.empty()) DrawLetterboxed(picture, frame);
        }
    } catch (const cv::Exception&) {
        // The frame keeps what it held.
    }
    // At 25 frames per second the duration is 400,000, so frame 3 runs from 1,200,000 to
    // 1,600,000; stamps advance even when drawing threw.
    sample->start = frameNumber_ * frameDuration_;
    sample->stop = sample->start + frameDuration_;
    ++frameNumber_;
    WriteTraceLine(sample->start, sample->stop);
    return S_OK;
}
