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

// Whether the paper inside the box of a tall ink component i of a grey page is paper: the mean of the
// pixels of the box that are no ink is at least kDarkShare of the brightest pixel within a glyph height
// around it. A picture is dark inside, even where its flat middle is no ink to the threshold; a glyph's box
// holds its strokes and paper.
bool PaperInside(const InkComponents& c, int i, const cv::Mat& ink, const cv::Mat& grey) {
    if (grey.empty()) return true;
    const cv::Rect box = c.Box(i);
    const cv::Rect around =
        cv::Rect(box.x - c.glyph, box.y - c.glyph, box.width + 2 * c.glyph, box.height + 2 * c.glyph) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    double brightest = 0;
    cv::minMaxLoc(grey(around), nullptr, &brightest);
    const cv::Mat paper = ink(box) == 0;
    if (cv::countNonZero(paper) == 0) return false;
    return cv::mean(grey(box), paper)[0] >= kDarkShare * brightest;
}

InkComponents FindInkComponents(const cv::Mat& ink, const cv::Mat& grey) {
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
    for (int i = 1; i < c.count; ++i) {
        const int h = c.stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (c.glyph > 0 && h > kNonTextHeight * c.glyph)
            c.tall[static_cast<size_t>(i)] = !c.GlyphStrokes(i) || !PaperInside(c, i, ink, grey);
    }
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

// The share of each of the 256 paper values (a row of 256 bytes), rounded as convertTo rounds.
cv::Mat ShareTable(double share) {
    cv::Mat values(1, 256, CV_8U), shares;
    for (int v = 0; v < 256; ++v) values.at<uint8_t>(v) = static_cast<uint8_t>(v);
    values.convertTo(shares, CV_8U, share);
    return shares;
}

}  // namespace

cv::Mat InkOf(const cv::Mat& grey, int thresholdOffset) {
    cv::Mat ink;
    GaussianAdaptiveThreshold(grey, &ink, cv::THRESH_BINARY_INV, 51, thresholdOffset);
    return ink;
}

StrokeLayers StrokeLayersOf(const cv::Mat& grey, int thresholdOffset, int glyphHeight) {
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
    if (glyphHeight <= 0) return layers;
    cv::Mat shade = platform::EmptyImage();
    // (Odd sizes: a closing by a window without a middle pixel shifts the page.)
    const cv::Size flat(kBandLength * glyphHeight | 1, std::max(3, glyphHeight / kBandDepth | 1));
    cv::morphologyEx(grey, shade, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, flat));
    // The page's paper beside a band: a quarter-size copy closed by a square kBandReach glyph heights wide,
    // which takes away the bands of a few lines marked one under the other but keeps the light falling off
    // across a photographed page.
    cv::Mat bright;
    cv::resize(grey, bright, cv::Size((grey.cols + 3) / 4, (grey.rows + 3) / 4), 0, 0, cv::INTER_AREA);
    const int reach = std::max(3, kBandReach * glyphHeight / 4 | 1);
    cv::morphologyEx(bright, bright, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(reach, reach)));
    // A band's shade lies between kBandFloor and kBandCeiling of that paper (as tables of the 256 paper
    // values); there it is the paper.
    const cv::Mat floors = ShareTable(kBandFloor), ceilings = ShareTable(kBandCeiling);
    const uint8_t* floor = floors.ptr<uint8_t>();
    const uint8_t* ceiling = ceilings.ptr<uint8_t>();
    cv::Mat bands = platform::NewImage(grey.size(), CV_8U), unshaded;
    bands.setTo(0);
    for (int y = 0; y < grey.rows; ++y) {
        uint8_t* p = layers.paper.ptr<uint8_t>(y);
        const uint8_t* s = shade.ptr<uint8_t>(y);
        const uint8_t* around = bright.ptr<uint8_t>(y / 4);
        uint8_t* b = bands.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x) {
            const uint8_t paper = around[x / 4];
            if (s[x] < floor[paper] || s[x] >= ceiling[paper]) continue;
            p[x] = std::min(p[x], s[x]);
            b[x] = 255;
            if (unshaded.empty()) {
                unshaded = platform::NewImage(grey.size(), CV_8U);
                grey.copyTo(unshaded);
            }
            uint8_t& u = unshaded.at<uint8_t>(y, x);
            u = static_cast<uint8_t>(std::min(255, (u * paper + p[x] / 2) / std::max<int>(1, p[x])));
        }
    }
    if (!unshaded.empty()) {
        layers.bands = bands;
        layers.unshaded = unshaded;
    }
    return layers;
}

