#pragma once
// Quick measurements on live frames: whether a document lies under the camera, whether two frames show
// the same scene, and how bright the paper in a frame is.
//
// Stateless, safe to call from any thread, throwing nothing.
#include <opencv2/core.hpp>

namespace imaging {

// Runs DetectDocument(medianK, sobelK, scale 0.2, minimum area 0.03, k) and reports whether the found
// rectangle covers more than minAreaRatio of the frame (DocumentAreaExceeds). False for an empty frame or
// when nothing is found. The continuous-shooting inspection passes (0.04, 8.0, 9, 3).
bool IsDocumentPresent(cv::Mat frame, double minAreaRatio, double k, int medianK, int sobelK);

// The area rule of IsDocumentPresent: (rect width · rect height) / (frame rows · frame columns) strictly
// greater than minAreaRatio. False for an empty frame size.
bool DocumentAreaExceeds(const cv::RotatedRect& rect, cv::Size frame, double minAreaRatio);

// True when the frames are practically the same: at most rows · ratio · columns pixels changed, a pixel
// counting as changed when any channel differs by more than diffThreshold. False when either frame is
// empty or they differ in size, channel count or depth. The inspection passes (0.05, 50).
bool IsSceneUnchanged(const cv::Mat& a, const cv::Mat& b, float ratio, int diffThreshold);

// The paper level of a frame (8-bit BGR or grey): among the pixels above the grey image's Otsu
// threshold, the value below which a fifth of them lie. 0 for an empty or unsupported frame and for a
// frame without any pixel above the threshold (an all-black frame).
int MeasureBrightLevel(const cv::Mat& frame);

}  // namespace imaging
