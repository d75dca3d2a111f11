#pragma once
// Peripheral feature ("PPF"): for depth 1 and then depth 2 (one output row each), the sides left (per
// row), bottom (per column, upwards), right (per row, leftwards) and top (per column, downwards); each
// side's PeripheralDistance values are summed per zone of rows / 8 rows or columns / 8 columns into 8
// values (lines past the eighth zone are not counted). Output type 2, 2 x 32.
#include "features/CFeatureExtractor.h"

namespace ocr {

class CPeripheralFeatureExtractorImp : public CFeatureExtractor {
public:
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;

private:
    int zoneRows_ = 8;
    int zoneCols_ = 8;
};

// Depth 1: background pixels from the line's start to its first ink pixel (n when none). Depth 2:
// background pixels after the first stroke up to the second stroke or the end (0 without a first stroke).
int PeripheralDistance(const uint8_t* values, ptrdiff_t stride, int n, int depth);

}  // namespace ocr
