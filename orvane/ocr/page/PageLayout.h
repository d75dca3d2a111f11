#pragma once
// How the page recogniser finds a page's text before reading it: the page's two bilevel images, the ink
// components of bilevel 1 with the page's glyph height, the slope of its lines, and its text blocks (the
// lines of glyphs standing closer than their own width, with the rules of tables taken out and the ink far
// taller than the glyphs left out).
//
// Stateless; any thread. Functions may throw OpenCV's exceptions and std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace ocr {

// Ink components at most this high, or with a box of at most this many pixels, are specks.
inline constexpr int kSpeckMaxHeight = 3;
inline constexpr int kSpeckMaxArea = 9;
// Ink components more than this many glyph heights tall are no text: a page's edge against the desk,
// frames, pictures. A headline four times the body size stays well below.
inline constexpr int kNonTextHeight = 6;
// Pages are turned upright when their lines slope by at least kLeastSkew degrees (up to kMostSkew), judged
// from at least kLeastSkewPoints glyph-sized components in lines.
inline constexpr double kLeastSkew = 0.2;
inline constexpr double kMostSkew = 6.0;
inline constexpr size_t kLeastSkewPoints = 20;
// Bilevel 2 also takes as ink the pixels darker than kDarkShare of the paper around them: the page with
// every dark mark narrower than kPaperWindow pixels taken away (a grey closing), so that a shaded table
// header, a highlighter stroke or a shadow keeps its own shade as its paper.
inline constexpr int kPaperWindow = 31;
inline constexpr double kDarkShare = 0.75;

// The ink components of an image (ink 255), with the page's typical component height (the median height
// of the components that are not specks), its glyph height (of those, the height at index count / 8 from
// the tallest: the tall glyphs', as a line's glyph height is measured) and which components are far
// taller than the glyphs.
struct InkComponents {
    cv::Mat labels, stats;
    int count = 0;  // labels, the background 0 included
    int typical = 0;
    int glyph = 0;
    std::vector<uint8_t> tall;
    std::vector<uint8_t> ruled;  // components that rules ran through (empty: none)

    bool Speck(int i) const {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        return h <= kSpeckMaxHeight || w * h <= kSpeckMaxArea;
    }
};

// What bilevel 2 is made of: the grey page, its thresholded stroke image (paper 255, ink 0) and the
// paper around every pixel (see kPaperWindow).
struct StrokeLayers {
    cv::Mat grey, strokeInk, paper;
};

// The ink of bilevel 1 (ink 255) with its components.
struct PageInk {
    cv::Mat ink;
    InkComponents components;
};

// The blocks of a page: their rectangles, the masks of their contours inside them, their block images cut
// from bilevel 2 (see CDocOCR::FindTextBlocks) and the page's rules (empty when it has none).
struct PageBlocks {
    std::vector<cv::Rect> rects;
    std::vector<cv::Mat> masks, images;
    cv::Mat rules;

    // A block image from another stroke image of the same page (ink 0 inside the block's rectangle).
    cv::Mat Cut(size_t i, const cv::Mat& bilevel2) const {
        cv::Mat ink = 255 - bilevel2, image;
        if (!rules.empty()) ink.setTo(0, rules(rects[i]));
        cv::bitwise_and(ink, masks[i], image);
        return image;
    }
};

// The ink of bilevel 1 of a grey page (bilevel 1 inverted: ink 255): what the page's lines, their slope
// and its blocks are found on. May throw OpenCV's exceptions.
cv::Mat InkOf(const cv::Mat& grey, int thresholdOffset);

// The layers of a grey page's stroke images (see StrokeImage). May throw OpenCV's exceptions.
StrokeLayers StrokeLayersOf(const cv::Mat& grey, int thresholdOffset);

// The stroke image (bilevel 2 where pixels darker than share of the paper are ink) inside r: paper 255,
// ink 0. May throw OpenCV's exceptions.
cv::Mat StrokeImage(const StrokeLayers& layers, double share, const cv::Rect& r);

// The ink of bilevel 1 (ink 255, taken over) with its components.
PageInk PageInkOf(cv::Mat ink);

// The text blocks of a page found on its ink (taken over), their images cut from bilevel2 (paper 255).
PageBlocks CollectTextBlocks(PageInk page, const cv::Mat& bilevel2);

// The slope of the page's lines (see EstimateSkew). May throw OpenCV's exceptions.
double SkewOf(const PageInk& page);

}  // namespace ocr
