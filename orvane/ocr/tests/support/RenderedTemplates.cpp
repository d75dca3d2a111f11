/*
 * Builds MQDF templates whose class means come from glyphs rendered from a font. Each character is
 * rendered and sent down one of two paths: the page path (padded by GlyphPage, then PipelineGlyph)
 * or the detector path. The resulting glyph is turned into a feature and projected by one shared
 * random transform. The spread of every class is then set from the closest pair of means, and the
 * template is written to path.
 */
#include "RenderedTemplates.h"

#include <random>

#include "TemplateWriter.h"
#include "TextCodec.h"

namespace ocrtest {

cv::Mat GlyphPage(const GlyphRenderer& renderer, char32_t codePoint) {
    const cv::Mat glyph = renderer.Glyph(codePoint);
    if (glyph.empty()) return {};
    // A 40-pixel white margin on every side surrounds the ink with paper before the page path.
    cv::Mat page(glyph.rows + 80, glyph.cols + 80, CV_8U, cv::Scalar(255));
    glyph.copyTo(page(cv::Rect(40, 40, glyph.cols, glyph.rows)));
    return page;
}

bool BuildRenderedTemplate(const std::string& path, const GlyphRenderer& renderer,
                           const std::string& utf8Chars, GlyphRoad road) {
    const std::u32string chars = platform::Utf8ToUtf32(utf8Chars);
    MqdfTemplate t;
    t.transform = cv::Mat(128, 512, CV_64F);
    // The fixed seed makes the transform and the eigenvectors the same on every run; both draw in
    // turn from this one generator.
    std::mt19937 rng(5);
    std::normal_distribution<double> normal(0, 1.0 / std::sqrt(128.0));
    for (int i = 0; i < t.transform.rows * t.transform.cols; ++i) t.transform.at<double>(i) = normal(rng);
    std::vector<cv::Mat> means;
    for (char32_t label : chars) {
        // Full-width Latin letters, digits and marks are printed in their ASCII forms.
        const char32_t cp = label >= 0xFF01 && label <= 0xFF5E ? label - 0xFF01 + 0x21 : label;
        const cv::Mat glyph = road == GlyphRoad::Page ? PipelineGlyph(GlyphPage(renderer, cp))
                                                      : DetectorGlyph(renderer.Glyph(cp));
        if (glyph.empty()) return false;
        const cv::Mat feature = GlyphFeature(glyph);
        if (feature.empty()) return false;
        means.push_back(t.transform * feature);
    }
    // smallest is the least squared distance over all pairs of means. It stays -1 with fewer than
    // two characters and is 0 when two glyphs project alike; both cases fail the build.
    double smallest = -1;
    for (size_t i = 0; i < means.size(); ++i)
        for (size_t j = i + 1; j < means.size(); ++j) {
            const double d = cv::norm(means[i], means[j], cv::NORM_L2SQR);
            if (smallest < 0 || d < smallest) smallest = d;
        }
    if (smallest <= 0) return false;
    std::normal_distribution<double> unit(0, 1);
    for (size_t i = 0; i < chars.size(); ++i) {
        MqdfClass c;
        // The label is the original character, not its ASCII print form, and must encode to two
        // GBK bytes, so a plain ASCII character, which encodes to one, fails the build.
        c.label = platform::Utf8ToGbk(platform::Utf32ToUtf8(std::u32string(1, chars[i])));
        if (c.label.size() != 2) return false;
        c.mean = means[i];
        cv::Mat phi(1, 128, CV_64F);
        for (int k = 0; k < 128; ++k) phi.at<double>(k) = unit(rng);
        // A random direction scaled to unit length serves as the class's single eigenvector.
        c.eigenvectors = phi / cv::norm(phi);
        c.weights = (cv::Mat_<double>(1, 1) << -0.5);  // the leading eigenvalue is twice the minor one
        // A quarter of the closest squared distance between means, e.g. smallest 8 gives divisor
        // 2.
        c.divisor = smallest / 4;
        c.addend = 0;
        t.classes.push_back(c);
    }
    return WriteMqdfTemplate(path, t);
}

}  // namespace ocrtest
