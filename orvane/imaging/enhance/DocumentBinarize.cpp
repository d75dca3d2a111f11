#include "enhance/DocumentBinarize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"
#include "ImagingCommon.h"

namespace imaging {

namespace {

// The black-and-white decision of one row (g grey, bg background, mx local maximum, rg local range; t the
// background threshold, c the range threshold, both 0..255). Where the range is above c (contrast), paper
// in the upper part of the local range: above max − factor·range (rounded to 8 bits, saturated). In flat
// areas, paper unless darker than the background by more than t; with t = 0 (a page without any
// variation) a pixel equal to its background is paper too, so a flat page comes out white. Sixteen pixels
// at a time in 8-bit lanes, whose saturating subtraction is max(a − b, 0).
void DecideRow(const uchar* g, const uchar* bg, const uchar* mx, const uchar* rg, int cols, int t, int c,
               float factor, uchar* out) {
    const cv::v_uint8x16 vt = cv::v_setall_u8(static_cast<uchar>(t)),
                         vc = cv::v_setall_u8(static_cast<uchar>(c));
    const cv::v_float32x4 vf = cv::v_setall_f32(factor);
    const bool flatEqualIsPaper = t == 0;
    int x = 0;
    for (; x + 16 <= cols; x += 16) {
        const cv::v_uint8x16 vg = cv::v_load(g + x), vr = cv::v_load(rg + x);
        // saturate(round(range · factor)) in float, as the scalar conversion.
        cv::v_uint16x8 r0, r1;
        cv::v_expand(vr, r0, r1);
        cv::v_uint32x4 q0, q1, q2, q3;
        cv::v_expand(r0, q0, q1);
        cv::v_expand(r1, q2, q3);
        auto scaled = [&](const cv::v_uint32x4& q) {
            return cv::v_round(cv::v_cvt_f32(cv::v_reinterpret_as_s32(q)) * vf);
        };
        const cv::v_uint8x16 step =
            cv::v_pack_u(cv::v_pack(scaled(q0), scaled(q1)), cv::v_pack(scaled(q2), scaled(q3)));
        const cv::v_uint8x16 contrastPaper = vg > (cv::v_load(mx + x) - step);
        const cv::v_uint8x16 limit = cv::v_load(bg + x) - vt;
        const cv::v_uint8x16 flatPaper = flatEqualIsPaper ? (vg >= limit) : (vg > limit);
        const cv::v_uint8x16 contrast = vr > vc;
        cv::v_store(out + x, (contrast & contrastPaper) | (~contrast & flatPaper));
    }
    for (; x < cols; ++x) {
        bool paper;
        if (rg[x] > c) {
            const int cut = mx[x] - cv::saturate_cast<uchar>(rg[x] * factor);
            paper = g[x] > std::max(cut, 0);
        } else {
            const int limit = std::max(bg[x] - t, 0);
            paper = flatEqualIsPaper ? g[x] >= limit : g[x] > limit;
        }
        out[x] = paper ? 255 : 0;
    }
}

}  // namespace

cv::Mat BinarizeDocument(cv::Mat* out, cv::Mat src, int kernel, int backgroundSize, double factor) {
    if (src.empty()) {
        if (out != nullptr) out->release();
        return {};
    }
    if (kernel < 1) return {};
    try {
        const cv::Mat grey = ToGrey(src);
        if (grey.empty()) return {};
        const int rows = grey.rows, cols = grey.cols;

        // Background at 0.1 scale and the threshold of the page's difference from it.
        const cv::Size small(std::max(1, cvRound(cols * 0.1)), std::max(1, cvRound(rows * 0.1)));
        cv::Mat shrunk, background, diff;
        cv::resize(grey, shrunk, small, 0, 0, cv::INTER_LINEAR);
        const int aperture = (std::max(backgroundSize, 0) / 20) * 2 + 1;
        background = aperture < 3 ? shrunk : MedianFilter(shrunk, aperture);
        if (background.empty()) return {};
        cv::absdiff(shrunk, background, diff);
        cv::Mat unused;
        const double t = cv::threshold(diff, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);

        cv::Mat backgroundFull = platform::EmptyImage();
        cv::resize(background, backgroundFull, grey.size(), 0, 0, cv::INTER_LINEAR);

        // Local range over the kernel: maximum and minimum of the 5×5 Gaussian blur, in row stripes. Each
        // stripe blurs the rows its kernel reaches, so every row comes out as from whole-page passes. The
        // blur of a whole 8-bit image is OpenCV's fixed-point one, and a view of a larger image gets its
        // floating-point one: a whole page is therefore blurred in isolated pieces with two real rows of
        // margin (the border rows of a piece are not used), a view in views that read their neighbours.
        const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel));
        const int reach = kernel / 2;
        const bool view = grey.isSubmatrix();
        cv::Mat maxima = platform::NewImage(grey.size(), CV_8UC1),
                range = platform::NewImage(grey.size(), CV_8UC1);
        // the range's levels, counted by the stripes, give Otsu's threshold of the contrast
        std::array<uint64_t, 256> rangeLevels{};
        std::mutex levelsMutex;
        ForEachRowStripe(rows, std::max(32, 2 * kernel), [&](int r0, int r1) {
            thread_local cv::Mat blurred, minima;
            const int a0 = std::max(0, r0 - reach), a1 = std::min(rows, r1 + reach);
            const int b0 = view ? a0 : std::max(0, a0 - 2), b1 = view ? a1 : std::min(rows, a1 + 2);
            cv::GaussianBlur(grey.rowRange(b0, b1), blurred, cv::Size(5, 5), 0, 0,
                             view ? cv::BORDER_DEFAULT : cv::BORDER_DEFAULT | cv::BORDER_ISOLATED);
            const cv::Mat own = blurred.rowRange(r0 - b0, r1 - b0);
            cv::Mat maximaRows = maxima.rowRange(r0, r1), rangeRows = range.rowRange(r0, r1);
            cv::dilate(own, maximaRows, element);
            cv::erode(own, minima, element);
            cv::subtract(maximaRows, minima, rangeRows);
            std::array<uint64_t, 256> levels{};
            CountLevels(rangeRows, &levels);
            std::lock_guard<std::mutex> lock(levelsMutex);
            for (size_t i = 0; i < levels.size(); ++i) rangeLevels[i] += levels[i];
        });
        const double contrastT = OtsuThreshold(rangeLevels);

