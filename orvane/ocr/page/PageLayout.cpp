#include "page/PageLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "ImageBuffers.h"
#include "page/AdaptiveThreshold.h"
#include "page/CDocOCR.h"
#include "page/Median.h"
#include "page/TableRules.h"

namespace ocr {

namespace {

InkComponents FindInkComponents(const cv::Mat& ink) {
    InkComponents c;
    c.labels = platform::EmptyImage();
    cv::Mat centroids;
    c.count = cv::connectedComponentsWithStats(ink, c.labels, c.stats, centroids, 8, CV_32S);
    std::vector<int> heights;
    for (int i = 1; i < c.count; ++i)
        if (!c.Speck(i)) heights.push_back(c.stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if (!heights.empty()) {
        c.typical = Median(heights);
        const auto eighth = heights.begin() + static_cast<ptrdiff_t>(heights.size() / 8);
        std::nth_element(heights.begin(), eighth, heights.end(), std::greater<int>());
        c.glyph = *eighth;
    }
    c.tall.assign(static_cast<size_t>(c.count), 0);
    for (int i = 1; i < c.count; ++i)
        if (c.glyph > 0 && c.stats.at<int>(i, cv::CC_STAT_HEIGHT) > kNonTextHeight * c.glyph)
            c.tall[static_cast<size_t>(i)] = 1;
    return c;
}

// Glyphs that stand closer than their own width merge into lines: every component's box is filled over
// three box widths (x - w to x + 2w) into a copy of the ink; components far taller than the text are
// erased instead.
cv::Mat SmearLines(const cv::Mat& ink, const InkComponents& c) {
    cv::Mat smeared = platform::EmptyImage();
    ink.copyTo(smeared);
    auto ruled = [&c](int i) { return !c.ruled.empty() && c.ruled[static_cast<size_t>(i)]; };
    if (std::find(c.tall.begin(), c.tall.end(), 1) != c.tall.end())
        for (int r = 0; r < c.labels.rows; ++r) {
            const int* l = c.labels.ptr<int>(r);
            uint8_t* p = smeared.ptr<uint8_t>(r);
            for (int col = 0; col < c.labels.cols; ++col)
                if (c.tall[static_cast<size_t>(l[col])] && !ruled(l[col])) p[col] = 0;
        }
    for (int i = 1; i < c.count; ++i) {
        if (c.tall[static_cast<size_t>(i)] || ruled(i)) continue;
        const int x = c.stats.at<int>(i, cv::CC_STAT_LEFT), y = c.stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = c.stats.at<int>(i, cv::CC_STAT_WIDTH), h = c.stats.at<int>(i, cv::CC_STAT_HEIGHT);
        cv::rectangle(smeared, cv::Point(x - w, y), cv::Point(x + 2 * w, y + h), cv::Scalar(255), cv::FILLED);
    }
    return smeared;
}

}  // namespace

cv::Mat InkOf(const cv::Mat& grey, int thresholdOffset) {
    cv::Mat ink;
    GaussianAdaptiveThreshold(grey, &ink, cv::THRESH_BINARY_INV, 51, thresholdOffset);
    return ink;
}

StrokeLayers StrokeLayersOf(const cv::Mat& grey, int thresholdOffset) {
    StrokeLayers layers;
    const cv::Mat strokes = CDocOCR::EnhanceStrokes(grey, 5);
    if (strokes.empty()) throw std::bad_alloc();
    layers.grey = grey;
    GaussianAdaptiveThreshold(strokes, &layers.strokeInk, cv::THRESH_BINARY, 11, thresholdOffset);
    // The stroke filter sees only strokes up to its radius wide: it hollows out bold and large type, and
    // its small threshold loses the faint strokes of a blurred page. Pixels clearly darker than the paper
    // around them are ink as well. (Unlike an adaptive threshold, this does not depend on the glyphs
    // nearby, so a glyph comes out as it does alone, as the classifier learnt it.) The brightest pixel
    // nearby would be the paper beside a shaded area too, and every pixel of the shade near its edge ink.
    layers.paper = platform::EmptyImage();
    cv::morphologyEx(grey, layers.paper, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kPaperWindow, kPaperWindow)));
    return layers;
}

