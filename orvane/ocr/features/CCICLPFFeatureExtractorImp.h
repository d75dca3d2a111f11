#pragma once
// Contour-direction feature ("CCF"): the glyph is thinned (framed by one background pixel, Thin,
// RemoveSpurs, frame cut away); every skeleton pixel is marked in the plane of its longest ink line
// through the input image (axes horizontal, vertical, up-left to down-right, up-right to down-left; a
// line must be at least 3 long), and also in the plane of the next longest axis when that line is at least
// 3 long and exactly 1 shorter (axes of equal length: only the first in axis order counts). Output type 2,
// 4 x 64: the per-zone counts of the four planes (8 x 8 zones), axis 1 first.
#include "features/CFeatureExtractor.h"
#include "features/CImageProcessor.h"

namespace ocr {

class CCICLPFFeatureExtractorImp : public CFeatureExtractor {
public:
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;

private:
    int minimumLineLength_ = 3;
    int zoneRows_ = 8;
    int zoneCols_ = 8;
    CImageProcessor processor_;
};

}  // namespace ocr
