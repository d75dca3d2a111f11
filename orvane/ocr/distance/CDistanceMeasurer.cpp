/*
 * Holds the checks and the per-element difference shared by the measures. Types 1 to 3 count as
 * integers: type 1 is read as unsigned bytes, and types 2 and 3 as signed 32-bit values.
 */
#include "distance/CDistanceMeasurer.h"

namespace ocr {

namespace {

bool IsInteger(int type) {
    return type >= 1 && type <= 3;
}

int64_t IntegerElement(const OcrMatrix* m, int64_t i) {
    if (m->type == 1) return static_cast<const uint8_t*>(m->data)[i];
    return static_cast<const int32_t*>(m->data)[i];
}

}  // namespace

bool CDistanceMeasurer::Comparable(const OcrMatrix* a, const OcrMatrix* b, const double* distance) {
    if (!a || !b || !distance) return false;
    if (a->rows != b->rows || a->cols != b->cols) return false;
    // An element size of zero marks a type outside the known set.
    if (OcrElementSize(a->type) == 0 || OcrElementSize(b->type) == 0) return false;
    // Empty matrices may have null data.
    if (OcrElementCount(a) > 0 && (!a->data || !b->data)) return false;
    return true;
}

double CDistanceMeasurer::Difference(const OcrMatrix* a, const OcrMatrix* b, int64_t i) {
    if (IsInteger(a->type) && IsInteger(b->type))
        return static_cast<double>(IntegerElement(a, i) - IntegerElement(b, i));
    if (a->type == 4 && b->type == 4)
        return static_cast<double>(static_cast<const float*>(a->data)[i] -
                                   static_cast<const float*>(b->data)[i]);
    return OcrElementAsDouble(a, i) - OcrElementAsDouble(b, i);
}

}  // namespace ocr