void ClearBands(cv::Mat& ink, const StrokeLayers& layers) {
    if (layers.bands.empty()) return;
    const cv::Mat limits = ShareTable(kDarkShare);
    const uint8_t* limit = limits.ptr<uint8_t>();
    for (int y = 0; y < ink.rows; ++y) {
        uint8_t* i = ink.ptr<uint8_t>(y);
        const uint8_t* g = layers.grey.ptr<uint8_t>(y);
        const uint8_t* p = layers.paper.ptr<uint8_t>(y);
        const uint8_t* b = layers.bands.ptr<uint8_t>(y);
        for (int x = 0; x < ink.cols; ++x)
            if (b[x] && g[x] >= limit[p[x]]) i[x] = 0;
    }
}

void KeepNonText(InkComponents& now, const InkComponents& before) {
    if (std::find(before.tall.begin(), before.tall.end(), 1) == before.tall.end()) return;
    for (int r = 0; r < now.labels.rows; ++r) {
        const int* n = now.labels.ptr<int>(r);
        const int* b = before.labels.ptr<int>(r);
        for (int c = 0; c < now.labels.cols; ++c)
            if (n[c] > 0 && before.tall[static_cast<size_t>(b[c])]) now.tall[static_cast<size_t>(n[c])] = 1;
    }
}

cv::Mat StrokeImage(const StrokeLayers& layers, double share, const cv::Rect& r) {
    // One pass: a pixel is paper where the stroke image says so and it is not darker than the share of
    // the paper around it (the share as a table of the 256 paper values, rounded as convertTo rounds).
    const cv::Mat limits = ShareTable(share);
    const uint8_t* limit = limits.ptr<uint8_t>();
    cv::Mat bilevel2 = platform::NewImage(r.size(), CV_8U);
    // On a band, a stroke is darker than the band: the stroke filter also answers to the band's corners.
    const cv::Mat faints = layers.bands.empty() ? cv::Mat() : ShareTable(kFaintDarkShare);
    const uint8_t* faint = faints.empty() ? nullptr : faints.ptr<uint8_t>();
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* g = layers.grey.ptr<uint8_t>(r.y + y) + r.x;
        const uint8_t* p = layers.paper.ptr<uint8_t>(r.y + y) + r.x;
        const uint8_t* s = layers.strokeInk.ptr<uint8_t>(r.y + y) + r.x;
        uint8_t* out = bilevel2.ptr<uint8_t>(y);
        if (layers.bands.empty()) {
            for (int x = 0; x < r.width; ++x) out[x] = g[x] >= limit[p[x]] ? s[x] : 0;
            continue;
        }
        const uint8_t* b = layers.bands.ptr<uint8_t>(r.y + y) + r.x;
        for (int x = 0; x < r.width; ++x)
            out[x] = g[x] < limit[p[x]] ? 0 : b[x] && g[x] >= faint[p[x]] ? 255 : s[x];
    }
    return bilevel2;
}

bool InkComponents::GlyphStrokes(int i) const {
    const cv::Rect box = Box(i);
    const int size = std::max(box.width, box.height);
    if (glyph > 0 && size > kHeadlineHeight * glyph) return false;
    cv::Mat mask, distance;
    cv::compare(labels(box), cv::Scalar(i), mask, cv::CMP_EQ);
    cv::copyMakeBorder(mask, mask, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::distanceTransform(mask, distance, cv::DIST_L2, cv::DIST_MASK_3);
    double deepest = 0;
    cv::minMaxLoc(distance, nullptr, &deepest);
    const double stroke = 2 * deepest;
    return stroke * kThinnestStroke >= size && stroke * kThickestStroke <= size;
}

PageInk PageInkOf(cv::Mat ink, const cv::Mat& grey) {
    PageInk p;
    p.ink = std::move(ink);
    p.components = FindInkComponents(p.ink, grey);
    return p;
}

PageBlocks CollectTextBlocks(PageInk page, const cv::Mat& bilevel2) {
    PageBlocks out;
    cv::Mat& ink = page.ink;
    InkComponents& components = page.components;
    // The rules of tables and frames are no text: taken out, they neither read as glyphs nor join a row's
    // cells into one line.
    out.rules = TableRules::Find(ink, components.glyph, &components);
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
