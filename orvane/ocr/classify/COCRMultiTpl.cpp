/*
 * Reads a template file into a list of templates and recognises a glyph by asking every template
 * and merging their answers. Load adds a template at each "NEW" record, and later label and "TRS"
 * records attach to the last template added. Each template has its own normaliser, extractor,
 * measurer, optional transform and labelled prototypes. Recognize runs SearchTemplate once per
 * template into scratch buffers, then folds each answer into one BoundedCandidates keyed by
 * distance. Release, also run by the destructor, frees every template.
 */
#include "classify/COCRMultiTpl.h"

#include <cstdio>
#include <cstring>

#include "classify/ClassifierCommon.h"
#include "classify/OcrFactories.h"
#include "classify/TemplateReader.h"

namespace ocr {

namespace {

// Longest text record accepted, in elements; a longer text fails the whole load.
constexpr int64_t kTextBuffer = 99;

}  // namespace

COCRMultiTpl::~COCRMultiTpl() {
    Release();
}

void COCRMultiTpl::FreeTemplate(Template& t) {
    // The vectors are cleared after their matrices are freed, so no freed pointer remains in them.
    for (OcrMatrix*& p : t.prototypes) FreeOcrMatrix(&p);
    t.prototypes.clear();
    t.labels.clear();
    FreeOcrMatrix(&t.transform);
    delete t.normalizer;
    delete t.extractor;
    delete t.measurer;
    // Nulling the stage pointers makes a second FreeTemplate on the same template delete nothing
    // twice.
    t.normalizer = nullptr;
    t.extractor = nullptr;
    t.measurer = nullptr;
}

void COCRMultiTpl::Release() {
    for (Template& t : templates_) FreeTemplate(t);
    // Load does not call Release, so a second Load appends to the templates already held.
    templates_.clear();
}

bool COCRMultiTpl::Load(const char* templatePath) {
    std::unique_ptr<CFileOperator> op = OpenTemplateFile(templatePath);
    if (!op) return false;
    bool ok = true;
    try {
        for (;;) {
            OcrMatrixPtr record(op->ReadRecord());
            // A missing or non-text record ends the loop with ok still true, so the templates read
            // so far stand.
            if (!record || !IsTextRecord(record.get())) break;
            // For example, a 100-element text sets ok to false.
            if (OcrElementCount(record.get()) > kTextBuffer) {
                ok = false;
                break;
            }
            const std::string text = RecordText(record.get());
            if (text.size() == 2) {
                OcrMatrixPtr prototype(op->ReadRecord());
                if (!prototype) break;
                // Before the first "NEW", the pair is read and then dropped: the prototype is
                // freed when OcrMatrixPtr goes out of scope.
                if (templates_.empty()) continue;
                Template& t = templates_.back();
                // Both vectors are given room before either push, growing to 2n+16 (0 to 16, 16 to
                // 48). The prototype push_back then needs no reallocation, and a bad_alloc from
                // reserve leaves the prototype still owned by OcrMatrixPtr.
                if (t.labels.size() == t.labels.capacity()) t.labels.reserve(2 * t.labels.size() + 16);
                if (t.prototypes.size() == t.prototypes.capacity())
                    t.prototypes.reserve(2 * t.prototypes.size() + 16);
                // labels[i] and prototypes[i] stay paired by index, which SearchTemplate relies
                // on.
                t.labels.push_back(text);
                t.prototypes.push_back(prototype.release());
            } else if (EqualsNoCase(text, "TRS")) {
                OcrMatrixPtr transform(op->ReadRecord());
                if (!transform) break;
                if (templates_.empty()) continue;
                // A second "TRS" in the same template replaces the earlier transform, which is
                // freed first.
                FreeOcrMatrix(&templates_.back().transform);
                templates_.back().transform = transform.release();
            } else if (EqualsNoCase(text, "NEW")) {
                // The template stays in the list even when its tags build no stages;
                // SearchTemplate then returns false for it.
                templates_.emplace_back();
                Template& t = templates_.back();
                bool ended = false;
                for (int i = 0; i < 3; ++i) {
                    OcrMatrixPtr tagRecord(op->ReadRecord());
                    if (!tagRecord) {
                        ended = true;
                        break;
                    }
                    if (OcrElementCount(tagRecord.get()) > kTextBuffer) {
                        ok = false;
                        break;
                    }
                    const std::string tag = RecordText(tagRecord.get());
                    // A tag that matches no factory rule leaves that stage null.
                    if (i == 0) t.normalizer = CreateImageNormalizer(tag);
                    if (i == 1) t.extractor = CreateFeatureExtractor(tag);
                    if (i == 2) {
                        t.measurer = CreateDistanceMeasurer(tag);
                        // The cosine flag makes ComputeGlyphFeature L2-normalise the feature.
                        t.cosine = EqualsNoCase(tag, "Cos");
                    }
                }
                // End of file inside the three tags stops loading with ok still true; an overlong
                // tag makes it false.
                if (ended || !ok) break;
            }
        }
    } catch (const std::bad_alloc&) {
        std::fputs("Can't allocate enough memory\n", stdout);
        ok = false;
    }
    // Reached on every path once the file is open, including after bad_alloc.
    op->Close();
    return ok;
}

bool COCRMultiTpl::SearchTemplate(const Template& t, const unsigned char* image, int width, int height,
                                  char* labels, int count, double* distances) {
    // A count below 1 is raised to 1, so the single-best path is used.
    if (count < 1) count = 1;
    if (!t.normalizer || !t.extractor || !t.measurer || t.prototypes.empty()) return false;
    OcrMatrixPtr feature(
        ComputeGlyphFeature(image, width, height, t.normalizer, t.extractor, t.transform, t.cosine));
    if (!feature) return false;
    if (count == 1) {
        int best = -1;
        double bestDistance = 0;
        for (size_t i = 0; i < t.prototypes.size(); ++i) {
            double d = 0;
            // One failed measure, such as a prototype whose shape differs from the feature, makes
            // the whole template give no answer.
            if (t.measurer->Measure(t.prototypes[i], feature.get(), &d) != 0) return false;
            if (d != d) continue;
            // The strict comparison keeps the earliest of equal distances: for distances 3, 1, 1
            // the answer is index 1.
            if (best < 0 || d < bestDistance) {
                best = static_cast<int>(i);
                bestDistance = d;
            }
        }
        if (best < 0) return false;
        std::memcpy(labels, t.labels[best].data(), 2);
        labels[2] = '\0';
        if (distances) distances[0] = bestDistance;
        return true;
    }
    // Example with count 3 and distances 5, 2, 2, 7, 1: the entries become 1, 2 and 5. The second
    // 2 is refused as a duplicate key, so the first label at 2 is kept.
    BoundedCandidates<std::string> candidates(static_cast<size_t>(count));
    for (size_t i = 0; i < t.prototypes.size(); ++i) {
        double d = 0;
        if (t.measurer->Measure(t.prototypes[i], feature.get(), &d) != 0) return false;
        candidates.Offer(d, t.labels[i]);
    }
    // Empty when every distance was NaN.
    if (candidates.Entries().empty()) return false;
    WriteCandidates(candidates.Entries(), labels, count, distances);
    return true;
}

bool COCRMultiTpl::Recognize(const unsigned char* image, int width, int height, char* labels, int count,
                             double* distances) {
    // Requires an output buffer, a count of at least 1, and at least one nonzero pixel.
    if (!labels || count < 1 || !ImageHasInk(image, width, height)) return false;
    try {
        std::vector<char> scratchLabels(2 * static_cast<size_t>(count) + 1);
        std::vector<double> scratchDistances(static_cast<size_t>(count));
        BoundedCandidates<std::string> merged(static_cast<size_t>(count));
        // If no template answers, false is returned with labels left as an empty text.
        labels[0] = '\0';
        bool answered = false;
        for (const Template& t : templates_) {
            // Zeroing before each template makes a shorter answer list end in a zero byte, which
            // the answer count below relies on.
            std::fill(scratchLabels.begin(), scratchLabels.end(), '\0');
            if (!SearchTemplate(t, image, width, height, scratchLabels.data(), count,
                                scratchDistances.data()))
                continue;
            answered = true;
            int answers = 0;
            while (answers < count && scratchLabels[2 * answers] != '\0') ++answers;
            auto& entries = merged.Entries();
            for (int h = 0; h < answers; ++h) {
                const std::string label(&scratchLabels[2 * h], 2);
                // Searches the merged entries from the largest distance down for the same label.
                // When found, the new answer keeps the smaller of the two distances and the old
                // entry is removed, so each label appears once. std::next(it).base() is the
                // forward iterator to that entry.
                for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                    if (it->second != label) continue;
                    scratchDistances[h] = std::min(scratchDistances[h], it->first);
                    entries.erase(std::next(it).base());
                    break;
                }
            }
            // Offered only after every removal, e.g. merged {0.2 "Ab", 0.5 "Cd"} plus "Cd" at 0.3
            // becomes {0.2 "Ab", 0.3 "Cd"}.
            for (int h = 0; h < answers; ++h)
                merged.Offer(scratchDistances[h], std::string(&scratchLabels[2 * h], 2));
        }
        if (!answered) return false;
        WriteCandidates(merged.Entries(), labels, count, distances);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace ocr
