/*
 * Sums squared differences without a square root, which keeps the same order of distances as the
 * Euclidean distance, so the nearest prototype is the same.
 */
#include "distance/CL2DistanceMeasurerImp.h"

namespace ocr {

int CL2DistanceMeasurerImp::Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) {
    if (!Comparable(a, b, distance)) return 1;
    double sum = 0.0;
    const int64_t n = OcrElementCount(a);
    if (a->type == 5 && b->type == 5) {
        const auto* x = static_cast<const double*>(a->data);
        const auto* y = static_cast<const double*>(b->data);
        for (int64_t i = 0; i < n; ++i) {
            const double d = x[i] - y[i];
            sum += d * d;
        }
        *distance = sum;
        return 0;
    }
    for (int64_t i = 0; i < n; ++i) {
        // a = (1, 4) and b = (3, 1) give 4 + 9 = 13.
        const double d = Difference(a, b, i);
        sum += d * d;
    }
    *distance = sum;
    return 0;
}

}  // namespace ocr
