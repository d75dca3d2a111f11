/*
 * Cosine distance: if Comparable accepts both matrices, 1 minus the sum of their element-wise
 * products, added in element order; otherwise returns 1.
 */
#include "CCosineDistanceMeasurerImp.h"

namespace ocr {

int CCosineDistanceMeasurerImp::Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) {
    if (!Comparable(a, b, distance)) return 1;
    double sum = 1.0;
    const int64_t n = OcrElementCount(a);
    for (int64_t i = 0; i < n; ++i) sum += -(OcrElementAsDouble(a, i) * OcrElementAsDouble(b, i));
    *distance = sum;
    return 0;
}

}  // namespace ocr
