#pragma once
// Helpers shared by the document-imaging functions.
#include <opencv2/core.hpp>

namespace imaging {

// Grey conversion used throughout document imaging: OpenCV's RGB-to-grey conversion applied to BGR
// images, so the stored first channel (blue) weighs 0.299 and the third (red) 0.114. A one-channel image
// is returned as it is (shared pixels); an empty or unsupported image gives an empty image.
cv::Mat ToGrey(const cv::Mat& image);

}  // namespace imaging
