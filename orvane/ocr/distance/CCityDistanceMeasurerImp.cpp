/*
 * Sums absolute differences. Two double matrices are read directly as arrays, while other type
 * pairs go through Difference one element at a time.
 */
#include "distance/CCityDistanceMeasurerImp.h"

#include <cmath>

namespace ocr {

int CCityDistanceMeasurerImp::Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) {
    // On failure it returns 1 and leaves *distance untouched.
    if (!Comparable(a, b, distance)) return 1;
    double sum = 0.0;
    const int64_t n = OcrElementCount(a);
    if (a->type == 5 && b->type == 5) {
        const auto* x = static_cast<const double*>(a->data);
        const auto* y = static_cast<const double*>(b->data);
        for (int64_t i = 0; i < n; ++i) sum += std::abs(x[i] - y[i]);
        *distance = sum;
        return 0;
    }
    // Bytes a = {3, 10} and b = {5, 4} give 2 + 6 = 8.
    for (int64_t i = 0; i < n; ++i) sum += std::abs(Difference(a, b, i));
    *distance = sum;
    return 0;
}

}  // namespace ocr
