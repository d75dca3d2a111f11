/*
 * Three stateless frame measures built on OpenCV. Document presence runs DetectDocument and passes
 * its rectangle to the same area-ratio rule that DocumentAreaExceeds applies on its own. Scene
 * stability takes the per-channel absolute difference of two equally shaped frames and counts the
 * pixels that changed. The brightness level is a low percentile of the grey pixels above the Otsu
 * threshold. IsSceneUnchanged and MeasureBrightLevel catch OpenCV and standard exceptions and
 * answer false or 0 instead.
 */
#include "geometry/FrameMeasures.h"

#include <array>
#include <exception>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "geometry/DocumentDetection.h"
#include "ImagingCommon.h"

namespace imaging {

bool IsDocumentPresent(cv::Mat frame, double minAreaRatio, double k, int medianK, int sobelK) {
    if (frame.empty()) return false;
    cv::RotatedRect rect;
    if (!DetectDocument(&rect, medianK, sobelK, 0.2f, 0.03f, frame, k)) return false;
    return DocumentAreaExceeds(rect, frame.size(), minAreaRatio);
}

bool DocumentAreaExceeds(const cv::RotatedRect& rect, cv::Size frame, double minAreaRatio) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    // Width times height ignores the rectangle's angle. For example, a 400×300 rectangle in a
    // 640×480 frame gives 120000 / 307200 ≈ 0.39, which passes a 0.04 ratio.
    const double area = static_cast<double>(rect.size.width) * rect.size.height;
    return area / (static_cast<double>(frame.height) * frame.width) > minAreaRatio;
}

bool IsSceneUnchanged(const cv::Mat& a, const cv::Mat& b, float ratio, int diffThreshold) {
    if (a.empty() || b.empty() || a.channels() != b.channels() || a.rows != b.rows || a.cols != b.cols ||
        a.depth() != b.depth() || a.dims > 2 || b.dims > 2)
        return false;
    try {
        cv::Mat diff;
        cv::absdiff(a, b, diff);
        std::vector<cv::Mat> planes;
        cv::split(diff, planes);
        // The one-channel mask collects, by OR, every plane's compare result (255 where that plane
        // exceeds diffThreshold). A pixel therefore counts once, however many of its channels
        // changed.
        cv::Mat changed = cv::Mat::zeros(a.rows, a.cols, CV_8UC1);
        for (const cv::Mat& plane : planes) {
            cv::Mat over;
            cv::compare(plane, diffThreshold, over, cv::CMP_GT);
            cv::bitwise_or(changed, over, changed);
        }
        const double n = cv::countNonZero(changed);
        // For example, with a 640×480 frame and a ratio of 0.05, up to 15360 changed pixels still
        // count as unchanged.
        return n <= static_cast<double>(a.rows) * ratio * a.cols;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return false;
}

int MeasureBrightLevel(const cv::Mat& frame) {
    try {
        const cv::Mat grey = ToGrey(frame);
        if (grey.empty()) return 0;
        cv::Mat unused;
        // Only the returned Otsu threshold is used; the binary image is discarded.
        const double t = cv::threshold(grey, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        // Histogram of the bright values: the value at rank count/5 of their ascending list.
        std::array<long long, 256> hist{};
        long long count = 0;
        for (int y = 0; y < grey.rows; ++y) {
            const uchar* row = grey.ptr<uchar>(y);
            for (int x = 0; x < grey.cols; ++x) {
                if (row[x] > t) {
                    ++hist[row[x]];
                    ++count;
                }
            }
        }
        if (count == 0) return 0;
        // For example, with 1000 bright pixels the rank is 200, and the scan returns the first
        // value whose running total exceeds 200, the 201st smallest bright value. Because the
        // totals end at count, which is greater than rank, the scan always returns inside the
        // loop.
        const long long rank = count / 5;
        long long seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += hist[v];
            if (seen > rank) return v;
        }
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace imaging
