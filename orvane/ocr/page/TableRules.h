#pragma once
// The ruled lines of a page: the rules of a table, a frame, underlines, a page's edge against the desk.
// They are no text, yet in the stroke image a table's vertical rules come out like "Ｉ" or "【" and its
// horizontal ones join the cells of a row into one; they are taken out before the page's lines and blocks
// are found, and the cells are then read row by row like any other line.
//
// Stateless; any thread. May throw OpenCV's exceptions and std::bad_alloc.
#include <opencv2/core.hpp>

#include "page/PageLayout.h"

namespace ocr {

class TableRules {
public:
    // The rule pixels of an ink image (ink 255) whose text is glyphHeight pixels high, as a mask of its
    // size (255 on the rules, grown by a pixel on every side for their blurred rims; empty when the page
    // has none):
    // - a horizontal stroke at least six glyph heights long (a Chinese dash is two);
    // - a vertical stroke at least six glyph heights long;
    // - a vertical stroke taller than 1.2 glyph heights (no glyph or bracket is) that meets a horizontal
    //   rule: the rules between a table's cells.
    // A stroke is followed over a step of one pixel to the side, so the rules of a page turned a little
    // are found whole. With the ink's components, a long stroke of a component drawn with a glyph's
    // strokes for its size (InkComponents::GlyphStrokes: a headline's glyph, ten times the body size, has
    // strokes up to nine glyph heights long) is no rule; a rule is thin for its length.
    static cv::Mat Find(const cv::Mat& ink, int glyphHeight, const InkComponents* components = nullptr);
};

}  // namespace ocr
