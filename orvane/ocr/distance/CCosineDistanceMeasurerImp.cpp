/*
 * Starts the sum at 1 and subtracts each product; normalised a = (0.6, 0.8) and b = (0.8, 0.6)
 * give 1 − 0.96 = 0.04.
 */
#include "distance/CCosineDistanceMeasurerImp.h"

namespace ocr {

int CCosineDistanceMeasurerImp::Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) {
    if (!Comparable(a, b, distance)) return 1;
    double sum = 1.0;
    const int64_t n = OcrElementCount(a);
    if (a->type == 5 && b->type == 5) {
        const auto* x = static_cast<const double*>(a->data);
        const auto* y = static_cast<const double*>(b->data);
        for (int64_t i = 0; i < n; ++i) sum += -(x[i] * y[i]);
        *distance = sum;
        return 0;
    }
    // Mixed types read every element as double; Difference is not used here.
    for (int64_t i = 0; i < n; ++i) sum += -(OcrElementAsDouble(a, i) * OcrElementAsDouble(b, i));
    *distance = sum;
    return 0;
}

}  // namespace ocr
