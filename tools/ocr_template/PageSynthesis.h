#pragma once
// Pages of known text rendered from a font, and the character error rate of a reading of them; shared by
// the accuracy test and the benchmark.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "FontFace.h"

namespace ocrtpl {

struct RenderedPage {
    cv::Mat grey;                       // paper 255, ink 0
    std::u32string text;                // the code points placed, line by line, without separators
    std::vector<std::u32string> lines;  // the same code points, one text per line
};

// Lays text out in lines on a white width x height page at pixelSize (margins of two glyph sizes, line
// pitch 1.6 glyph sizes), wrapping before a glyph that would pass the right margin, until the text ends
// or the page is full. Code points the font lacks are dropped.
RenderedPage RenderTextPage(const FontFace& font, const std::u32string& text, int width, int height,
                            int pixelSize);

// Whitespace removed, full-width ASCII forms (U+FF01-FF5E) folded to ASCII.
std::u32string ComparableText(const std::u32string& text);

// Levenshtein distance over code points of the comparable texts, divided by the reference's length.
double CharacterErrorRate(const std::u32string& recognised, const std::u32string& reference);

}  // namespace ocrtpl
