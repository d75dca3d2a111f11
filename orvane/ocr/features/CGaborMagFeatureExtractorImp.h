#pragma once
// Gabor magnitude feature ("GAB", or "GAB:first:step:last" for the wavelengths; default 4, 6, 8). For each
// of the orientations 0, π/4, π/2, 3π/4 and each wavelength, the magnitude of the glyph's response to the
// complex Gabor kernel (the sum of the real parts, not
// their mean, subtracted from every real element) is pooled into 8 x 8 Gaussian-weighted zones.
// Output type 4, 1 x (64 x 4 x wavelengths). Extract returns null when the wavelength step or the first
// wavelength is not positive, or the tag gives more than 32 wavelengths.
#include <string>

#include "features/CFeatureExtractor.h"

namespace ocr {

class CGaborMagFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CGaborMagFeatureExtractorImp(const std::string& tag);
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;

private:
    int zoneRows_ = 8;
    int zoneCols_ = 8;
    int firstWavelength_ = 4;
    int lastWavelength_ = 8;
    int wavelengthStep_ = 2;
};

}  // namespace ocr
