#include "enhance/ImageProcess.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "geometry/DeskewCrop.h"
#include "ImageBuffers.h"
#include "ImagingCommon.h"

namespace imaging {

namespace {

// OpenCV's Gaussian adaptive threshold (THRESH_BINARY, maximum 255) of rows [r0, r1) into the same rows of
// out: the mean is the float Gaussian blur of the image (replicated border) rounded to 8 bits, and a pixel
// is 255 when it is above mean − offset. The blur reads the rows its aperture reaches, converted to float
// for this stripe alone, so the rows come out as from a blur of the whole image.
void AdaptiveThresholdRows(const cv::Mat& grey, int blockSize, int offset, int r0, int r1, cv::Mat& out) {
    thread_local cv::Mat source, mean;
    const int reach = blockSize / 2;
    const int a0 = std::max(0, r0 - reach), a1 = std::min(grey.rows, r1 + reach);
    grey.rowRange(a0, a1).convertTo(source, CV_32F);
    cv::GaussianBlur(source.rowRange(r0 - a0, r1 - a0), mean, cv::Size(blockSize, blockSize), 0, 0,
                     cv::BORDER_REPLICATE);
    // Sixteen pixels at a time: the mean rounded to nearest (even on ties) and saturated to 8 bits, then
    // grey − mean > −offset in 16-bit integers, which hold every difference of two 8-bit values.
    const int limit = std::clamp(-offset, -256, 256);
    const cv::v_int16x8 vlimit = cv::v_setall_s16(static_cast<short>(limit));
    for (int y = r0; y < r1; ++y) {
        const uchar* g = grey.ptr<uchar>(y);
        const float* m = mean.ptr<float>(y - r0);
        uchar* o = out.ptr<uchar>(y);
        int x = 0;
        for (; x + 16 <= grey.cols; x += 16) {
            const cv::v_int16x8 m0 =
                cv::v_pack(cv::v_round(cv::v_load(m + x)), cv::v_round(cv::v_load(m + x + 4)));
            const cv::v_int16x8 m1 =
                cv::v_pack(cv::v_round(cv::v_load(m + x + 8)), cv::v_round(cv::v_load(m + x + 12)));
            cv::v_uint16x8 mean0, mean1, g0, g1;
            cv::v_expand(cv::v_pack_u(m0, m1), mean0, mean1);
            cv::v_expand(cv::v_load(g + x), g0, g1);
            const cv::v_int16x8 d0 = cv::v_reinterpret_as_s16(g0) - cv::v_reinterpret_as_s16(mean0);
            const cv::v_int16x8 d1 = cv::v_reinterpret_as_s16(g1) - cv::v_reinterpret_as_s16(mean1);
            cv::v_store(o + x, cv::v_pack_u(cv::v_reinterpret_as_s16(d0 > vlimit) & cv::v_setall_s16(255),
                                            cv::v_reinterpret_as_s16(d1 > vlimit) & cv::v_setall_s16(255)));
        }
        for (; x < grey.cols; ++x) o[x] = g[x] - cv::saturate_cast<uchar>(m[x]) > -offset ? 255 : 0;
    }
}

cv::Mat GaussianAdaptiveThreshold(const cv::Mat& grey, int blockSize, int offset) {
    cv::Mat out = platform::NewImage(grey.size(), CV_8UC1);
    ForEachRowStripe(grey.rows, std::max(32, blockSize),
                     [&](int r0, int r1) { AdaptiveThresholdRows(grey, blockSize, offset, r0, r1, out); });
    return out;
}

// The value channel of an HSV conversion of BGR rows: the largest of the three.
void ValueRows(const cv::Mat& bgr, int r0, int r1, cv::Mat& value) {
    for (int y = r0; y < r1; ++y) {
        const uchar* p = bgr.ptr<uchar>(y);
        uchar* v = value.ptr<uchar>(y);
        int x = 0;
        for (; x + 16 <= bgr.cols; x += 16) {
            cv::v_uint8x16 b, g, r;
            cv::v_load_deinterleave(p + 3 * x, b, g, r);
            cv::v_store(v + x, cv::v_max(cv::v_max(b, g), r));
        }
        for (; x < bgr.cols; ++x) v[x] = std::max(std::max(p[3 * x], p[3 * x + 1]), p[3 * x + 2]);
    }
}

// The whitened value of rows [r0, r1) into rows 0.. of result: paper pixels (ink 255) take value + (245 −
// background), each step saturated, ink pixels keep their value: (lifted AND ink) + (value AND NOT ink),
// saturated. The vector operations on 8-bit lanes saturate as the scalar ones.
void WhitenRows(const cv::Mat& value, const cv::Mat& background, const cv::Mat& ink, int r0, int r1,
                cv::Mat& result) {
    const cv::v_uint8x16 paperLevel = cv::v_setall_u8(245);
    for (int y = r0; y < r1; ++y) {
        const uchar* v = value.ptr<uchar>(y);
        const uchar* b = background.ptr<uchar>(y);
        const uchar* k = ink.ptr<uchar>(y);
        uchar* o = result.ptr<uchar>(y - r0);
        int x = 0;
        for (; x + 16 <= value.cols; x += 16) {
            const cv::v_uint8x16 vv = cv::v_load(v + x), vk = cv::v_load(k + x);
            const cv::v_uint8x16 lifted = vv + (paperLevel - cv::v_load(b + x));
            cv::v_store(o + x, (lifted & vk) + (vv & ~vk));
        }
        for (; x < value.cols; ++x) {
            const uchar lift = cv::saturate_cast<uchar>(245 - b[x]);
            const uchar lifted = cv::saturate_cast<uchar>(v[x] + lift);
            o[x] = cv::saturate_cast<uchar>((lifted & k[x]) + (v[x] & static_cast<uchar>(~k[x])));
        }
    }
}

// Replaces the third channel of 8-bit three-channel rows by plane.
void SetThirdChannel(cv::Mat& image, const cv::Mat& plane) {
    for (int y = 0; y < image.rows; ++y) {
        uchar* p = image.ptr<uchar>(y);
        const uchar* w = plane.ptr<uchar>(y);
        int x = 0;
        for (; x + 16 <= image.cols; x += 16) {
            cv::v_uint8x16 a, b, c;
            cv::v_load_deinterleave(p + 3 * x, a, b, c);
            cv::v_store_interleave(p + 3 * x, a, b, cv::v_load(w + x));
        }
        for (; x < image.cols; ++x) p[3 * x + 2] = w[x];
    }
}

}  // namespace

CImageProcess::~CImageProcess() = default;

bool CImageProcess::WhitenDocument(cv::Mat* out, const cv::Mat& input, int threshold) {
    if (out == nullptr || input.empty() || input.depth() != CV_8U) return false;
    if (input.channels() != 1 && input.channels() != 3) return false;
    if (threshold < 0 || threshold > 255) threshold = 50;  // has no effect on the result
    try {
        const bool colour = input.channels() == 3;
        const int rows = input.rows;
        cv::Mat value = input;
        if (colour) {
            value = platform::NewImage(input.size(), CV_8UC1);
            ForEachRowStripe(rows, 16, [&](int r0, int r1) { ValueRows(input, r0, r1, value); });
        }

        // Background: median of the value at 0.2 scale, enlarged back.
        const cv::Size small(std::max(1, cvRound(value.cols * 0.2)), std::max(1, cvRound(value.rows * 0.2)));
        cv::Mat shrunk;
        cv::resize(value, shrunk, small, 0, 0, cv::INTER_LINEAR);
        const cv::Mat median = MedianFilter(shrunk, 21);
        if (median.empty()) return false;
        cv::Mat background = platform::EmptyImage();
        cv::resize(median, background, value.size(), 0, 0, cv::INTER_LINEAR);

        // Ink mask (0 ink, 255 paper) with its borders cleaned.
        cv::Mat ink = GaussianAdaptiveThreshold(value, 15, 10);
        CleanBorders(ink, 20, 21);

        // The whitened value replaces the value; a colour page keeps its hue and saturation.
        cv::Mat result = platform::NewImage(input.size(), input.type());
        ForEachRowStripe(rows, 16, [&](int r0, int r1) {
            if (!colour) {
                cv::Mat rowsOut = result.rowRange(r0, r1);
                WhitenRows(value, background, ink, r0, r1, rowsOut);
                return;
            }
            thread_local cv::Mat hsv, whitened;
            cv::cvtColor(input.rowRange(r0, r1), hsv, cv::COLOR_BGR2HSV);
            whitened.create(r1 - r0, input.cols, CV_8UC1);
            WhitenRows(value, background, ink, r0, r1, whitened);
            SetThirdChannel(hsv, whitened);
            cv::Mat rowsOut = result.rowRange(r0, r1);
            cv::cvtColor(hsv, rowsOut, cv::COLOR_HSV2BGR);
        });
        *out = result;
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
