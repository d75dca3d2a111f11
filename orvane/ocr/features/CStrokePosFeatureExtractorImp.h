#pragma once
// Stroke-position feature ("StrokePos"): for every row scanned left to right and then right to left, and
// then every column scanned top to bottom and then bottom to top, the centres of the first and second
// stroke runs (StrokeRunCentre). Output type 4, 1 x (4 x rows + 4 x columns).
#include "features/CFeatureExtractor.h"

namespace ocr {

class CStrokePosFeatureExtractorImp : public CFeatureExtractor {
public:
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;
};

// Centre of run k (0-based) of a line of n values read at values[i * stride]: runs are maximal sequences
// of values >= 1; the centre is Σ i x vᵢ / Σ vᵢ over the run (i from the start of the line), or n - 1 when
// the line has no run k.
float StrokeRunCentre(const uint8_t* values, ptrdiff_t stride, int n, int k);

}  // namespace ocr
