#include "page/TableRules.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"

namespace ocr {

namespace {

struct Run {
    int line, start, end;  // end inclusive
};

// The runs of at least minLength nonzero pixels along the rows of an 8-bit image.
std::vector<Run> LongRuns(const cv::Mat& image, int minLength) {
    std::vector<Run> runs;
    for (int r = 0; r < image.rows; ++r) {
        const uint8_t* p = image.ptr<uint8_t>(r);
        for (int c = 0; c < image.cols;) {
            if (!p[c]) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < image.cols && p[c]) ++c;
            if (c - start >= minLength) runs.push_back({r, start, c - 1});
        }
    }
    return runs;
}

}  // namespace

cv::Mat TableRules::Find(const cv::Mat& ink, int glyphHeight) {
    if (ink.empty() || ink.type() != CV_8UC1 || glyphHeight <= 0) return {};
    const int longRun = 6 * glyphHeight, cellRun = (6 * glyphHeight + 4) / 5;
    if (longRun > std::max(ink.rows, ink.cols)) return {};
    // Followed over a step of one pixel to the side: runs are taken in the ink grown by a pixel across.
    cv::Mat band = platform::EmptyImage();
    cv::dilate(ink, band, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 3)));
    cv::Mat horizontal = platform::NewImage(ink.size(), CV_8U);
    horizontal.setTo(0);
    for (const Run& run : LongRuns(band, longRun))
        horizontal.row(run.line).colRange(run.start, run.end + 1).setTo(255);
    horizontal &= ink;

    cv::Mat across = platform::EmptyImage(), turned = platform::EmptyImage();
    cv::dilate(ink, across, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 1)));
    cv::transpose(across, turned);
    cv::Mat vertical = platform::NewImage(ink.size(), CV_8U);
    vertical.setTo(0);
    for (const Run& run : LongRuns(turned, cellRun)) {
        const int column = run.line;
        // Long, or meeting a horizontal rule within two pixels.
        const cv::Rect near = cv::Rect(column - 2, run.start - 2, 5, run.end - run.start + 5) &
                              cv::Rect(0, 0, ink.cols, ink.rows);
        if (run.end - run.start + 1 >= longRun || cv::countNonZero(horizontal(near)) > 0)
            vertical.col(column).rowRange(run.start, run.end + 1).setTo(255);
    }
    vertical &= ink;
    cv::Mat rules = platform::EmptyImage();
    cv::bitwise_or(horizontal, vertical, rules);
    if (cv::countNonZero(rules) == 0) return {};
    cv::dilate(rules, rules, cv::Mat());
    return rules;
}

}  // namespace ocr
