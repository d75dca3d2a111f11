/*
 * Produces glyph images along the recogniser's own routines and turns them into classifier
 * features. The static methods keep no state: OnPage pads a glyph with paper, PageGlyph and
 * CandidateGlyphs run the page recogniser's bilevel and column-segment steps, and DetectorGlyph
 * repeats the orientation detector's threshold. Feature is the only method that uses the
 * normaliser and extractor created in the constructor.
 */
#include "GlyphRoad.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "page/CDocOCR.h"
#include "classify/ClassifierCommon.h"
#include "classify/OcrFactories.h"
#include "classify/TemplateReader.h"

namespace ocrtpl {

GlyphRoad::GlyphRoad()
    : normalizer_(ocr::CreateImageNormalizer("LN")), extractor_(ocr::CreateFeatureExtractor("GRA")) {}

GlyphRoad::~GlyphRoad() = default;

cv::Mat GlyphRoad::OnPage(const cv::Mat& greyGlyph, int paper) {
    // The margin is a third of the longer side, but never less than 16 pixels; a 90-pixel glyph
    // gets 30.
    const int margin = std::max(16, std::max(greyGlyph.rows, greyGlyph.cols) / 3);
    cv::Mat page(greyGlyph.rows + 2 * margin, greyGlyph.cols + 2 * margin, CV_8U, cv::Scalar(paper));
    greyGlyph.copyTo(page(cv::Rect(margin, margin, greyGlyph.cols, greyGlyph.rows)));
    return page;
}

cv::Mat GlyphRoad::PageGlyph(const cv::Mat& greyPage) {
    return ocr::CDocOCR::SingleGlyphCut(greyPage);
}

GlyphRoad::Cuts GlyphRoad::CandidateGlyphs(const cv::Mat& greyPage, int maxWidth) {
    cv::Mat b1, b2;
    Cuts cuts;
    if (!ocr::CDocOCR::PageBilevels(greyPage, 25, &b1, &b2)) return cuts;
    // The second bilevel image and the grey page are both inverted, so that ink is nonzero for
    // segmentation and bright in the masked cut.
    const cv::Mat b = 255 - b2, g = 255 - greyPage;
    const auto segments = ocr::CDocOCR::SegmentColumns(b, maxWidth);
    cuts.segments = static_cast<int>(segments.size());
    // add returns false only when a span is wider than maxWidth. That ends the inner loop, because
    // a larger j only widens the span. An empty box returns true, so wider spans are still tried.
    auto add = [&](size_t i, size_t j) {
        const int start = segments[i].first, end = segments[j].second;
        if (end - start + 1 > maxWidth) return false;
        const cv::Rect box = ocr::CDocOCR::CandidateBox(b, start, end);
        if (box.empty()) return true;
        cuts.spans.emplace_back(static_cast<int>(i), static_cast<int>(j));
        cuts.glyphs.push_back(ocr::CDocOCR::MaskGlyph(b(box), g(box)));
        return true;
    };
    if (segments.empty()) return cuts;
    // The whole glyph goes first so that it sits at spans[0], and the loop skips it to avoid a
    // duplicate. With 3 segments the order is (0,2), (0,0), (0,1), (1,1), (1,2), (2,2).
    add(0, segments.size() - 1);
    for (size_t i = 0; i < segments.size(); ++i)
        for (size_t j = i; j < segments.size(); ++j) {
            if (i == 0 && j + 1 == segments.size()) continue;
            if (!add(i, j)) break;
        }
    return cuts;
}

cv::Mat GlyphRoad::DetectorGlyph(const cv::Mat& greyPage) {
    cv::Mat mask;
    // Uses a Gaussian block of 31 and a constant of 18. The inversion on the next line makes ink
    // 255 in the mask.
    cv::adaptiveThreshold(greyPage, mask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 18);
    mask = 255 - mask;
    std::vector<cv::Point> points;
    cv::findNonZero(mask, points);
    if (points.empty()) return {};
    const cv::Mat inverted = 255 - greyPage;
    // The ink's box is cut from the inverted grey page without masking, so background inside the
    // box is kept.
    return inverted(cv::boundingRect(points)).clone();
}

bool GlyphRoad::Feature(const cv::Mat& glyph, float* out) {
    if (glyph.empty() || glyph.type() != CV_8UC1 || !normalizer_ || !extractor_) return false;
    // The engine receives a bare data pointer plus cols and rows, so a non-contiguous view (such
    // as a crop) is cloned first.
    const cv::Mat contiguous = glyph.isContinuous() ? glyph : glyph.clone();
    ocr::OcrMatrixPtr f(ocr::ComputeGlyphFeature(contiguous.data, contiguous.cols, contiguous.rows,
                                                 normalizer_.get(), extractor_.get(), nullptr, false));
    // Rejects a result that does not hold 512 elements or is not of type 5, whose data is read as
    // doubles below.
    if (!f || ocr::OcrElementCount(f.get()) != kFeatureSize || f->type != 5) return false;
    const double* v = static_cast<const double*>(f->data);
    for (int i = 0; i < kFeatureSize; ++i) out[i] = static_cast<float>(v[i]);
    return true;
}

}  // namespace ocrtpl
