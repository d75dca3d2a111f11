#pragma once
// Distance 1 − Σ aᵢ·bᵢ, both read as doubles (tag "Cos"); for L2-normalised vectors this is 1 − cos θ.
#include "distance/CDistanceMeasurer.h"

namespace ocr {

class CCosineDistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) override;
};

}  // namespace ocr
