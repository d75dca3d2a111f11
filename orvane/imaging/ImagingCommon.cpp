#include "ImagingCommon.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"

namespace imaging {

cv::Mat ToGrey(const cv::Mat& image) {
    try {
        if (image.empty() || image.depth() != CV_8U) return {};
        if (image.channels() == 1) return image;
        cv::Mat grey = platform::EmptyImage();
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
        if (ksize > 5 && src.depth() != CV_8U) return {};
        cv::Mat dst = platform::NewImage(src.size(), src.type());
        const int half = ksize / 2;
        // Each stripe is filtered with `half` real rows above and below it, so only the image's own first
        // and last rows see the replicated border, as in a single pass. The filter treats a view as an
        // image of its own, so the stripe needs no copy.
        ForEachRowStripe(src.rows, std::max(32, ksize * 3), [&](int r0, int r1) {
            thread_local cv::Mat piece;
            const int a0 = std::max(0, r0 - half), a1 = std::min(src.rows, r1 + half);
            cv::medianBlur(src.rowRange(a0, a1), piece, ksize);
            piece.rowRange(r0 - a0, r1 - a0).copyTo(dst.rowRange(r0, r1));
        });
        return dst;
    } catch (const cv::Exception&) {
        return {};
    }
}

void ForEachRowStripe(int rows, int minRows, const std::function<void(int first, int last)>& body) {
    if (rows <= 0) return;
    // A few stripes per core, so that a core held up by other work does not hold up the whole image.
    const int cores = std::max(1, cv::getNumThreads());
    const int stripeRows = std::max({1, minRows, (rows + 4 * cores - 1) / (4 * cores)});
    const int stripes = (rows + stripeRows - 1) / stripeRows;
    if (stripes == 1) {
        body(0, rows);
        return;
    }
    // An exception leaves its stripe and is thrown again here, once every stripe has ended.
    std::mutex failureMutex;
    std::exception_ptr failure;
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            try {
                body(s * stripeRows, std::min(rows, (s + 1) * stripeRows));
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace imaging
