/*
 * Renders known text onto a synthetic page and scores a recognised reading against it.
 * RenderTextPage places glyphs through FontFace while recording the placed code points, both as
 * one text and line by line. ComparableText normalises both texts, and CharacterErrorRate then
 * takes their edit distance.
 */
#include "PageSynthesis.h"

#include <algorithm>
#include <vector>

namespace ocrtpl {

RenderedPage RenderTextPage(const FontFace& font, const std::u32string& text, int width, int height,
                            int pixelSize) {
    RenderedPage page;
    page.grey = cv::Mat(height, width, CV_8U, cv::Scalar(255));
    const int margin = 2 * pixelSize;
    // Integer line pitch of 1.6 em, e.g. pixelSize 30 gives 48; the division truncates.
    const int pitch = pixelSize * 8 / 5;
    int x = margin, baseline = margin + pixelSize;
    // A line entry is created only when a glyph is actually placed, so a wrap followed by a full
    // page leaves no empty line in page.lines.
    bool newLine = true;
    for (char32_t cp : text) {
        if (cp == U' ' || cp == U'\n' || cp == U'\t' || !font.HasGlyph(cp)) continue;
        const int advance = font.Advance(cp, pixelSize);
        if (x + advance > width - margin) {
            x = margin;
            baseline += pitch;
            newLine = true;
        }
        // Tested after any wrap, so a glyph stops the page when a third of an em below its new
        // baseline would enter the bottom margin.
        if (baseline + pixelSize / 3 > height - margin) break;
        x += font.Draw(page.grey, cp, pixelSize, x, baseline);
        page.text.push_back(cp);
        if (newLine) page.lines.emplace_back();
        newLine = false;
        page.lines.back().push_back(cp);
    }
    return page;
}

std::u32string ComparableText(const std::u32string& text) {
    std::u32string out;
    for (char32_t cp : text) {
        if (cp == U' ' || cp == U'\t' || cp == U'\r' || cp == U'\n' || cp == 0x3000) continue;
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + 0x21;
        out.push_back(cp);
    }
    return out;
}

double CharacterErrorRate(const std::u32string& recognised, const std::u32string& reference) {
    const std::u32string a = ComparableText(recognised), b = ComparableText(reference);
    // An empty reference cannot be divided by, so only an empty reading scores 0 and any other
    // scores 1.
    if (b.empty()) return a.empty() ? 0.0 : 1.0;
    // Two-row Levenshtein table over b: row holds the previous prefix of a and is swapped with
    // next, so row ends as the last one. Example: "ab" against "abc" leaves 1, giving 1/3.
    std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        row.swap(next);
    }
    return static_cast<double>(row[b.size()]) / static_cast<double>(b.size());
}

}  // namespace ocrtpl