cv::Mat StrokeImage(const StrokeLayers& layers, double share, const cv::Rect& r) {
    // One pass: a pixel is paper where the stroke image says so and it is not darker than the share of
    // the paper around it (the share as a table of the 256 paper values, rounded as convertTo rounds).
    cv::Mat values(1, 256, CV_8U), limits;
    for (int v = 0; v < 256; ++v) values.at<uint8_t>(v) = static_cast<uint8_t>(v);
    values.convertTo(limits, CV_8U, share);
    const uint8_t* limit = limits.ptr<uint8_t>();
    cv::Mat bilevel2 = platform::NewImage(r.size(), CV_8U);
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* g = layers.grey.ptr<uint8_t>(r.y + y) + r.x;
        const uint8_t* p = layers.paper.ptr<uint8_t>(r.y + y) + r.x;
        const uint8_t* s = layers.strokeInk.ptr<uint8_t>(r.y + y) + r.x;
        uint8_t* out = bilevel2.ptr<uint8_t>(y);
        for (int x = 0; x < r.width; ++x) out[x] = g[x] >= limit[p[x]] ? s[x] : 0;
    }
    return bilevel2;
}

PageInk PageInkOf(cv::Mat ink) {
    PageInk p;
    p.ink = std::move(ink);
    p.components = FindInkComponents(p.ink);
    return p;
}

