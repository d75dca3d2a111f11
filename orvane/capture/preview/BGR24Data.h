#pragma once
// Work buffer of the preview's process thread: one packed 24-bit frame, 3 bytes per pixel in B, G, R
// order, top-down rows of width * 3 bytes without padding. The buffer is reallocated only when the frame
// size changes other than by swapping width and height, so a preview at one resolution allocates once.
// Not thread-safe: one thread owns a buffer. Throws nothing.
#include <cstddef>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "frame/Rgb24Frame.h"

namespace qxcam {

// Working scale of document detection on a frame: 0.2, or 0.1 above 2592 x 1944 pixels.
float PreviewDetectionScale(int width, int height);

class CBGR24Data {
public:
    CBGR24Data() = default;
    virtual ~CBGR24Data() = default;
    CBGR24Data(const CBGR24Data&) = delete;
    CBGR24Data& operator=(const CBGR24Data&) = delete;

    // Copies a width x height frame from data. False, with the buffer unchanged, for null data or a size
    // that is not positive; false with an empty buffer when allocation fails.
    bool Set(int width, int height, const unsigned char* data);
    // False when the buffer is empty (outputs untouched).
    bool GetSize(int* width, int* height) const;
    bool Empty() const { return !data_; }
    const unsigned char* Data() const { return data_.get(); }

    // A new three-channel Mat of the rectangle (right and bottom exclusive). out is empty when the buffer
    // is empty or unless 0 <= left < right <= width and 0 <= top < bottom <= height.
    void CropToMat(const imaging::FrameRect& rect, cv::Mat& out) const;
    // An independent copy of the whole frame (empty when the buffer is empty).
    void ToMat(cv::Mat& out) const;

    // Stores the width x height frame source turned by angle (RotateBgr24): width and height swap for 90
    // and 270. False for null source, a size that is not positive, an angle that is not a multiple of 90,
    // or an allocation failure (the buffer is then empty).
    bool Rotate(int angle, int width, const unsigned char* source, int height);

    // Detects the document in the frame (detection constants: median 9, Sobel 3, k 8, minimum area =
    // sensitivity, working scale PreviewDetectionScale) and draws its outline into the buffer: colour
    // (B, G, R), 9 pixels thick, 8-connected, corners rounded by RotatePointRounded. When nothing is found
    // the whole frame (centre (width / 2, height / 2), size width x height, angle 0) is outlined and
    // returned. An empty buffer gives a default rectangle and draws nothing.
    cv::RotatedRect MarkDocument(const cv::Scalar& colour, float sensitivity);
    // The same for every document found, in the detector's order; the whole frame when none is found; an
    // empty list for an empty buffer.
    std::vector<cv::RotatedRect> MarkDocuments(const cv::Scalar& colour, float sensitivity);

private:
    bool Allocate(int width, int height);
    cv::RotatedRect WholeFrame() const;
    void DrawOutline(const cv::RotatedRect& rect, const cv::Scalar& colour);

    std::unique_ptr<unsigned char[]> data_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace qxcam
