#pragma once
// One reading of a block (a line) by the page recogniser, with what tells a sound reading from one of
// broken strokes: the crumbs of strokes that fell apart lie in many narrow column segments, so such a
// reading offers many candidates per glyph and matches poorly. Plain value; any thread.
#include <algorithm>
#include <cstddef>
#include <string>

namespace ocr {

struct BlockReading {
    std::string text;  // GBK, spaces stripped
    size_t candidates = 0;
    size_t glyphs = 0;
    double pathScore = 0;       // the best path's mean score, as the lattice gives it
    double pathDistance = 1.0;  // the mean distance of the best path's candidates (a space counts 0.32)

    // A faint reading replaces the first when its candidates per glyph are below kRejoinedShare of the
    // first one's (strokes came back together) and its matches are no worse than kRejoinedMargin beyond;
    // with fewer glyphs than the first it must match better outright (a reading that lost glyphs, a hyphen
    // or a full stop bridged into its neighbours, otherwise looks as sound).
    static constexpr double kRejoinedShare = 0.9;
    static constexpr double kRejoinedMargin = 0.01;

    double CandidatesPerGlyph() const {
        return static_cast<double>(candidates) / static_cast<double>(std::max<size_t>(glyphs, 1));
    }
    // Whether this reading (from the faint stroke image) is better than first (from the first one): any
    // glyphs beat none; otherwise as above.
    bool Better(const BlockReading& first) const {
        if ((glyphs == 0) != (first.glyphs == 0)) return glyphs > 0;
        if (CandidatesPerGlyph() >= kRejoinedShare * first.CandidatesPerGlyph()) return false;
        if (glyphs < first.glyphs) return pathDistance < first.pathDistance;
        return pathDistance < first.pathDistance + kRejoinedMargin;
    }
};

}  // namespace ocr
