#pragma once
// Histogram-spectrum feature ("HVH..."): the column and row histograms of the glyph (entries before the
// first one above 0.1 left 0), zero-padded to powers of two C' and R' and transformed by Fft. With the
// tag "HVH" or "HVH0" the output is type 4, 2 x (C' + R'): real parts in row 0 and imaginary parts in
// row 1, column spectrum first; with any other "HVH" tag it is 1 x (C' + R') magnitudes.
#include <string>

#include "features/CComplex.h"
#include "features/CFeatureExtractor.h"

namespace ocr {

class CHVHistogramsFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CHVHistogramsFeatureExtractorImp(const std::string& tag) : tag_(tag) {}
    OcrMatrix* Extract(const OcrMatrix* image, int reserved) override;

private:
    std::string tag_;
};

// In-place forward DFT Xₖ = Σ xⱼ e^(−2πijk/n), unscaled, by bit reversal and radix-2 butterflies.
// False (array untouched) unless n is a power of two >= 1.
bool Fft(CComplex<float>* array, int n);

}  // namespace ocr
