#include "page/PageRegion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "page/GreyInput.h"
#include "page/Median.h"

namespace ocr {

namespace {

// Samples along one side, between 10% and 90% of its length.
constexpr int kSamples = 64;
// A side is looked at when at least this many of its samples lie inside the frame on both sides.
constexpr int kLeastSamples = 16;
// The paper goes on when the outside's median reaches this share of the inside's.
constexpr double kPaperShare = 0.85;

}  // namespace

bool PageRegion::IsPage(const cv::Mat& frame, const cv::RotatedRect& found) {
    if (frame.empty() || found.size.width <= 1 || found.size.height <= 1) return false;
    try {
        cv::Mat grey;
        if (!ToGreyInput(frame, &grey) || grey.depth() != CV_8U) return false;
        cv::Point2f corners[4];
        found.points(corners);
        const double away = std::max(8.0, std::min(found.size.width, found.size.height) / 25.0);
        const cv::Rect inside(0, 0, grey.cols, grey.rows);
        for (int side = 0; side < 4; ++side) {
            const cv::Point2f a = corners[side], b = corners[(side + 1) % 4];
            const cv::Point2f along = b - a;
            const double length = std::hypot(along.x, along.y);
            if (length < 1) continue;
            // The normal pointing away from the region's centre.
            cv::Point2d normal(-along.y / length, along.x / length);
            const cv::Point2f middle = (a + b) * 0.5f;
            if (normal.dot(cv::Point2d(middle - found.center)) < 0) normal = -normal;
            std::vector<uint8_t> out, in;
            for (int k = 0; k < kSamples; ++k) {
                const double t = 0.1 + 0.8 * k / (kSamples - 1);
                const cv::Point2d p(a.x + t * along.x, a.y + t * along.y);
                const cv::Point o(cv::Point2d(p + away * normal)), i(cv::Point2d(p - away * normal));
                if (!inside.contains(o) || !inside.contains(i)) continue;
                out.push_back(grey.at<uint8_t>(o));
                in.push_back(grey.at<uint8_t>(i));
            }
            if (static_cast<int>(out.size()) < kLeastSamples) continue;
            if (Median(out) >= kPaperShare * Median(in)) return false;
        }
        return true;
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace ocr
