#pragma once
// Bi-moment normaliser ("BI"): the frame spans two one-sided standard deviations of the ink profile on
// each side of the centroid, is made square (the shorter side widened, centred), and each axis is mapped
// by the quadratic u(t) = a t² + b t with u(0) = 0, u(α) = 0.5, u(1) = 1 (α the centroid's relative
// position; u(t) = t when α(1 − α) = 0; t² or 2t − t² when u would decrease at an end). Ink pixels are
// splatted by area into a 64 x 64 grid; cell sums are truncated and clamped to 255.
#include "normalize/CImageNormalizer.h"

namespace ocr {

class CBiMomentNormalizerImp : public CImageNormalizer {
public:
    OcrMatrix* Normalize(const OcrMatrix* image) override;

protected:
    // Whether the frame is made square: always for "BI".
    virtual bool SquareFrame(int width, int height) const;
};

// Coefficients of the axis map for the centroid's relative position alpha: u(t) = a t² + b t.
void BiMomentAxisMap(double alpha, double* a, double* b);

}  // namespace ocr
