#pragma once
// Distance Σ (aᵢ − bᵢ)², without a square root (tag "L2").
#include "distance/CDistanceMeasurer.h"

namespace ocr {

class CL2DistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) override;
};

}  // namespace ocr
