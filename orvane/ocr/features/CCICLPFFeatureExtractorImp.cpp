/*
 * Builds the contour-direction feature. The glyph is framed, thinned and cleared of spurs. For
 * each skeleton pixel, ink runs through the unframed image are measured along four axes. The pixel
 * is then counted in its zone of the longest axis plane, and sometimes also in the next longest.
 * Counts go into one int32 row per axis, one column per zone.
 */
#include "features/CCICLPFFeatureExtractorImp.h"

#include <vector>

namespace ocr {

OcrMatrix* CCICLPFFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, zoneRows_, zoneCols_)) return nullptr;
    const int R = image->rows, C = image->cols;
    // The one-pixel frame gives Thin background around edge pixels; the image is copied in at (1,
    // 1).
    OcrMatrix* framed = CreateOcrMatrix(1, R + 2, C + 2);
    if (!framed || !CopyOcrMatrixRegion(image, 0, 0, C, R, framed, 1, 1)) {
        FreeOcrMatrix(&framed);
        return nullptr;
    }
    OcrMatrix* thin = processor_.Thin(framed);
    // Both intermediate images are freed whether or not RemoveSpurs succeeded.
    OcrMatrix* skeleton = processor_.RemoveSpurs(thin);
    FreeOcrMatrix(&thin);
    FreeOcrMatrix(&framed);
    if (!skeleton) return nullptr;
    OcrMatrix* out = CreateOcrMatrix(2, 4, zoneRows_ * zoneCols_);
    if (!out) {
        FreeOcrMatrix(&skeleton);
        return nullptr;
    }
    auto* counts = static_cast<int32_t*>(out->data);
    const int planeSize = zoneRows_ * zoneCols_;
    // Axis pairs of CountRun directions: horizontal, vertical, up-left/down-right, up-right/down-left.
    static constexpr int axisDir[4] = {1, 3, 2, 4};
    const auto* sk = static_cast<const uint8_t*>(skeleton->data);
    int zoneRow = 0;
    for (int y = 0; y < R; ++y) {
        while (zoneRow + 1 < zoneRows_ && y >= ZoneStart(zoneRow + 1, R, zoneRows_)) ++zoneRow;
        int zoneCol = 0;
        for (int x = 0; x < C; ++x) {
            while (zoneCol + 1 < zoneCols_ && x >= ZoneStart(zoneCol + 1, C, zoneCols_)) ++zoneCol;
            // Both coordinates are offset by 1, on a row width of C + 2, to skip the frame.
            if (!sk[static_cast<size_t>(y + 1) * (C + 2) + x + 1]) continue;
            int length[4];
            for (int a = 0; a < 4; ++a)
                length[a] = processor_.CountRun(image, x, y, axisDir[a]) +
                            processor_.CountRun(image, x, y, axisDir[a] + 4) + 1;
            int first = 0;
            for (int a = 1; a < 4; ++a)
                if (length[a] > length[first]) first = a;
            if (length[first] < minimumLineLength_) continue;
            int second = -1;
            for (int a = 0; a < 4; ++a)
                if (length[a] < length[first] && (second < 0 || length[a] > length[second])) second = a;
            const int zone = zoneRow * zoneCols_ + zoneCol;
            ++counts[first * planeSize + zone];
            // With lengths {5, 4, 2, 1}, both planes 0 and 1 are counted; with {5, 3, 2, 1}, only
            // plane 0 is.
            if (second >= 0 && length[second] >= minimumLineLength_ && length[first] - length[second] <= 1)
                ++counts[second * planeSize + zone];
        }
    }
    FreeOcrMatrix(&skeleton);
    return out;
}

}  // namespace ocr