PageBlocks CollectTextBlocks(PageInk page, const cv::Mat& bilevel2) {
    PageBlocks out;
    cv::Mat& ink = page.ink;
    InkComponents& components = page.components;
    // The rules of tables and frames are no text: taken out, they neither read as glyphs nor join a row's
    // cells into one line.
    out.rules = TableRules::Find(ink, components.glyph);
    if (!out.rules.empty()) {
        // The components the rules ran through (a table's grid, glyphs touching a rule) keep what is left of
        // them as it is: their boxes would smear over the whole table.
        components.ruled.assign(static_cast<size_t>(components.count), 0);
        for (int r = 0; r < ink.rows; ++r) {
            const uint8_t* rule = out.rules.ptr<uint8_t>(r);
            const int* label = components.labels.ptr<int>(r);
            for (int c = 0; c < ink.cols; ++c)
                if (rule[c]) components.ruled[static_cast<size_t>(label[c])] = 1;
        }
        components.ruled[0] = 0;
        ink.setTo(0, out.rules);
    }
    // Components far taller than the glyphs are no text: the page's edge against a desk (one ring around
    // all the text), frames, pictures. They are left out of lines and blocks; as one block they would
    // swallow every line they enclose.
    cv::Mat smeared = SmearLines(ink, components);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(smeared, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const cv::Rect whole(0, 0, smeared.cols, smeared.rows);
    // Blocks: the contours of more than 1023 box pixels, each with the smaller contours that join it.
    std::vector<cv::Rect> boxes(contours.size());
    std::vector<std::vector<size_t>> members;
    std::vector<size_t> small;
    for (size_t i = 0; i < contours.size(); ++i) {
        boxes[i] = cv::boundingRect(contours[i]);
        if (static_cast<int64_t>(boxes[i].width) * boxes[i].height > 1023)
            members.push_back({i});
        else
            small.push_back(i);
    }
    // A mark standing alone between the wide gaps that full-width marks leave (the closing quotation
    // mark after a Chinese full stop, before an opening title mark) smears into too small a contour to
    // be a block; it belongs to the line beside it: the nearest block within one of the block's heights
    // to its left or right that spans the middle of the mark. Specks stay out.
    for (const size_t i : small) {
        const cv::Rect& r = boxes[i];
        const cv::Rect mark = cv::boundingRect(ink(r & whole));
        if (mark.height <= kSpeckMaxHeight || mark.area() <= kSpeckMaxArea) continue;
        const int middle = r.y + r.height / 2;
        size_t best = members.size();
        int bestGap = INT_MAX;
        for (size_t b = 0; b < members.size(); ++b) {
            const cv::Rect& line = boxes[members[b].front()];
            if (middle < line.y || middle >= line.y + line.height || r.height > line.height) continue;
            const int gap = std::max(line.x - (r.x + r.width), r.x - (line.x + line.width));
            if (gap <= line.height && gap < bestGap) {
                best = b;
                bestGap = gap;
            }
        }
        if (best < members.size()) members[best].push_back(i);
    }
    for (const std::vector<size_t>& block : members) {
        cv::Rect r = boxes[block.front()];
        for (const size_t i : block) r |= boxes[i];
        const cv::Rect grown = cv::Rect(r.x - 1, r.y - 1, r.width + 2, r.height + 2) & whole;
        cv::Mat mask = cv::Mat::zeros(grown.size(), CV_8U);
        for (const size_t i : block)
            cv::drawContours(mask, contours, static_cast<int>(i), cv::Scalar(255), cv::FILLED, cv::LINE_8,
                             cv::noArray(), INT_MAX, -grown.tl());
        out.rects.push_back(grown);
        out.masks.push_back(mask);
        out.images.push_back(out.Cut(out.rects.size() - 1, bilevel2(grown)));
    }
    return out;
}

double SkewOf(const PageInk& page) {
    const cv::Mat& ink = page.ink;
    const InkComponents& c = page.components;
    if (c.typical <= 0) return 0;
    // Lines are told apart at a quarter of the page's size, smeared there as SmearLines smears them: they
    // lie more than half a glyph apart, and labelling the whole page would cost as much again as finding
    // its ink.
    cv::Mat small = cv::Mat::zeros((ink.rows + 3) / 4, (ink.cols + 3) / 4, CV_8U), lines;
    for (int i = 1; i < c.count; ++i) {
        if (c.tall[static_cast<size_t>(i)]) continue;
        const int x = c.stats.at<int>(i, cv::CC_STAT_LEFT), y = c.stats.at<int>(i, cv::CC_STAT_TOP);
        const int w = c.stats.at<int>(i, cv::CC_STAT_WIDTH), h = c.stats.at<int>(i, cv::CC_STAT_HEIGHT);
        cv::rectangle(small, cv::Point((x - w) / 4, y / 4), cv::Point((x + 2 * w) / 4, (y + h) / 4),
                      cv::Scalar(255), cv::FILLED);
    }
    const int lineCount = cv::connectedComponents(small, lines, 8, CV_32S);
    // The centres of the glyph-sized components, line by line.
    std::vector<std::vector<cv::Point2d>> points(static_cast<size_t>(lineCount));
    for (int i = 1; i < c.count; ++i) {
        const int h = c.stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (c.tall[static_cast<size_t>(i)] || c.Speck(i) || 2 * h < c.typical) continue;
        const int x = c.stats.at<int>(i, cv::CC_STAT_LEFT) + c.stats.at<int>(i, cv::CC_STAT_WIDTH) / 2;
        const int y = c.stats.at<int>(i, cv::CC_STAT_TOP) + h / 2;
        const int line = lines.at<int>(std::min(y / 4, lines.rows - 1), std::min(x / 4, lines.cols - 1));
        if (line > 0) points[static_cast<size_t>(line)].emplace_back(x, y);
    }
    // One slope for all lines: the regression of y on x within each line, pooled.
    double sxy = 0, sxx = 0;
    size_t used = 0;
    for (const std::vector<cv::Point2d>& line : points) {
        if (line.size() < 3) continue;
        cv::Point2d mean;
        for (const cv::Point2d& p : line) mean += p;
        mean /= static_cast<double>(line.size());
        for (const cv::Point2d& p : line) {
            sxy += (p.x - mean.x) * (p.y - mean.y);
            sxx += (p.x - mean.x) * (p.x - mean.x);
        }
        used += line.size();
    }
    if (used < kLeastSkewPoints || sxx <= 0) return 0;
    const double degrees = std::atan(sxy / sxx) * 180 / CV_PI;
    return std::abs(degrees) <= kMostSkew ? degrees : 0;
}

}  // namespace ocr
