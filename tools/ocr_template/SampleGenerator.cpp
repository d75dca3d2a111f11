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
    for (size_t c = 0; c < perClass.size(); ++c) n += Count(c);
    return n;
}

int ThreadCount(int requested) {
    if (requested > 0) return requested;
    const unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 4;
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
                    const char32_t form = ch.forms[static_cast<size_t>(v) % ch.forms.size()];
                    const int pixels = options.minPixels +
                                       static_cast<int>(u(rng) * (options.maxPixels - options.minPixels + 1));
                    const double embolden = v == 0 ? 0.0 : (u(rng) - 0.4) * 0.06 * pixels;
                    const cv::Mat glyph = faces[f]->Glyph(form, pixels, embolden);
                    if (glyph.empty()) continue;
                    cv::Mat page = GlyphRoad::OnPage(glyph);
                    const bool detector = v > 0 && u(rng) < options.detectorShare;
                    if (v > 0) page = Degrade(page, RandomDegradation(rng), rng);
                    const cv::Mat engineGlyph =
                        detector ? GlyphRoad::DetectorGlyph(page) : GlyphRoad::PageGlyph(page);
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
