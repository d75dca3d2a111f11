#include "ImagingCommon.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace imaging {

cv::Mat ToGrey(const cv::Mat& image) {
    try {
        if (image.empty() || image.depth() != CV_8U) return {};
        if (image.channels() == 1) return image;
        cv::Mat grey;
        if (image.channels() == 3) {
            cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);  // code 7 on BGR data
        } else if (image.channels() == 4) {
            cv::cvtColor(image, grey, cv::COLOR_RGBA2GRAY);
        } else {
            return {};
        }
        return grey;
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::RotatedRect NormalizeRectAngle(const cv::RotatedRect& r) {
    if (!std::isfinite(r.angle)) return r;
    cv::RotatedRect out = r;
    // Fold into (-180, 180] first, then each 90-degree turn swaps the sides.
    float a = std::fmod(out.angle, 180.0f);
    if (a <= -90.0f) a += 180.0f;
    if (a > 90.0f) a -= 180.0f;
    if (a > 45.0f) {
        a -= 90.0f;
        std::swap(out.size.width, out.size.height);
    } else if (a <= -45.0f) {
        a += 90.0f;
        std::swap(out.size.width, out.size.height);
    }
    out.angle = a;
    return out;
}

cv::Mat MedianFilter(const cv::Mat& src, int ksize) {
    if (src.empty() || ksize < 3 || ksize % 2 == 0) return {};
    try {
        cv::Mat dst(src.size(), src.type());
        const int half = ksize / 2;
        const int stripe = std::max(64, ksize * 4);
        const int stripes = (src.rows + stripe - 1) / stripe;
        // Each stripe is filtered with `half` real rows above and below it, so only the image's own first
        // and last rows see the replicated border, as in a single pass.
        cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
            for (int s = range.start; s < range.end; ++s) {
                const int r0 = s * stripe, r1 = std::min(src.rows, r0 + stripe);
                const int a0 = std::max(0, r0 - half), a1 = std::min(src.rows, r1 + half);
                cv::Mat piece;
                cv::medianBlur(src.rowRange(a0, a1).clone(), piece, ksize);
                piece.rowRange(r0 - a0, r1 - a0).copyTo(dst.rowRange(r0, r1));
            }
        });
        return dst;
    } catch (const cv::Exception&) {
        return {};
    }
}

}  // namespace imaging
