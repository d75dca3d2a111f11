#pragma once
// Small templates built in the tests from glyphs rendered with an installed font.
#include <string>

#include <opencv2/core.hpp>

#include "OcrTestSupport.h"

namespace ocrtest {

enum class GlyphRoad {
    Page,      // the page recogniser's road (thresholds, block, segments, mask)
    Detector,  // the orientation detector's road (inverted grey cut by the ink box)
};

// Writes a "NEW:RLDA_PLUS_MQDF" template ("LN", "GRA", "L2", a 128 x 512 transform) with one class per
// character of utf8Chars (labels in GBK), the class means taken from the glyphs rendered by renderer
// along road. Each class has one eigenvector; the divisor is a quarter of the smallest squared distance
// between two means, so a glyph drawn like its class lies near 0 and every other class beyond 0.32.
// Full-width Latin letters, digits and marks (U+FF01-FF5E) are drawn in their ASCII forms, as pages print
// them.
bool BuildRenderedTemplate(const std::string& path, const GlyphRenderer& renderer,
                           const std::string& utf8Chars, GlyphRoad road);

// A single rendered glyph on a white page with a margin, as the page recogniser would see it alone.
cv::Mat GlyphPage(const GlyphRenderer& renderer, char32_t codePoint);

}  // namespace ocrtest
