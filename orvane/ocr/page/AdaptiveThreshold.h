#pragma once
// The Gaussian adaptive threshold of the page recogniser, with its working images (the page as floats, 20 MB
// for a camera frame, and the local means) taken from the frame buffers (platform::EmptyImage), so that a
// recogniser reading page after page reuses them instead of having fresh memory faulted in for each.
//
// Stateless; any thread. May throw OpenCV's exceptions.
#include <opencv2/core.hpp>

namespace ocr {

// cv::adaptiveThreshold(grey, *out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, type, blockSize, offset), pixel for
// pixel: grey is 8-bit with one channel, type cv::THRESH_BINARY or cv::THRESH_BINARY_INV, blockSize odd and
// above 1. *out is made (as an image of the frame buffers unless it already has an allocator) unless it
// already has grey's size and type; it may not share grey's pixels.
void GaussianAdaptiveThreshold(const cv::Mat& grey, cv::Mat* out, int type, int blockSize, double offset);

}  // namespace ocr
