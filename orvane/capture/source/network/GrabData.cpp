/*
 * Default bodies of the network sources' second interface, plus two helpers those sources share:
 * turning a decoded picture into a bottom-up packed 24-bit frame, and reading one entry of a size
 * list.
 */
#include "source/network/GrabData.h"

#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "frame/DPrgb24.h"

bool IGrabData::GetFrame(CDPrgb24*) {
    return false;
}
cv::Mat IGrabData::GetImage() {
    return {};
}

bool SetFrameFromImage(const cv::Mat& image, CDPrgb24* frame) {
    if (frame == nullptr || image.empty() || image.depth() != CV_8U) return false;
    cv::Mat bgr;
    if (image.channels() == 3) {
        bgr = image;
    } else if (image.channels() == 1) {
        // a grey JPEG decodes to one channel; the frame buffer takes three
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    } else {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(bgr.cols) * 3;
    std::vector<unsigned char> packed(rowBytes * static_cast<size_t>(bgr.rows));
    for (int y = 0; y < bgr.rows; ++y)
        std::memcpy(packed.data() + rowBytes * static_cast<size_t>(bgr.rows - 1 - y), bgr.ptr(y), rowBytes);
    return frame->SetFrame(packed.data(), bgr.cols, bgr.rows, 0);
}

int SizeAt(const std::vector<std::pair<int, int>>& sizes, int index, int* width, int* height) {
    if (index < 0 || static_cast<size_t>(index) >= sizes.size()) return -1;
    if (width) *width = sizes[index].first;
    if (height) *height = sizes[index].second;
    return 0;
}
