/*
 * Normalises a glyph linearly. It finds the ink's bounding box, widens the shorter side about the
 * centre to a square, and copies that square (zero outside the image). It then resizes it
 * bilinearly to 64 x 64 and scales brightness so that the mean of the resampled values of at least
 * 5 becomes 128.
 */
#include "normalize/CLinearNormalizerImp.h"

#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace ocr {

OcrMatrix* CLinearNormalizerImp::Normalize(const OcrMatrix* image) {
    if (!image || image->type != 1 || !image->data || image->rows <= 0 || image->cols <= 0) return nullptr;
    try {
        const cv::Mat src(image->rows, image->cols, CV_8U, image->data);
        int left = image->cols, right = -1, top = image->rows, bottom = -1;
        for (int r = 0; r < src.rows; ++r) {
            const uint8_t* row = src.ptr<uint8_t>(r);
            int first = 0;
            while (first < src.cols && !row[first]) ++first;
            if (first == src.cols) continue;
            int last = src.cols - 1;
            while (!row[last]) --last;
            left = std::min(left, first);
            right = std::max(right, last);
            top = std::min(top, r);
            bottom = r;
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
        // A widened square can start left of or above the image; only the part inside is copied,
        // at its offset within the square.
        const cv::Rect inside = cv::Rect(left, top, w, h) & cv::Rect(0, 0, src.cols, src.rows);
        src(inside).copyTo(square(cv::Rect(inside.x - left, inside.y - top, inside.width, inside.height)));
        cv::Mat resized;
        cv::resize(square, resized, cv::Size(64, 64), 0, 0, cv::INTER_LINEAR);
        // The sum of whole bytes is exact in any order.
        int64_t sum = 0;
        int count = 0;
        for (int i = 0; i < 64 * 64; ++i) {
            const int v = resized.data[i];
            // Values below 5 are left out of the mean; if every value is below 5, there is no
            // result.
            sum += v >= 5 ? v : 0;
            count += v >= 5;
        }
        if (count == 0) return nullptr;
        const double mean = static_cast<double>(sum) / count;
        OcrMatrix* out = CreateOcrMatrix(1, 64, 64);
        if (!out) return nullptr;
        // Each byte value's result, worked out once.
        uint8_t scaled[256];
        for (int b = 0; b < 256; ++b)
            scaled[b] = static_cast<uint8_t>(std::min(static_cast<int>(128.0 * b / mean), 255));
        auto* px = static_cast<uint8_t*>(out->data);
        for (int i = 0; i < 64 * 64; ++i) px[i] = scaled[resized.data[i]];
        return out;
    } catch (const cv::Exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace ocr
