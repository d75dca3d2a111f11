#pragma once
// Gabor even feature ("GBF", or "GBF:first:step:last"): the glyph's response to the real (even) Gabor
// kernel for the orientations 0, π/4, π/2, 3π/4 and each wavelength, pooled twice into 8 x 8 Gaussian
// zones (sigma 0.375 x zone height): positive values, then absolute values of the negative ones. Blocks
// in the order orientation, wavelength, sign. Output type 4, 1 x 1536 (room for three wavelengths; with
// fewer, the last values stay 0). Extract returns null for a non-positive step or first wavelength, or
// more than three wavelengths.
#include <string>

#include "features/CFeatureExtractor.h"

namespace ocr {

class CGaborBFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CGaborBFeatureExtractorImp(const std::string& tag);
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;

private:
    int zoneRows_ = 8;
    int zoneCols_ = 8;
    int firstWavelength_ = 4;
    int lastWavelength_ = 8;
    int wavelengthStep_ = 2;
};

}  // namespace ocr
