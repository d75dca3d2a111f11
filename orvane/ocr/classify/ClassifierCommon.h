#pragma once
// Steps shared by the two template classifiers.
#include <cstring>
#include <map>
#include <string>

#include "distance/CDistanceMeasurer.h"
#include "features/CFeatureExtractor.h"
#include "normalize/CImageNormalizer.h"
#include "matrix/OcrMatrix.h"

namespace ocr {

// Divides a type-5 vector by its L2 norm (unchanged when the norm is not above 1e-9). False unless v is
// type 5 with data.
bool NormalizeL2(OcrMatrix* v);

// True when some of the width x height bytes is nonzero.
bool ImageHasInk(const unsigned char* image, int width, int height);

// The glyph's feature: the bytes as a type-1 image, normalised, extracted (reserved 0), converted to
// doubles; with a transform, reshaped into one column and multiplied by it; with cosine, L2-normalised.
// A new type-5 record, or null when any step fails (a transform whose column count differs from the
// feature size included).
OcrMatrix* ComputeGlyphFeature(const unsigned char* image, int width, int height,
                               CImageNormalizer* normalizer, CFeatureExtractor* extractor,
                               const OcrMatrix* transform, bool cosine);

// Ordered candidates keyed by distance with unique keys, holding at most limit entries: an entry enters
// while fewer are held, or replaces the largest held when strictly smaller; an equal distance never
// enters (the earlier entry keeps its place); NaN distances are rejected.
template <typename Value>
class BoundedCandidates {
public:
    explicit BoundedCandidates(size_t limit) : limit_(limit) {}
    bool Offer(double distance, const Value& value) {
        if (distance != distance || limit_ == 0) return false;
        if (entries_.size() >= limit_ && !(distance < std::prev(entries_.end())->first)) return false;
        if (entries_.count(distance)) return false;
        if (entries_.size() < limit_) {
            entries_.emplace(distance, value);
            return true;
        }
        auto largest = std::prev(entries_.end());
        if (distance < largest->first) {
            entries_.erase(largest);
            entries_.emplace(distance, value);
            return true;
        }
        return false;
    }
    std::map<double, Value>& Entries() { return entries_; }

private:
    size_t limit_;
    std::map<double, Value> entries_;
};

inline const std::string& CandidateLabel(const std::string& label) {
    return label;
}
inline const std::string& CandidateLabel(const std::string* label) {
    return *label;
}

// Writes up to count entries, given as (distance, label or pointer to a label) in ascending order of
// distance (labels concatenated from the smallest distance up, then a zero byte; a zero byte at
// 2 x count; distances when not null). Labels must be two bytes each.
template <typename Entries>
void WriteCandidates(const Entries& entries, char* labels, int count, double* distances) {
    size_t pos = 0;
    int written = 0;
    for (const auto& [distance, entry] : entries) {
        if (written == count) break;
        const std::string& label = CandidateLabel(entry);
        std::memcpy(labels + pos, label.data(), label.size());
        pos += label.size();
        if (distances) distances[written] = distance;
        ++written;
    }
    labels[pos] = '\0';
    labels[2 * static_cast<size_t>(count)] = '\0';
}

}  // namespace ocr
