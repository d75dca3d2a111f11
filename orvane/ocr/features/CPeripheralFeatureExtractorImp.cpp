/*
 * Turns a binary image into the peripheral feature. PeripheralDistance measures, along one line,
 * either the background before the first stroke (depth 1) or the gap after that stroke (depth 2).
 * Extract sums these distances per zone into a 2 x 32 integer matrix, with one row per depth and
 * each row holding blocks of 8 for left, bottom, right and top.
 */
#include "features/CPeripheralFeatureExtractorImp.h"

namespace ocr {

int PeripheralDistance(const uint8_t* values, ptrdiff_t stride, int n, int depth) {
    int i = 0;
    while (i < n && values[i * stride] == 0) ++i;
    if (depth == 1) return i;
    if (i == n) return 0;
    while (i < n && values[i * stride] != 0) ++i;
    const int gapStart = i;
    while (i < n && values[i * stride] == 0) ++i;
    return i - gapStart;
}

OcrMatrix* CPeripheralFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, zoneRows_, zoneCols_)) return nullptr;
    const int R = image->rows, C = image->cols;
    OcrMatrix* out = CreateOcrMatrix(2, 2, 4 * 8);
    if (!out) return nullptr;
    const auto* px = static_cast<const uint8_t*>(image->data);
    auto* v = static_cast<int32_t*>(out->data);
    const int rowsPerZone = R / zoneRows_, colsPerZone = C / zoneCols_;
    const ptrdiff_t rowStride = C;
    for (int depth = 1; depth <= 2; ++depth) {
        int32_t* left = v + (depth - 1) * 32;
        int32_t* bottom = left + 8;
        int32_t* right = left + 16;
        int32_t* top = left + 24;
        for (int r = 0; r < R; ++r) {
            const int z = r / rowsPerZone;
            // With 20 rows the zones are 2 rows high, so rows 16-19 fall in zones 8 and 9 and the
            // scan stops before them.
            if (z >= 8) break;
            const uint8_t* row = px + static_cast<size_t>(r) * C;
            left[z] += PeripheralDistance(row, 1, C, depth);
            right[z] += PeripheralDistance(row + C - 1, -1, C, depth);
        }
        for (int c = 0; c < C; ++c) {
            const int z = c / colsPerZone;
            if (z >= 8) break;
            // Bottom scans start at the last row with a negative row stride, so the distance is
            // counted upwards.
            bottom[z] += PeripheralDistance(px + static_cast<size_t>(R - 1) * C + c, -rowStride, R, depth);
            top[z] += PeripheralDistance(px + c, rowStride, R, depth);
        }
    }
    return out;
}

}  // namespace ocr
