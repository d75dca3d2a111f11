#pragma once
// Distance Σ |aᵢ − bᵢ| (tag "City").
#include "distance/CDistanceMeasurer.h"

namespace ocr {

class CCityDistanceMeasurerImp : public CDistanceMeasurer {
public:
    int Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) override;
};

}  // namespace ocr
