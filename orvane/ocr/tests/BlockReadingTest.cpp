#include <gtest/gtest.h>

#include "page/BlockReading.h"

using ocr::BlockReading;

namespace {

BlockReading Reading(size_t candidates, size_t glyphs, double pathDistance) {
    BlockReading r;
    r.candidates = candidates;
    r.glyphs = glyphs;
    r.pathDistance = pathDistance;
    return r;
}

}  // namespace

TEST(BlockReading, AFaintReadingWinsOnlyWithStrokesRejoinedAndMatchesNoWorse) {
    // The first reading: 30 glyphs from 60 candidates, matched at a mean distance of 0.08.
    const BlockReading first = Reading(60, 30, 0.08);
    const struct {
        const char* name;
        BlockReading faint;
        bool better;
    } cases[] = {
        {"strokes rejoined, as many glyphs, matches a little worse", Reading(40, 30, 0.085), true},
        {"strokes rejoined, more glyphs", Reading(44, 32, 0.07), true},
        {"strokes rejoined, matches clearly worse", Reading(40, 30, 0.095), false},
        {"as many candidates per glyph", Reading(58, 29, 0.05), false},
        // A reading that lost glyphs (a hyphen or a full stop bridged into its neighbours) has fewer
        // candidates and crumbs, and fewer marks; it once won for that alone.
        {"a glyph lost, matches as good", Reading(36, 29, 0.08), false},
        {"a glyph lost, matches a little worse", Reading(36, 29, 0.085), false},
        {"fewer glyphs, clearly better matches", Reading(36, 28, 0.06), true},
        {"no glyphs", Reading(0, 0, 1.0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.faint.Better(first), c.better) << c.name;
    // Any glyphs beat none.
    EXPECT_TRUE(Reading(10, 5, 0.2).Better(Reading(0, 0, 1.0)));
}
