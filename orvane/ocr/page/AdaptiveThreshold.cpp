#include "page/AdaptiveThreshold.h"

#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"

namespace ocr {

void GaussianAdaptiveThreshold(const cv::Mat& grey, cv::Mat* out, int type, int blockSize, double offset) {
    CV_Assert(grey.type() == CV_8UC1 && blockSize % 2 == 1 && blockSize > 1);
    CV_Assert(type == cv::THRESH_BINARY || type == cv::THRESH_BINARY_INV);
    if (out->allocator == nullptr && out->empty()) *out = platform::EmptyImage();
    out->create(grey.size(), CV_8UC1);
    CV_Assert(out->data != grey.data);
    // The local mean as OpenCV finds it: the page blurred as floats, rounded back to 8 bits (into the
    // output, which the comparison below then overwrites pixel by pixel).
    cv::Mat floats = platform::EmptyImage();
    grey.convertTo(floats, CV_32F);
    cv::GaussianBlur(floats, floats, cv::Size(blockSize, blockSize), 0, 0,
                     cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    floats.convertTo(*out, CV_8U);
    // A pixel is set where it lies more than the offset below its mean (BINARY_INV: ink), or not (BINARY),
    // the offset rounded as OpenCV rounds it; looked up by the difference.
    const int delta = type == cv::THRESH_BINARY ? cvCeil(offset) : cvFloor(offset);
    uint8_t table[768];
    for (int i = 0; i < 768; ++i) {
        const bool below = i - 255 <= -delta;
        table[i] = (type == cv::THRESH_BINARY) != below ? 255 : 0;
    }
    for (int r = 0; r < grey.rows; ++r) {
        const uint8_t* g = grey.ptr<uint8_t>(r);
        uint8_t* o = out->ptr<uint8_t>(r);
        for (int c = 0; c < grey.cols; ++c) o[c] = table[g[c] - o[c] + 255];
    }
}

}  // namespace ocr
