/*
 * Holds one frame of packed top-down BGR rows, 3 bytes a pixel, in a buffer it owns, and supports
 * copy-in, quarter-turn rotation, export to cv::Mat, and document detection that draws outlines
 * into the frame itself. Allocate keeps the buffer when the new size has the same dimensions in
 * either order, so rotating flips width and height without reallocating. MarkDocument and
 * MarkDocuments detect on the stored pixels and fall back to the whole-frame rectangle.
 */
#include "preview/BGR24Data.h"

#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "preview/Bgr24Rotation.h"
#include "geometry/DocumentDetection.h"

namespace qxcam {

namespace {

constexpr int kMedianK = 9;
constexpr int kSobelK = 3;
constexpr double kThresholdFactor = 8.0;
constexpr int kOutlineThickness = 9;
constexpr long long kLargeFramePixels = 2592LL * 1944LL;

size_t FrameBytes(int width, int height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
}

}  // namespace

// Frames above 2592×1944 pixels are detected at a tenth of their size, others at a fifth. For
// example, 3264×2448 (7,990,272 pixels) gets 0.1 and 1920×1080 gets 0.2.
float PreviewDetectionScale(int width, int height) {
    return static_cast<long long>(width) * height > kLargeFramePixels ? 0.1f : 0.2f;
}

bool CBGR24Data::Allocate(int width, int height) {
    // Swapped dimensions count as a match: 640×480 after 480×640 keeps the buffer, since both need
    // 921,600 bytes.
    const bool sameArea =
        data_ && ((width_ == width && height_ == height) || (width_ == height && height_ == width));
    if (sameArea) return true;
    // The size is zeroed before the new allocation, so a failed allocation leaves an empty frame
    // rather than stale dimensions.
    data_.reset();
    width_ = 0;
    height_ = 0;
    data_.reset(new (std::nothrow) unsigned char[FrameBytes(width, height)]);
    if (!data_) return false;
    width_ = width;
    height_ = height;
    return true;
}

bool CBGR24Data::Set(int width, int height, const unsigned char* data) {
    if (data == nullptr || width <= 0 || height <= 0) return false;
    if (!Allocate(width, height)) return false;
    // Needed after Allocate because a swapped-dimensions match keeps the old orientation's width
    // and height.
    width_ = width;
    height_ = height;
    std::memcpy(data_.get(), data, FrameBytes(width, height));
    return true;
}

bool CBGR24Data::GetSize(int* width, int* height) const {
    if (!data_) return false;
    if (width) *width = width_;
    if (height) *height = height_;
    return true;
}

void CBGR24Data::CropToMat(const imaging::FrameRect& rect, cv::Mat& out) const {
    out.release();
    // The rectangle is half-open: right and bottom are exclusive and may equal width_ and height_.
    // Any other rectangle leaves out empty.
    if (!data_ || rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        rect.right > width_ || rect.bottom > height_)
        return;
    try {
        const cv::Mat whole(height_, width_, CV_8UC3, data_.get());
        // copyTo gives out its own pixels, so out stays valid when this buffer is later
        // overwritten or reallocated.
        whole(cv::Range(rect.top, rect.bottom), cv::Range(rect.left, rect.right)).copyTo(out);
    } catch (const cv::Exception&) {
        out.release();
    }
}

void CBGR24Data::ToMat(cv::Mat& out) const {
    CropToMat(imaging::FrameRect{0, 0, width_, height_}, out);
}

bool CBGR24Data::Rotate(int angle, int width, const unsigned char* source, int height) {
    if (source == nullptr || width <= 0 || height <= 0 || angle % 90 != 0) return false;
    if (!Allocate(width, height)) return false;
    const int turn = NormalizeQuarterAngle(angle);
    // Quarter turns swap the dimensions: a 640×480 source turned by 90 becomes a 480×640 frame.
    if (turn == 90 || turn == 270) {
        width_ = height;
        height_ = width;
    } else {
        width_ = width;
        height_ = height;
    }
    return RotateBgr24(turn, width, data_.get(), source, height);
}

cv::RotatedRect CBGR24Data::WholeFrame() const {
    // The centre uses integer halves, so a width of 641 gives a centre x of 320.
    return cv::RotatedRect(cv::Point2f(static_cast<float>(width_ / 2), static_cast<float>(height_ / 2)),
                           cv::Size2f(static_cast<float>(width_), static_cast<float>(height_)), 0.0f);
}

void CBGR24Data::DrawOutline(const cv::RotatedRect& rect, const cv::Scalar& colour) {
    const float cx = rect.center.x, cy = rect.center.y;
    const float hw = rect.size.width / 2, hh = rect.size.height / 2;
    // The five corners close the outline, the last repeating the first. Each corner goes through
    // RotatePointRounded with the rectangle before the four lines are drawn.
    const float xs[5] = {cx - hw, cx + hw, cx + hw, cx - hw, cx - hw};
    const float ys[5] = {cy - hh, cy - hh, cy + hh, cy + hh, cy - hh};
    cv::Point corners[5];
    for (int i = 0; i < 5; ++i) imaging::RotatePointRounded(rect, &corners[i], xs[i], ys[i]);
    try {
        cv::Mat frame(height_, width_, CV_8UC3, data_.get());
        for (int i = 0; i < 4; ++i)
            cv::line(frame, corners[i], corners[i + 1], colour, kOutlineThickness, cv::LINE_8, 0);
    } catch (const cv::Exception&) {
    }
}

cv::RotatedRect CBGR24Data::MarkDocument(const cv::Scalar& colour, float sensitivity) {
    if (!data_) return {};
    const cv::Mat frame(height_, width_, CV_8UC3, data_.get());
    cv::RotatedRect found;
    // On failed detection the whole frame is outlined and returned. An empty default rectangle
    // comes back only when there is no frame.
    if (!imaging::DetectDocument(&found, kMedianK, kSobelK, PreviewDetectionScale(width_, height_),
                                 sensitivity, frame, kThresholdFactor))
        found = WholeFrame();
    DrawOutline(found, colour);
    return found;
}

std::vector<cv::RotatedRect> CBGR24Data::MarkDocuments(const cv::Scalar& colour, float sensitivity) {
    std::vector<cv::RotatedRect> found;
    if (!data_) return found;
    const cv::Mat frame(height_, width_, CV_8UC3, data_.get());
    // A failed or empty detection is replaced by one whole-frame rectangle, so with a frame the
    // result always has at least one entry.
    if (!imaging::DetectAllDocuments(&found, kMedianK, kSobelK, PreviewDetectionScale(width_, height_),
                                     sensitivity, frame, kThresholdFactor) ||
        found.empty())
        found.assign(1, WholeFrame());
    for (const cv::RotatedRect& r : found) DrawOutline(r, colour);
    return found;
}

}  // namespace qxcam
