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
// Ink components more than kNonTextHeight glyph heights tall are no text (a page's edge against the desk,
// frames, pictures) unless they are drawn as a glyph is: a headline up to ten times the body size stands
// up to kHeadlineHeight glyph heights tall, its strokes are at least a kThinnestStroke-th and at most a
// kThickestStroke-th of its size (its larger side), and its box holds paper between them; a page's edge or
// a frame is a thin line around the text, a picture a dark patch.
inline constexpr int kNonTextHeight = 6;
inline constexpr int kHeadlineHeight = 12;
inline constexpr int kThinnestStroke = 25;
inline constexpr int kThickestStroke = 4;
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
// A highlighter band is as long as a few glyphs and only one or two glyph heights tall, often less than
// kPaperWindow: the square does not fit in it and the whole band came out darker than its "paper". A band
// is told from ink by its shade instead: the page closed by a flat window kBandLength glyph heights long
// and a kBandDepth-th of a glyph height high (which fits in any band around a line, and in no glyph of the
// line: no stroke of body text is that long and that thick) keeps the band's shade, and where that shade
// lies between kBandFloor and kBandCeiling of the page's paper beside it (the page closed by a square
// kBandReach glyph heights wide), the band's shade is the paper there. Ink is darker than half the paper,
// so a long thick stroke of a headline stays ink. On a band, the stroke filter's answers count only where
// they are darker than kFaintDarkShare of the band (it also answers to the band's corners), and bilevel
// 1's ink only where it is darker than kDarkShare of it (the adaptive threshold takes the band's rims for
// ink and rules).
inline constexpr int kBandLength = 2;
inline constexpr int kBandReach = 8;
inline constexpr int kBandDepth = 3;
inline constexpr double kBandFloor = 0.5;
inline constexpr double kBandCeiling = 0.95;
inline constexpr double kFaintDarkShare = 0.85;

// The ink components of an image (ink 255), with the page's typical component height (the median height
// of the components that are not specks), its glyph height (of those, the height at index count / 8 from
// the tallest: the tall glyphs', as a line's glyph height is measured) and which components are far
// taller than the glyphs.
struct InkComponents {
    cv::Mat labels, stats;
    int count = 0;  // labels, the background 0 included
    int typical = 0;
    int glyph = 0;
    std::vector<uint8_t> tall;   // no text (see kNonTextHeight)
    std::vector<uint8_t> ruled;  // components that rules ran through (empty: none)

    // Whether component i is drawn with a glyph's strokes for its size: its larger side at most
    // kHeadlineHeight glyph heights, and its widest stroke (twice the largest distance from one of its
    // pixels to its edge) between a kThinnestStroke-th and a kThickestStroke-th of that side. May throw
    // OpenCV's exceptions.
    bool GlyphStrokes(int i) const;
    cv::Rect Box(int i) const {
        return {stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)};
    }
    bool Speck(int i) const {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        return h <= kSpeckMaxHeight || w * h <= kSpeckMaxArea;
    }
};

// What bilevel 2 is made of: the grey page, its thresholded stroke image (paper 255, ink 0) and the
// paper around every pixel (see kPaperWindow).
struct StrokeLayers {
    cv::Mat grey, strokeInk, paper;
    cv::Mat bands;  // 255 where the paper is a band's shade (empty: the page has none)
    // The grey page with its bands lifted to the paper beside them (empty: the page has none): what the
    // glyphs are cut from, as the classifier learnt them, on paper.
    cv::Mat unshaded;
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

// The layers of a grey page's stroke images (see StrokeImage) whose glyphs are glyphHeight pixels high
// (0: unknown, no bands looked for). May throw OpenCV's exceptions.
StrokeLayers StrokeLayersOf(const cv::Mat& grey, int thresholdOffset, int glyphHeight);

// Bilevel 1's ink (ink 255) without the pixels of highlighter bands that are not darker than kDarkShare of
// the band's shade: the adaptive threshold takes a band's rim for ink, and its rules for a table's. In place;
// nothing on a page without bands.
void ClearBands(cv::Mat& ink, const StrokeLayers& layers);

// The stroke image (bilevel 2 where pixels darker than share of the paper are ink) inside r: paper 255,
// ink 0. May throw OpenCV's exceptions.
cv::Mat StrokeImage(const StrokeLayers& layers, double share, const cv::Rect& r);

// Marks as no text (InkComponents::tall) every component of now that holds ink of a component of before
// that was no text: clearing a band's rims may cut a page's edge against the desk (its shadow is a band)
// into pieces of a line's size.
void KeepNonText(InkComponents& now, const InkComponents& before);

// The ink of bilevel 1 (ink 255, taken over) with its components; grey is the page it was found on (empty:
// a black-and-white page), whose paper inside a tall component's box tells a glyph from a picture.
PageInk PageInkOf(cv::Mat ink, const cv::Mat& grey = cv::Mat());

// The text blocks of a page found on its ink (taken over), their images cut from bilevel2 (paper 255).
PageBlocks CollectTextBlocks(PageInk page, const cv::Mat& bilevel2);

// The slope of the page's lines (see EstimateSkew). May throw OpenCV's exceptions.
double SkewOf(const PageInk& page);

}  // namespace ocr
