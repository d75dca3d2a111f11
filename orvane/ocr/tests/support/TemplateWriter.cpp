/*
 * Writes test templates through the engine's file operator as a series of strings and matrix
 * records, and makes the glyph images and features that such templates are built from.
 * WriteMqdfTemplate writes the header, then the tagged normalizer, feature and measure names, an
 * optional transform, and for each class its "+"-prefixed label and five records.
 * WriteMultiTemplate writes untagged blocks, each opened by "NEW". In both, the writes stop at the
 * first failure, but the file is still closed. PipelineGlyph and DetectorGlyph cut glyph images,
 * and GlyphFeature turns one into a column of the kind the class means hold.
 */
#include "TemplateWriter.h"

#include <opencv2/imgproc.hpp>

#include "matrix/CCmmFileOperatorImp.h"
#include "page/CDocOCR.h"
#include "classify/ClassifierCommon.h"
#include "classify/OcrFactories.h"
#include "OcrTestSupport.h"

namespace ocrtest {

namespace {

bool WriteMat(ocr::CFileOperator& op, const cv::Mat& m) {
    // An empty matrix still gets a record carrying its rows and cols, but no data pointer is set
    // on it.
    if (m.total() == 0) {
        ocr::OcrMatrix empty;
        empty.type = 5;
        empty.rows = m.rows;
        empty.cols = m.cols;
        return op.WriteRecord(&empty) == 0;
    }
    cv::Mat d;
    m.convertTo(d, CV_64F);
    // The record takes a raw pointer, so the values must be one contiguous run of doubles in d,
    // and d must outlive WriteRecord.
    d = d.clone();
    ocr::OcrMatrix record;
    record.type = 5;
    record.rows = d.rows;
    record.cols = d.cols;
    record.data = d.data;
    return op.WriteRecord(&record) == 0;
}

bool WriteScalar(ocr::CFileOperator& op, double v) {
    return WriteMat(op, cv::Mat(1, 1, CV_64F, cv::Scalar(v)));
}

}  // namespace

bool WriteMqdfTemplate(const std::string& path, const MqdfTemplate& t) {
    ocr::CCmmFileOperatorImp op;
    if (op.Open(path, true) != 0) return false;
    bool ok = op.WriteString(t.header.c_str()) == 0;
    ok = ok && op.WriteString("-N") == 0 && op.WriteString(t.normalizer.c_str()) == 0;
    ok = ok && op.WriteString("-F") == 0 && op.WriteString(t.feature.c_str()) == 0;
    ok = ok && op.WriteString("-S") == 0 && op.WriteString(t.measure.c_str()) == 0;
    // With an empty transform the "-TRS" tag is left out entirely, not written with an empty
    // matrix.
    if (!t.transform.empty()) ok = ok && op.WriteString("-TRS") == 0 && WriteMat(op, t.transform);
    for (const MqdfClass& c : t.classes) {
        ok = ok && op.WriteString(("+" + c.label).c_str()) == 0;
        ok = ok && WriteMat(op, c.mean) && WriteMat(op, c.eigenvectors) && WriteMat(op, c.weights);
        // The divisor and addend go out as 1 x 1 matrices, not as bare numbers.
        ok = ok && WriteScalar(op, c.divisor) && WriteScalar(op, c.addend);
    }
    op.Close();
    return ok;
}

bool WriteMultiTemplate(const std::string& path, const std::vector<MultiTemplate>& templates) {
    ocr::CCmmFileOperatorImp op;
    if (op.Open(path, true) != 0) return false;
    bool ok = true;
    for (const MultiTemplate& t : templates) {
        ok = ok && op.WriteString("NEW") == 0 && op.WriteString(t.normalizer.c_str()) == 0 &&
             op.WriteString(t.feature.c_str()) == 0 && op.WriteString(t.measure.c_str()) == 0;
        if (!t.transform.empty()) ok = ok && op.WriteString("TRS") == 0 && WriteMat(op, t.transform);
        for (const Prototype& p : t.prototypes)
            ok = ok && op.WriteString(p.label.c_str()) == 0 && WriteMat(op, p.feature);
    }
    op.Close();
    return ok;
}

cv::Mat PipelineGlyph(const cv::Mat& greyPage) {
    return ocr::CDocOCR::SingleGlyphCut(greyPage);
}

cv::Mat DetectorGlyph(const cv::Mat& greyGlyph) {
    // The glyph is inverted so that ink is bright, which is the form GlyphFeature expects.
    const cv::Mat inverted = 255 - greyGlyph;
    std::vector<cv::Point> pts;
    cv::findNonZero(inverted, pts);
    // A glyph that is entirely 255 has no ink after inversion, so the result is empty.
    if (pts.empty()) return {};
    return inverted(cv::boundingRect(pts)).clone();
}

cv::Mat GlyphFeature(const cv::Mat& glyph) {
    std::unique_ptr<ocr::CImageNormalizer> n(ocr::CreateImageNormalizer("LN"));
    std::unique_ptr<ocr::CFeatureExtractor> e(ocr::CreateFeatureExtractor("GRA"));
    // ComputeGlyphFeature receives only a pointer and the sizes, so the clone gives it rows with
    // no gaps.
    cv::Mat contiguous = glyph.clone();
    MatrixPtr f(ocr::ComputeGlyphFeature(contiguous.data, contiguous.cols, contiguous.rows, n.get(), e.get(),
                                         nullptr, false));
    if (!f) return {};
    // The column is cloned so that it owns its values once f releases the engine's matrix.
    return cv::Mat(static_cast<int>(ocr::OcrElementCount(f.get())), 1, CV_64F, f->data).clone();
}

}  // namespace ocrtest
