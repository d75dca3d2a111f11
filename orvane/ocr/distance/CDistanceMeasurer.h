#pragma once
// Distance between two matrices of equal shape (rows and cols compared separately: a 1 x 8 and an 8 x 1
// vector do not match). Each operand is read in its own element type; types 2 and 3 read alike.
// Measure returns 0 and sets *distance, or 1 (distance untouched) when a matrix is missing or has no
// data, the shapes differ, or an element type is outside 1-5. Stateless: any thread.
#include "matrix/OcrMatrix.h"

namespace ocr {

class CDistanceMeasurer {
public:
    virtual ~CDistanceMeasurer() = default;
    virtual int Measure(const OcrMatrix* a, const OcrMatrix* b, double* distance) = 0;

protected:
    // Shared checks of every measure: true when a and b can be compared element by element.
    static bool Comparable(const OcrMatrix* a, const OcrMatrix* b, const double* distance);
    // aᵢ − bᵢ: exact in 64-bit integers when both are integer types, in float when both are floats,
    // otherwise in double.
    static double Difference(const OcrMatrix* a, const OcrMatrix* b, int64_t i);
};

}  // namespace ocr
