#include "page/TableRules.h"

#include <algorithm>
#include <map>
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

cv::Mat TableRules::Find(const cv::Mat& ink, int glyphHeight, const InkComponents* components) {
    if (ink.empty() || ink.type() != CV_8UC1 || glyphHeight <= 0) return {};
    const int longRun = 6 * glyphHeight, cellRun = (6 * glyphHeight + 4) / 5;
    if (longRun > std::max(ink.rows, ink.cols)) return {};
    // Followed over a step of one pixel to the side: runs are taken in the ink grown by a pixel across.
    cv::Mat band = platform::EmptyImage();
    cv::dilate(ink, band, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 3)));
    cv::Mat horizontal = platform::NewImage(ink.size(), CV_8U);
    horizontal.setTo(0);
    // Whether most of the ink along a run (of the image's rows, or across: of its columns) is one
    // component drawn with a glyph's strokes.
    std::vector<int8_t> glyphLike(components ? static_cast<size_t>(components->count) : 0, -1);
    auto ofGlyph = [&](int line, int start, int end, bool across) {
        if (!components) return false;
        std::map<int, int> counts;
        for (int k = start; k <= end; ++k) {
            const int label = components->labels.at<int>(across ? k : line, across ? line : k);
            if (label > 0) ++counts[label];
        }
        if (counts.empty()) return false;
        const int label = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
        int8_t& known = glyphLike[static_cast<size_t>(label)];
        if (known < 0) known = components->GlyphStrokes(label) ? 1 : 0;
        return known == 1;
    };
    for (const Run& run : LongRuns(band, longRun))
        if (!ofGlyph(run.line, run.start, run.end, false))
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
        if ((run.end - run.start + 1 >= longRun && !ofGlyph(column, run.start, run.end, true)) ||
            cv::countNonZero(horizontal(near)) > 0)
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
