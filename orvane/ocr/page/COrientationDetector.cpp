/*
 * Finds how far a page is turned by reading some of its ink components in all four quarter turns
 * and keeping the turn the engine matches best. Detect crops a margin off larger frames, builds an
 * ink mask (the inverted grey when bilevel, else an adaptive threshold) and asks RecognizeGlyph
 * for one distance per turned view of each component whose box is large enough and near enough to
 * square. A component with a clear winner decides at once; otherwise up to five passing components
 * add their distances, and the turn with the lowest sum wins.
 */
#include "page/COrientationDetector.h"

#include <opencv2/imgproc.hpp>

#include "page/GreyInput.h"

namespace ocr {

cv::Mat RotateImageCounterClockwise(const cv::Mat& image) {
    if (image.empty()) return {};
    cv::Mat out;
    cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    return out;
}

cv::Mat RotateImage180(const cv::Mat& image) {
    if (image.empty()) return {};
    cv::Mat out;
    cv::rotate(image, out, cv::ROTATE_180);
    return out;
}

cv::Mat RotateImageClockwise(const cv::Mat& image) {
    if (image.empty()) return {};
    cv::Mat out;
    cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE);
    return out;
}

bool COrientationDetector::RecognizeGlyph(int count, cv::Mat glyph, std::string* labels,
                                          std::vector<double>* distances) {
    // Needs an engine, a non-empty 8-bit single-channel glyph and at least one answer; the rows
    // are copied into one contiguous buffer because a Mat's rows need not be contiguous.
    if (!engine_ || glyph.empty() || glyph.type() != CV_8UC1 || count < 1) return false;
    try {
        std::vector<unsigned char> buffer(glyph.total());
        for (int r = 0; r < glyph.rows; ++r)
            std::copy(glyph.ptr<uint8_t>(r), glyph.ptr<uint8_t>(r) + glyph.cols,
                      buffer.begin() + static_cast<ptrdiff_t>(r) * glyph.cols);
        // Two bytes per answer plus a terminating zero, so the labels read as one C string.
        std::vector<char> labelBuffer(2 * static_cast<size_t>(count) + 1, '\0');
        std::vector<double> distanceBuffer(static_cast<size_t>(count), 0.0);
        if (!engine_->Recognize(buffer.data(), glyph.cols, glyph.rows, labelBuffer.data(), count,
                                distanceBuffer.data()))
            return false;
        if (labels) *labels = labelBuffer.data();
        // Distances are appended to whatever the caller's vector already holds.
        if (distances) distances->insert(distances->end(), distanceBuffer.begin(), distanceBuffer.end());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool COrientationDetector::Detect(cv::Mat frame, int* angle, bool bilevel) {
    if (!angle) return false;
    *angle = 0;
    if (frame.empty() || !engine_ || frame.depth() != CV_8U) return false;
    try {
        // Frames more than 60 pixels in a side lose their first 30 columns or rows; a 100 x 40
        // frame keeps columns 30-99 and all 40 rows.
        const int x0 = frame.cols > 60 ? 30 : 0, y0 = frame.rows > 60 ? 30 : 0;
        const cv::Mat roi = frame(cv::Rect(x0, y0, frame.cols - x0, frame.rows - y0));
        cv::Mat grey;
        if (!ToGreyInput(roi, &grey)) return false;
        const cv::Mat glyphs = 255 - grey;
        cv::Mat mask;
        if (bilevel) {
            mask = glyphs.clone();
        } else {
            cv::adaptiveThreshold(grey, mask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31,
                                  thresholdOffset_);
            mask = 255 - mask;
        }
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        double sums[4] = {0, 0, 0, 0};
        int counted = 0;
        static constexpr int turns[4] = {0, 90, 180, 270};
        for (const auto& contour : contours) {
            const cv::Rect box = cv::boundingRect(contour);
            const int w = box.width, h = box.height;
            // Boxes below minimumBoxArea_, or too far from square either way, are not read.
            if (static_cast<int64_t>(w) * h < minimumBoxArea_) continue;
            if (static_cast<float>(w) / static_cast<float>(h) < minimumSideRatio_ ||
                static_cast<float>(h) / static_cast<float>(w) < minimumSideRatio_)
                continue;
            const cv::Mat glyph = glyphs(box).clone();
            const cv::Mat views[4] = {glyph, RotateImageCounterClockwise(glyph), RotateImage180(glyph),
                                      RotateImageClockwise(glyph)};
            double d[4];
            for (int t = 0; t < 4; ++t) {
                // A view the engine cannot read counts as distance 1, the worst.
                d[t] = 1.0;
                std::vector<double> distances;
                if (RecognizeGlyph(1, views[t], nullptr, &distances) && !distances.empty())
                    d[t] = distances[0];
            }
            int best = 0;
            for (int t = 1; t < 4; ++t)
                if (d[t] < d[best]) best = t;
            const double wBest = d[best];
            // v becomes the nearest distance strictly worse than the best; when all four tie it
            // stays 1, and the ratio is then the best distance itself.
            double v = 1.0;
            for (int t = 0; t < 4; ++t)
                if (d[t] > wBest && d[t] < v) v = d[t];
            // Best 0.18 with runner-up 0.20 gives a ratio of 0.9 and is skipped; best 0.15 with
            // runner-up 0.5 gives 0.3 and decides at once.
            if (!(wBest <= 0.32) || wBest / v > 0.85) continue;
            if (wBest < 0.2 && wBest / v < 0.4) {
                *angle = turns[best];
                return true;
            }
            for (int t = 0; t < 4; ++t) sums[t] += d[t];
            if (++counted >= 5) break;
        }
        // No component passed the checks, so the angle stays 0 and false is returned.
        if (counted == 0) return false;
        int best = 0;
        for (int t = 1; t < 4; ++t)
            if (sums[t] < sums[best]) best = t;
        *angle = turns[best];
        return true;
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace ocr
