#pragma once
// The glyph as the recogniser's own code hands it to the classifier, and its feature. Training samples go
// through exactly these steps, so training and recognition see the same glyphs:
// - PageGlyph: the page recogniser's road for a page holding one glyph (stroke enhancement, adaptive
//   threshold 11 / 25, column segments, the candidate spanning all segments, the masked grey cut);
// - DetectorGlyph: the orientation detector's road (adaptive threshold 31 / 18, the ink's box cut from the
//   inverted grey image, unmasked);
// - Feature: the "LN" normaliser and the "GRA" extractor, as the classifier runs them.
// One GlyphRoad per thread (the normaliser and extractor objects are not shared).
#include <memory>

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

    // 512 feature values of an engine input glyph (ink bright); false when the glyph has no usable ink.
    bool Feature(const cv::Mat& glyph, float* out);

private:
    std::unique_ptr<ocr::CImageNormalizer> normalizer_;
    std::unique_ptr<ocr::CFeatureExtractor> extractor_;
};

}  // namespace ocrtpl
