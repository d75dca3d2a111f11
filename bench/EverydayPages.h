#pragma once
// Everyday documents for the recognition benchmark: pages that mix Chinese prose with dates (some in hanzi
// numerals: 二〇〇二年十月五日), times, amounts, phone numbers, codes, e-mail and web addresses, names and
// addresses (with level-2 hanzi among them) and numbered items, some with a ruled table (one kind with a
// shaded header row), one kind under a headline four times the body size, one under a headline six to ten
// times it, one with lines marked by a highlighter. Every value is drawn from a generator, so no two pages
// share their text.
#include <random>
#include <string>

#include "FontFace.h"
#include "PageSynthesis.h"

namespace everyday {

// The face a page is set in and the one that draws what it lacks (Latin letters, digits and ASCII marks
// for a face that holds only hanzi); latin may be null.
struct PageFonts {
    const ocrtpl::FontFace* main = nullptr;
    const ocrtpl::FontFace* latin = nullptr;
};

enum class PageKind {
    Headline,       // a headline four times the body size, then fields, items and prose
    Table,          // a ruled table among the lines
    ShadedTable,    // a ruled table whose header row is shaded
    Plain,          // fields, items and prose only
    LargeHeadline,  // a headline six to ten times the body size
    Marked,         // plain, with highlighter bands over a few lines (1-2 glyph heights, 60-90% of the paper)
};

const char* KindName(PageKind kind);

// A white width x height page of the kind at pixels per em for the body text (margins of two body sizes,
// line pitch 1.6). prose: Chinese text that sentences and items are cut from. The page's text (reading
// order: line by line, a table row by row and cell by cell) holds only characters the recogniser's
// template knows, in the form printed (ASCII for Latin letters, digits and the marks , . - : / ( ) % + @).
ocrtpl::RenderedPage RenderEverydayPage(const PageFonts& fonts, PageKind kind, int width, int height,
                                        int pixels, const std::u32string& prose, std::mt19937& rng);

// Code points after compatibility normalisation (NFKC): full-width forms become ASCII, "…" three full
// stops, the ideographic space a space; whitespace removed. What the benchmark compares.
std::u32string Nfkc(const std::u32string& text);

}  // namespace everyday
