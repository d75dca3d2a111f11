#pragma once
// Small compositions of camera pictures for a capture that shows several cameras at once, and the
// scaling of a camera picture (and its crop box) to the capture size the settings ask for. Stateless;
// any thread; nothing throws (OpenCV errors end in an empty image).
#include <opencv2/core.hpp>

#include "frame/Rgb24Frame.h"

namespace imaging {

// True when a scale factor leaves the band 0.999 .. 1.001, so that resampling is worth its cost.
bool FactorDiffers(double factor);

// image resized by fx across and fy down (bilinear, the output size given by the factors). The image
// itself (shared pixels) when neither factor differs from 1 or a factor is not positive; an empty image
// when the resize fails.
cv::Mat ResizeByFactors(const cv::Mat& image, double fx, double fy);

// The document camera's picture brought to the capture width docWidth, with its crop box (frame pixels).
// Live frame (still false): f = docWidth / cameraWidth; when f differs from 1 the frame and the box are
// both scaled by f. Still picture (still true): the frame is scaled by docWidth / its larger side when
// that differs from 1, and the box by docWidth / cameraWidth. A factor whose divisor or docWidth is not
// positive (an unknown size, a width of -1) leaves its part as it is.
void ScaleDocumentFrame(cv::Mat& frame, FrameRect& box, int docWidth, int cameraWidth, bool still);

// A portrait or additional camera's picture brought to its configured size width × height from the
// camera's size cameraWidth × cameraHeight: x = width / cameraWidth, y = height / cameraHeight; when
// either differs from 1 a wide picture (more columns than rows) is resized by (x across, y down) and any
// other, turned by a quarter, by (y, x). Unchanged when a size is not positive.
cv::Mat ScaleCameraPicture(const cv::Mat& picture, int width, int height, int cameraWidth, int cameraHeight);

// The same picture scaled by width / cameraWidth in both directions (unchanged when either is not
// positive or the factor is within 0.999 .. 1.001).
cv::Mat ScaleUniformly(const cv::Mat& picture, int width, int cameraWidth);

// The document preview with its inset picture: the frame, its rendering display (same size) and the crop
// box brought to docWidth × docHeight. sx = docWidth / cameraWidth, sy = docHeight / cameraHeight; when
// either differs from 1 a wide frame and its display are resized by (sx across, sy down), a tall (turned)
// one by (sy, sx), and the box with the frame's own factors. Unchanged when a size is not positive.
void ScaleInsetPictures(cv::Mat& frame, cv::Mat& display, FrameRect& box, int docWidth, int docHeight,
                        int cameraWidth, int cameraHeight);

// rect with left and right multiplied by xFactor, top and bottom by yFactor, each truncated toward zero.
FrameRect ScaleRect(const FrameRect& rect, double yFactor, double xFactor);

// The second image above the first, both starting at column 0; the result is as wide as the wider of
// the two, the rest of a narrower row white (255), of type (CV_8UC1 or CV_8UC3): inputs with another
// channel count are converted (to grey for CV_8UC1, from grey for CV_8UC3). Empty when an input is
// empty, not 8-bit, or the type is neither of the two.
cv::Mat StackImages(const cv::Mat& first, const cv::Mat& second, int type);

// left and right side by side (right from column left.cols) above bottom, on a white canvas of type
// (converted as in StackImages): the band above is as high as the higher of left and right, each
// bottom-aligned in it; bottom starts at column 0 below the band; the width is the larger of
// bottom.cols and left.cols + right.cols. Empty when an input is empty or not 8-bit, or for another type.
cv::Mat ComposeThreeImages(const cv::Mat& bottom, const cv::Mat& left, const cv::Mat& right, int type);

}  // namespace imaging
