#pragma once
// Training and validation samples: every class's glyphs rendered from a list of fonts at varied sizes
// and stroke widths, degraded (blur, noise, JPEG 70, small scaling, contrast, shading), and taken through
// the recogniser's own road (GlyphRoad). Deterministic for a seed whatever the number of threads.
#include <cstdint>
#include <string>
#include <vector>

#include "TemplateCharacters.h"

namespace ocrtpl {

struct SampleOptions {
    std::vector<std::string> fonts;  // FontFace names: "path" or "path#Family"
    int variantsPerFont = 8;         // samples per class and font; variant 0 is clean
    int minPixels = 22;              // glyph sizes, pixels per em
    int maxPixels = 56;
    double detectorShare = 0.15;  // share of samples cut as the orientation detector cuts them
    uint32_t seed = 1;
    int threads = 0;  // 0: all cores
};

// Features of all samples, grouped by class (classes in the order given).
struct SampleSet {
    std::vector<std::vector<float>> perClass;  // per class: n x 512 values, row by row
    size_t Count(size_t c) const { return perClass[c].size() / 512; }
    size_t Total() const;
};

// False when a font cannot be opened. Classes a font has no glyph for get no samples from it.
bool GenerateSamples(const std::vector<TemplateCharacter>& classes, const SampleOptions& options,
                     SampleSet* out, std::string* error);

// One glyph rendering as the page recogniser cuts it: its column segments and every candidate span the
// segmentation offers (span 0 is the whole glyph, the others its halves and smaller pieces), with the
// candidates' features.
struct CutGlyph {
    int cls = 0;
    int segments = 0;
    std::vector<std::pair<int, int>> spans;  // first and last segment
    std::vector<float> features;             // spans.size() x 512
};

// The cut glyphs of every class: per font a clean and a degraded rendering at a random size, the widest
// candidate 1.2 typical glyph heights as on a page. Renderings with a single segment are left out.
bool GenerateCutGlyphs(const std::vector<TemplateCharacter>& classes, const SampleOptions& options,
                       std::vector<CutGlyph>* out, std::string* error);

int ThreadCount(int requested);

}  // namespace ocrtpl