        // The decision per pixel, in one pass.
        const int ti = cvRound(t), ci = cvRound(contrastT);
        const float f = static_cast<float>(factor);
        cv::Mat bw = platform::NewImage(grey.size(), CV_8UC1);
        ForEachRowStripe(rows, 16, [&](int r0, int r1) {
            for (int y = r0; y < r1; ++y)
                DecideRow(grey.ptr<uchar>(y), backgroundFull.ptr<uchar>(y), maxima.ptr<uchar>(y),
                          range.ptr<uchar>(y), cols, ti, ci, f, bw.ptr<uchar>(y));
        });
        if (out != nullptr) *out = bw;
        return bw;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return {};
}

bool RemoveSpecks(cv::Mat& bw, int maxSize) {
    if (bw.channels() != 1 || bw.depth() != CV_8U) return false;
    // Every component has at least one pixel, so none is smaller than one.
    if (maxSize <= 1 || bw.empty()) return true;
    const int rows = bw.rows, cols = bw.cols;
    cv::Mat visitedImage = platform::NewImage(bw.size(), CV_8UC1);
    visitedImage.setTo(0);
    uchar* visited = visitedImage.ptr<uchar>(0);  // continuous: a new image
    std::vector<cv::Point> stack;
    std::vector<cv::Point> component;
    // Components do not depend on the scan order, so rows are scanned in memory order, sixteen pixels at
    // a time past those that are not dark or already taken.
    const cv::v_uint8x16 darkLimit = cv::v_setall_u8(125), none = cv::v_setzero_u8();
    for (int y = 0; y < rows; ++y) {
        const uchar* line = bw.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const size_t idx = static_cast<size_t>(y) * cols + x;
            if (x % 16 == 0 && x + 16 <= cols &&
                !cv::v_check_any((cv::v_load(line + x) < darkLimit) & (cv::v_load(visited + idx) == none))) {
                x += 15;
                continue;
            }
            if (line[x] >= 125 || visited[idx]) continue;
            visited[idx] = 255;
            stack.assign(1, cv::Point(x, y));
            component.clear();
            long long count = 0;
            while (!stack.empty()) {
                const cv::Point p = stack.back();
                stack.pop_back();
                ++count;
                if (count < maxSize) component.push_back(p);  // only small components are whitened
                for (int dy = -1; dy <= 1; ++dy) {
                    const int ny = p.y + dy;
                    if (ny < 0 || ny >= rows) continue;
                    const uchar* row = bw.ptr<uchar>(ny);
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x + dx;
                        if (nx < 0 || nx >= cols || (dx == 0 && dy == 0)) continue;
                        const size_t n = static_cast<size_t>(ny) * cols + nx;
                        if (visited[n] || row[nx] >= 125) continue;
                        visited[n] = 255;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            if (count < maxSize)
                for (const cv::Point& p : component) bw.at<uchar>(p) = 255;
        }
    }
    return true;
}

}  // namespace imaging
