#pragma once
// Gradient feature ("GRA"), the extractor of the shipped template: Sobel gradients of the glyph (ink
// rescaled to mean 200), each split onto its two neighbouring direction axes of 8 and shared bilinearly
// between the two nearest zone centres of an 8 x 8 grid along each axis. Output type 4, 1 x 512 in the
// order zone row, zone column, direction; no further normalisation. (The bins are summed in double
// precision and rounded to float once.)
#include <vector>

#include "features/CFeatureExtractor.h"

namespace ocr {

class CGradientFeatureExtractorImp : public CFeatureExtractor {
public:
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;

private:
    int zoneRows_ = 8;
    int zoneCols_ = 8;
    int directions_ = 8;
    // Working memory of Extract, kept between calls to spare the allocations: the padded image, each
    // column's zones and weights, one row's Sobel sums, one row's and the zone rows' sums, the direction
    // axes.
    std::vector<int> plane_;
    std::vector<int> columnZones_;
    std::vector<double> columnWeights_;
    std::vector<int> rowGx_, rowGy_;
    std::vector<double> rowBins_, zoneBins_;
    std::vector<double> axisCos_, axisSin_;
};

}  // namespace ocr
