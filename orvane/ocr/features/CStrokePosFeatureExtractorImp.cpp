/*
 * Builds the stroke-position feature. StrokeRunCentre finds the intensity-weighted centre of the
 * first or second ink run along a line, read with a stride so one routine scans rows and columns
 * in both directions. Extract stores four such float centres per row and then per column, all in a
 * single output row.
 */
#include "features/CStrokePosFeatureExtractorImp.h"

namespace ocr {

float StrokeRunCentre(const uint8_t* values, ptrdiff_t stride, int n, int k) {
    int run = -1;
    bool inRun = false;
    double weighted = 0, mass = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t v = values[i * stride];
        if (v >= 1) {
            if (!inRun) {
                inRun = true;
                ++run;
                // Entering run k + 1 means run k is already complete, so the rest of the line is
                // not read.
                if (run > k) break;
            }
            if (run == k) {
                weighted += static_cast<double>(i) * v;
                mass += v;
            }
        } else {
            if (inRun && run == k) break;
            inRun = false;
        }
    }
    // Example, n = 6 and values 0 0 1 1 1 0 read forwards: run 0 spans 2-4, so its centre is (2 +
    // 3 + 4) / 3 = 3; there is no run 1, so that call returns 5.
    if (mass > 0) return static_cast<float>(weighted / mass);
    return static_cast<float>(n - 1);
}

OcrMatrix* CStrokePosFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, 1, 1)) return nullptr;
    const int R = image->rows, C = image->cols;
    OcrMatrix* out = CreateOcrMatrix(4, 1, 4 * R + 4 * C);
    if (!out) return nullptr;
    const auto* px = static_cast<const uint8_t*>(image->data);
    auto* v = static_cast<float*>(out->data);
    for (int r = 0; r < R; ++r) {
        const uint8_t* row = px + static_cast<size_t>(r) * C;
        *v++ = StrokeRunCentre(row, 1, C, 0);
        *v++ = StrokeRunCentre(row, 1, C, 1);
        *v++ = StrokeRunCentre(row + C - 1, -1, C, 0);
        *v++ = StrokeRunCentre(row + C - 1, -1, C, 1);
    }
    for (int c = 0; c < C; ++c) {
        const uint8_t* top = px + c;
        const uint8_t* bottom = px + static_cast<size_t>(R - 1) * C + c;
        *v++ = StrokeRunCentre(top, C, R, 0);
        *v++ = StrokeRunCentre(top, C, R, 1);
        *v++ = StrokeRunCentre(bottom, -static_cast<ptrdiff_t>(C), R, 0);
        *v++ = StrokeRunCentre(bottom, -static_cast<ptrdiff_t>(C), R, 1);
    }
    return out;
}

}  // namespace ocr
