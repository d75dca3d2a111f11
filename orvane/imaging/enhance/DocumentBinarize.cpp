#include "enhance/DocumentBinarize.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ImagingCommon.h"

namespace imaging {

cv::Mat BinarizeDocument(cv::Mat* out, cv::Mat src, int kernel, int backgroundSize, double factor) {
    if (src.empty()) {
        if (out != nullptr) out->release();
        return {};
    }
    if (kernel < 1) return {};
    try {
        const cv::Mat grey = ToGrey(src);
        if (grey.empty()) return {};

        // Background at 0.1 scale and the threshold of the page's difference from it.
        const cv::Size small(std::max(1, cvRound(grey.cols * 0.1)), std::max(1, cvRound(grey.rows * 0.1)));
        cv::Mat shrunk, background, diff;
        cv::resize(grey, shrunk, small, 0, 0, cv::INTER_LINEAR);
        const int aperture = (std::max(backgroundSize, 0) / 20) * 2 + 1;
        background = aperture < 3 ? shrunk : MedianFilter(shrunk, aperture);
        if (background.empty()) return {};
        cv::absdiff(shrunk, background, diff);
        cv::Mat unused;
        const double t = cv::threshold(diff, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);

        cv::Mat backgroundFull;
        cv::resize(background, backgroundFull, grey.size(), 0, 0, cv::INTER_LINEAR);

        // Local range over the kernel.
        cv::Mat blurred, maxima, minima, range;
        cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 0);
        const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kernel, kernel));
        cv::dilate(blurred, maxima, element);
        cv::erode(blurred, minima, element);
        cv::subtract(maxima, minima, range);
        const double contrastT = cv::threshold(range, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);

        // Per pixel, in one pass: where the range is above its threshold (contrast), paper in the upper part
        // of the local range: above max − factor·range (rounded to 8 bits, saturated). In flat areas, paper
        // unless darker than the background by more than t; with t = 0 (a page without any variation) a
        // pixel equal to its background is paper too, so a flat page comes out white.
        const int ti = cvRound(t), ci = cvRound(contrastT);
        const float f = static_cast<float>(factor);
        cv::Mat bw(grey.size(), CV_8UC1);
        cv::parallel_for_(cv::Range(0, grey.rows), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                const uchar* g = grey.ptr<uchar>(y);
                const uchar* bg = backgroundFull.ptr<uchar>(y);
                const uchar* mx = maxima.ptr<uchar>(y);
                const uchar* rg = range.ptr<uchar>(y);
                uchar* o = bw.ptr<uchar>(y);
                for (int x = 0; x < grey.cols; ++x) {
                    bool paper;
                    if (rg[x] > ci) {
                        const int cut = mx[x] - cv::saturate_cast<uchar>(rg[x] * f);
                        paper = g[x] > std::max(cut, 0);
                    } else {
                        const int limit = std::max(bg[x] - ti, 0);
                        paper = ti == 0 ? g[x] >= limit : g[x] > limit;
                    }
                    o[x] = paper ? 255 : 0;
                }
            }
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
    if (maxSize <= 0 || bw.empty()) return true;
    const int rows = bw.rows, cols = bw.cols;
    std::vector<uchar> visited(static_cast<size_t>(rows) * cols, 0);
    std::vector<cv::Point> stack;
    std::vector<cv::Point> component;
    // Components do not depend on the scan order, so rows are scanned in memory order.
    for (int y = 0; y < rows; ++y) {
        const uchar* line = bw.ptr<uchar>(y);
        for (int x = 0; x < cols; ++x) {
            const size_t idx = static_cast<size_t>(y) * cols + x;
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
