/*
 * Generates glyph features for training and for the cut-glyph check, spreading classes over
 * threads. Workers take class indices from an atomic counter, each builds its own font faces and
 * GlyphRoad, and each writes only to its class's slot, so no lock is needed. Every rendering's
 * generator is seeded from the seed, class, font and variant, so the result does not depend on the
 * thread count or on which thread takes a class.
 */
#include "SampleGenerator.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include "Degradation.h"
#include "FontFace.h"
#include "GlyphRoad.h"

namespace ocrtpl {

size_t SampleSet::Total() const {
    size_t n = 0;
    // Count is size / 512, so a partial trailing row would not be counted.
    for (size_t c = 0; c < perClass.size(); ++c) n += Count(c);
    return n;
}

int ThreadCount(int requested) {
    // Zero or negative means all cores; 4 is used when the core count is unknown (reported as 0).
    if (requested > 0) return requested;
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 4;
}

namespace {

// Fonts are opened here only to report a bad name before any thread starts; workers open their own
// copies.
bool FontsOpen(const SampleOptions& options, std::string* error) {
    for (const std::string& fontName : options.fonts) {
        FontFace probe(fontName);
        if (!probe.Ok()) {
            if (error) *error = "cannot open font " + fontName;
            return false;
        }
    }
    return true;
}

// Runs work(class index, faces, road) for every class on the option's threads.
template <typename Work>
void ForEachClass(size_t classes, const SampleOptions& options, Work work) {
    std::atomic<size_t> next{0};
    auto run = [&]() {
        std::vector<std::unique_ptr<FontFace>> faces;
        for (const std::string& fontName : options.fonts)
            faces.push_back(std::make_unique<FontFace>(fontName));
        GlyphRoad road;
        // next++ is an atomic fetch-and-increment, so each class index goes to exactly one thread,
        // and a thread stops once the counter passes the class count.
        for (size_t c = next++; c < classes; c = next++) work(c, faces, road);
    };
    std::vector<std::thread> pool;
    const int n = ThreadCount(options.threads);
    for (int i = 0; i < n; ++i) pool.emplace_back(run);
    for (std::thread& t : pool) t.join();
}

}  // namespace

bool GenerateCutGlyphs(const std::vector<TemplateCharacter>& classes, const SampleOptions& options,
                       std::vector<CutGlyph>* out, std::string* error) {
    if (!FontsOpen(options, error)) return false;
    // Per-class buffers keep the output in class order rather than in the order threads finish.
    std::vector<std::vector<CutGlyph>> perClass(classes.size());
    ForEachClass(classes.size(), options, [&](size_t c, const auto& faces, GlyphRoad& road) {
        float feature[kFeatureSize];
        for (size_t f = 0; f < faces.size(); ++f) {
            for (int v = 0; v < 2; ++v) {
                // The trailing 7 makes this seed sequence differ from GenerateSamples' for the
                // same class, font and variant.
                std::seed_seq seq{options.seed, static_cast<uint32_t>(c), static_cast<uint32_t>(f),
                                  static_cast<uint32_t>(v), 7u};
                std::mt19937 rng(seq);
                std::uniform_real_distribution<double> u(0, 1);
                // Size uniform over minPixels…maxPixels inclusive: with 22 and 56, u·35 truncates
                // to 0…34, giving 22…56.
                const int pixels = options.minPixels +
                                   static_cast<int>(u(rng) * (options.maxPixels - options.minPixels + 1));
                const cv::Mat glyph = faces[f]->Glyph(classes[c].forms[0], pixels);
                if (glyph.empty()) continue;
                cv::Mat page = GlyphRoad::OnPage(glyph);
                if (v > 0) page = Degrade(page, RandomDegradation(rng), rng);
                // A line's glyph-height estimate is about 0.9 em (its tall glyphs).
                const GlyphRoad::Cuts cuts = GlyphRoad::CandidateGlyphs(page, static_cast<int>(1.2 * 0.9 * pixels));
                // Only renderings cut into at least two segments whose first candidate spans all
                // of them are kept.
                if (cuts.segments < 2 || cuts.spans.empty() || cuts.spans[0].first != 0 ||
                    cuts.spans[0].second != cuts.segments - 1)
                    continue;
                CutGlyph cut;
                cut.cls = static_cast<int>(c);
                cut.segments = cuts.segments;
                for (size_t i = 0; i < cuts.spans.size(); ++i) {
                    // If span 0 has no feature the loop stops with no spans and the glyph is
                    // dropped below; other failed pieces are skipped so spans and features stay
                    // parallel.
                    if (!road.Feature(cuts.glyphs[i], feature)) {
                        if (i == 0) break;
                        continue;
                    }
                    cut.spans.push_back(cuts.spans[i]);
                    cut.features.insert(cut.features.end(), feature, feature + kFeatureSize);
                }
                if (!cut.spans.empty() && cut.spans[0] == cuts.spans[0]) perClass[c].push_back(std::move(cut));
            }
        }
    });
    // Concatenates per-class lists in class order.
    out->clear();
    for (auto& list : perClass)
        for (CutGlyph& g : list) out->push_back(std::move(g));
    return true;
}

bool GenerateSamples(const std::vector<TemplateCharacter>& classes, const SampleOptions& options,
                     SampleSet* out, std::string* error) {
    for (const std::string& fontName : options.fonts) {
        FontFace probe(fontName);
        if (!probe.Ok()) {
            if (error) *error = "cannot open font " + fontName;
            return false;
        }
    }
    // Sized before the threads start, so each thread only writes the vector of a class it holds.
    out->perClass.assign(classes.size(), {});
    std::atomic<size_t> next{0};
    auto work = [&]() {
        std::vector<std::unique_ptr<FontFace>> faces;
        for (const std::string& fontName : options.fonts)
            faces.push_back(std::make_unique<FontFace>(fontName));
        GlyphRoad road;
        float feature[kFeatureSize];
        for (size_t c = next++; c < classes.size(); c = next++) {
            const TemplateCharacter& ch = classes[c];
            std::vector<float>& dst = out->perClass[c];
            for (size_t f = 0; f < faces.size(); ++f) {
                for (int v = 0; v < options.variantsPerFont; ++v) {
                    std::seed_seq seq{options.seed, static_cast<uint32_t>(c), static_cast<uint32_t>(f),
                                      static_cast<uint32_t>(v)};
                    std::mt19937 rng(seq);
                    std::uniform_real_distribution<double> u(0, 1);
                    // Variants cycle through the forms, e.g. with two forms even variants use the
                    // label's glyph and odd ones the printed form.
                    const char32_t form = ch.forms[static_cast<size_t>(v) % ch.forms.size()];
                    const int pixels = options.minPixels +
                                       static_cast<int>(u(rng) * (options.maxPixels - options.minPixels + 1));
                    // Variant 0 is unemboldened; others get (u − 0.4)·0.06·pixels, at 40 px from
                    // −0.96 to just under 1.44.
                    const double embolden = v == 0 ? 0.0 : (u(rng) - 0.4) * 0.06 * pixels;
                    const cv::Mat glyph = faces[f]->Glyph(form, pixels, embolden);
                    if (glyph.empty()) continue;
                    cv::Mat page = GlyphRoad::OnPage(glyph);
                    // The draws run in a fixed order (size, emboldening, detector choice,
                    // degradation); variant 0 makes only the size draw. Reordering them changes
                    // every sample for a seed.
                    const bool detector = v > 0 && u(rng) < options.detectorShare;
                    if (v > 0) page = Degrade(page, RandomDegradation(rng), rng);
                    const cv::Mat engineGlyph =
                        detector ? GlyphRoad::DetectorGlyph(page) : GlyphRoad::PageGlyph(page);
                    // A glyph without a feature is dropped, so a class may get fewer than fonts ×
                    // variantsPerFont samples.
                    if (!road.Feature(engineGlyph, feature)) continue;
                    dst.insert(dst.end(), feature, feature + kFeatureSize);
                }
            }
        }
    };
    std::vector<std::thread> pool;
    const int n = ThreadCount(options.threads);
    for (int i = 0; i < n; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    return true;
}

}  // namespace ocrtpl
