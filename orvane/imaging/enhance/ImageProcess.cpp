#include "enhance/ImageProcess.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "geometry/DeskewCrop.h"
#include "ImagingCommon.h"

namespace imaging {

namespace {

// OpenCV's Gaussian adaptive threshold (THRESH_BINARY, maximum 255) computed in row stripes on all cores:
// the mean is the float Gaussian blur of the image (replicated border) rounded to 8 bits, and a pixel is
// 255 when it is above mean − offset. Each stripe reads its neighbours' rows, so the result equals the
// single-threaded one bit for bit.
cv::Mat GaussianAdaptiveThreshold(const cv::Mat& grey, int blockSize, int offset) {
    cv::Mat src;
    grey.convertTo(src, CV_32F);
    cv::Mat mean(grey.size(), CV_32F), out(grey.size(), CV_8UC1);
    const int stripe = 64;
    const int stripes = (grey.rows + stripe - 1) / stripe;
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
        for (int s = range.start; s < range.end; ++s) {
            const int r0 = s * stripe, r1 = std::min(grey.rows, r0 + stripe);
            cv::Mat part = mean.rowRange(r0, r1);
            cv::GaussianBlur(src.rowRange(r0, r1), part, cv::Size(blockSize, blockSize), 0, 0,
                             cv::BORDER_REPLICATE);
            for (int y = r0; y < r1; ++y) {
                const uchar* g = grey.ptr<uchar>(y);
                const float* m = mean.ptr<float>(y);
                uchar* o = out.ptr<uchar>(y);
                for (int x = 0; x < grey.cols; ++x)
                    o[x] = g[x] - cv::saturate_cast<uchar>(m[x]) > -offset ? 255 : 0;
            }
        }
    });
    return out;
}

}  // namespace

CImageProcess::~CImageProcess() = default;

bool CImageProcess::WhitenDocument(cv::Mat* out, const cv::Mat& input, int threshold) {
    if (out == nullptr || input.empty() || input.depth() != CV_8U) return false;
    if (input.channels() != 1 && input.channels() != 3) return false;
    if (threshold < 0 || threshold > 255) threshold = 50;  // has no effect on the result
    try {
        cv::Mat value;
        std::vector<cv::Mat> hsv;
        if (input.channels() == 1) {
            value = input;
        } else {
            cv::Mat converted;
            cv::cvtColor(input, converted, cv::COLOR_BGR2HSV);
            cv::split(converted, hsv);
            value = hsv[2];
        }

        // Background: median of the value at 0.2 scale, enlarged back.
        const cv::Size small(std::max(1, cvRound(value.cols * 0.2)), std::max(1, cvRound(value.rows * 0.2)));
        cv::Mat background;
        cv::resize(value, background, small, 0, 0, cv::INTER_LINEAR);
        background = MedianFilter(background, 21);
        if (background.empty()) return false;
        cv::resize(background, background, value.size(), 0, 0, cv::INTER_LINEAR);

        cv::Mat ink;  // 0 ink, 255 paper
        if (!AdaptiveBinarize(value, 15, 10, &ink)) return false;
        CleanBorders(ink, 20, 21);

        cv::Mat lift, lifted;
        cv::subtract(cv::Scalar(245), background, lift);
        cv::add(value, lift, lifted);
        cv::Mat paper, kept, notInk;
        cv::bitwise_and(lifted, ink, paper);
        cv::bitwise_not(ink, notInk);
        cv::bitwise_and(value, notInk, kept);
        cv::Mat result;
        cv::add(paper, kept, result);

        if (input.channels() == 1) {
            *out = result;
        } else {
            hsv[2] = result;
            cv::Mat merged, bgr;
            cv::merge(hsv, merged);
            cv::cvtColor(merged, bgr, cv::COLOR_HSV2BGR);
            *out = bgr;
        }
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

bool CImageProcess::AdaptiveBinarize(const cv::Mat& input, int blockSize, int offset, cv::Mat* out) {
    if (out == nullptr || blockSize < 3 || blockSize % 2 == 0) return false;
    try {
        const cv::Mat grey = ToGrey(input);
        if (grey.empty()) return false;
        *out = GaussianAdaptiveThreshold(grey, blockSize, offset);
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

bool CImageProcess::BlendWatermark(cv::Mat* dest, cv::Mat watermark, int x, int y, int opacity,
                                   cv::Mat mask) {
    if (dest == nullptr || dest->empty() || watermark.empty()) return false;
    if (!mask.empty() && (mask.size() != watermark.size() || mask.type() != CV_8UC1)) return false;
    cv::Mat& page = *dest;
    if (page.depth() != CV_8U || watermark.depth() != CV_8U) return false;
    if ((page.channels() != 1 && page.channels() != 3) ||
        (watermark.channels() != 1 && watermark.channels() != 3))
        return false;
    opacity = std::clamp(opacity, 0, 100);
    try {
        cv::Mat mark = watermark;
        if (page.channels() == 1 && mark.channels() == 3) {
            mark = ToGrey(mark);
        } else if (page.channels() == 3 && mark.channels() == 1) {
            cv::Mat three;
            cv::merge(std::vector<cv::Mat>{mark, mark, mark}, three);
            mark = three;
        }
        if (mark.empty()) return false;

        // The overlap of the watermark placed at (x, y) with the page, in page coordinates.
        const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
        const long long x1 = std::min<long long>(static_cast<long long>(x) + mark.cols, page.cols);
        const long long y1 = std::min<long long>(static_cast<long long>(y) + mark.rows, page.rows);
        const int ch = page.channels();
        for (long long py = y0; py < y1; ++py) {
            uchar* p = page.ptr<uchar>(static_cast<int>(py));
            const uchar* w = mark.ptr<uchar>(static_cast<int>(py - y));
            const uchar* m = mask.empty() ? nullptr : mask.ptr<uchar>(static_cast<int>(py - y));
            for (long long px = x0; px < x1; ++px) {
                const long long wx = px - x;
                if (m != nullptr && m[wx] == 0) continue;
                for (int c = 0; c < ch; ++c) {
                    uchar& dst = p[px * ch + c];
                    dst = static_cast<uchar>((w[wx * ch + c] * opacity + dst * (100 - opacity)) / 100);
                }
            }
        }
        return true;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

bool CImageProcess::PlaceWatermark(cv::Mat* dest, int position, cv::Mat watermark, int opacity,
                                   cv::Mat mask) {
    if (dest == nullptr || dest->empty() || watermark.empty()) return false;
    const int dx = dest->cols - watermark.cols, dy = dest->rows - watermark.rows;
    int x = 0, y = 0;
    switch (position) {
        case 0:
            break;
        case 1:
            x = dx;
            break;
        case 2:
            y = dy;
            break;
        case 3:
            x = dx;
            y = dy;
            break;
        case 4:
            x = dx / 2;
            y = dy / 2;
            break;
        default:
            return false;
    }
    return BlendWatermark(dest, watermark, x, y, opacity, mask);
}

}  // namespace imaging
