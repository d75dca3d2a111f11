#pragma once
// The glyph as the recogniser's own code hands it to the classifier, and its feature. Training samples go
// through exactly these steps, so training and recognition see the same glyphs:
// - PageGlyph: the page recogniser's road for a page holding one glyph (its two bilevel images with offset
//   25, column segments, the candidate spanning all segments, the masked grey cut);
// - CandidateGlyphs: on the same road, every candidate the column segmentation offers inside one glyph
//   (the whole, its halves and smaller pieces), as the page recogniser hands them to the classifier;
// - DetectorGlyph: the orientation detector's road (adaptive threshold 31 / 18, the ink's box cut from the
//   inverted grey image, unmasked);
// - Feature: the "LN" normaliser and the "GRA" extractor, as the classifier runs them.
// One GlyphRoad per thread (the normaliser and extractor objects are not shared).
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "features/CFeatureExtractor.h"
#include "normalize/CImageNormalizer.h"

namespace ocrtpl {

constexpr int kFeatureSize = 512;

class GlyphRoad {
public:
    GlyphRoad();
    ~GlyphRoad();

    // A grey glyph (paper 255, ink 0) placed on a paper page with a margin wide enough for the thresholds.
    static cv::Mat OnPage(const cv::Mat& greyGlyph, int paper = 255);
    static cv::Mat PageGlyph(const cv::Mat& greyPage);
    static cv::Mat DetectorGlyph(const cv::Mat& greyPage);
    // Candidates no wider than maxWidth over the glyph's column segments; the whole glyph (all segments)
    // first when it is not wider.
    struct Cuts {
        int segments = 0;
        std::vector<std::pair<int, int>> spans;  // first and last segment
        std::vector<cv::Mat> glyphs;
    };
    static Cuts CandidateGlyphs(const cv::Mat& greyPage, int maxWidth);

    // 512 feature values of an engine input glyph (ink bright); false when the glyph has no usable ink.
    bool Feature(const cv::Mat& glyph, float* out);

private:
    std::unique_ptr<ocr::CImageNormalizer> normalizer_;
    std::unique_ptr<ocr::CFeatureExtractor> extractor_;
};

}  // namespace ocrtpl
