#include "normalize/CLinearNormalizerImp.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace ocr {

OcrMatrix* CLinearNormalizerImp::Normalize(const OcrMatrix* image) {
    if (!image || image->type != 1 || !image->data || image->rows <= 0 || image->cols <= 0) return nullptr;
    try {
        const cv::Mat src(image->rows, image->cols, CV_8U, image->data);
        int left = image->cols, right = -1, top = image->rows, bottom = -1;
        for (int r = 0; r < src.rows; ++r) {
            const uint8_t* row = src.ptr<uint8_t>(r);
            for (int c = 0; c < src.cols; ++c) {
                if (!row[c]) continue;
                left = std::min(left, c);
                right = std::max(right, c);
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
        }
        if (right < 0) return nullptr;
        int w = right - left + 1, h = bottom - top + 1;
        if (h > w) {
            left = static_cast<int>(std::trunc((left + right + 1) / 2.0 - h / 2.0));
            w = h;
        } else if (w > h) {
            top = static_cast<int>(std::trunc((top + bottom + 1) / 2.0 - w / 2.0));
            h = w;
        }
        cv::Mat square = cv::Mat::zeros(h, w, CV_8U);
        const cv::Rect inside = cv::Rect(left, top, w, h) & cv::Rect(0, 0, src.cols, src.rows);
        src(inside).copyTo(square(cv::Rect(inside.x - left, inside.y - top, inside.width, inside.height)));
        cv::Mat resized;
        cv::resize(square, resized, cv::Size(64, 64), 0, 0, cv::INTER_LINEAR);
        double sum = 0;
        int count = 0;
        for (int i = 0; i < 64 * 64; ++i) {
            if (resized.data[i] >= 5) {
                sum += resized.data[i];
                ++count;
            }
        }
        if (count == 0) return nullptr;
        const double mean = sum / count;
        OcrMatrix* out = CreateOcrMatrix(1, 64, 64);
        if (!out) return nullptr;
        auto* px = static_cast<uint8_t*>(out->data);
        for (int i = 0; i < 64 * 64; ++i) {
            const int v = static_cast<int>(128.0 * resized.data[i] / mean);
            px[i] = static_cast<uint8_t>(std::min(v, 255));
        }
        return out;
    } catch (const cv::Exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace ocr
