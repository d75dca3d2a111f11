#pragma once
// Feature extractors turn a normalised glyph image (type 1, in practice 64 x 64, nonzero = ink) into the
// feature vector the classifiers compare. Extract returns a new record owned by the caller, or null when
// the image is missing, not a type-1 image with data, or (for the zoned features) smaller than 8 x 8.
// The reserved argument is not read. The base class is the "None" extractor: the feature is a copy of
// the image. Extractors keep no state between calls; one object serves one thread at a time.
#include "matrix/OcrMatrix.h"

namespace ocr {

class CFeatureExtractor {
public:
    virtual ~CFeatureExtractor() = default;
    virtual OcrMatrix* Extract(const OcrMatrix* image, int reserved);
};

// True for a type-1 record with data and at least minRows x minCols pixels.
bool IsUsableImage(const OcrMatrix* image, int minRows = 8, int minCols = 8);

// First index of zone i of n zones over length (i x length / n).
inline int ZoneStart(int i, int length, int zones) {
    return static_cast<int>(static_cast<int64_t>(i) * length / zones);
}

}  // namespace ocr
