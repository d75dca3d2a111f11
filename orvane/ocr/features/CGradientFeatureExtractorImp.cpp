#include "features/CGradientFeatureExtractorImp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace ocr {

namespace {

// Splits a coordinate between the two nearest zone centres (zone k has its centre at k + 0.5).
void ZoneWeights(double pos, int zones, int* k, double* w) {
    const int k0 = std::max(0, static_cast<int>(std::trunc(pos - 0.5)));
    const int k1 = std::min(zones - 1, static_cast<int>(std::trunc(pos + 0.5)));
    k[0] = k0;
    k[1] = k1;
    if (k0 == k1) {
        w[0] = 1.0;
        w[1] = 0.0;
    } else {
        w[0] = k1 + 0.5 - pos;
        w[1] = pos - (k0 + 0.5);
    }
}

// trunc(a / s) for the gradient's angle a = atan2(gy, gx) in [0, 2π), at most directions − 1. With eight
// directions and whole-numbered gx and gy the octant follows exactly from their signs and sizes: on an
// axis or a diagonal (gx or gy zero, or |gx| = |gy|) the angle is a multiple of π/4 and starts its octant.
int LowerDirection(int gx, int gy, int directions, double s) {
    if (directions == 8) {
        const int ax = std::abs(gx), ay = std::abs(gy);
        if (gy == 0) return gx > 0 ? 0 : 4;
        if (gx == 0) return gy > 0 ? 2 : 6;
        if (ax == ay) return gy > 0 ? (gx > 0 ? 1 : 3) : (gx < 0 ? 5 : 7);
        if (gy > 0) return gx > 0 ? (gy < gx ? 0 : 1) : (gy > -gx ? 2 : 3);
        return gx < 0 ? (-gy < -gx ? 4 : 5) : (-gy > gx ? 6 : 7);
    }
    double a = std::atan2(static_cast<double>(gy), static_cast<double>(gx));
    if (a < 0) a += 2.0 * std::numbers::pi;
    const int L = static_cast<int>(std::trunc(a / s));
    return L >= directions ? directions - 1 : L;
}

}  // namespace

OcrMatrix* CGradientFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, zoneRows_, zoneCols_)) return nullptr;
    const int R = image->rows, C = image->cols, D = directions_;
    OcrMatrix* out = CreateOcrMatrix(4, 1, zoneRows_ * zoneCols_ * D);
    if (!out) return nullptr;
    auto* bins = static_cast<float*>(out->data);
    const int W = C + 2;
    std::vector<int> plane;
    std::vector<int> columnZones;
    std::vector<double> columnWeights;
    std::vector<double> rowBins, zoneBins;
    try {
        plane.assign(static_cast<size_t>(R + 2) * W, 0);
        columnZones.resize(2 * static_cast<size_t>(C));
        columnWeights.resize(2 * static_cast<size_t>(C));
        rowBins.resize(static_cast<size_t>(zoneCols_) * D);
        zoneBins.assign(static_cast<size_t>(zoneRows_) * zoneCols_ * D, 0.0);
    } catch (const std::bad_alloc&) {
        FreeOcrMatrix(&out);
        return nullptr;
    }
    // The ink (the values of at least 1, here every nonzero byte) is scaled to a mean of 200. The Sobel
    // sums, the direction shares and the bins are all linear in the values: they are formed from the bytes
    // and the bins scaled once at the end.
    const auto* px = static_cast<const uint8_t*>(image->data);
    int64_t sum = 0, count = 0;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            const int v = px[static_cast<size_t>(r) * C + c];
            plane[static_cast<size_t>(r + 1) * W + c + 1] = v;
            sum += v;
            count += v != 0;
        }
    if (count == 0) return out;
    const double scale = 200.0 / (static_cast<double>(sum) / static_cast<double>(count));

    const int h = R / zoneRows_, w = C / zoneCols_;
    const double s = 2.0 * std::numbers::pi / D;
    const double sinS = std::sin(s);
    // The direction axes' cosines and sines. With a = the gradient's angle, g its magnitude and
    // t = s (L + 1) − a: g sin(t) = sin(s (L + 1)) gx − cos(s (L + 1)) gy and g sin(s − t) = g sin(a − s L)
    // = cos(s L) gy − sin(s L) gx, so the shares need neither the magnitude nor a sine per pixel.
    std::vector<double> axisCos(static_cast<size_t>(D) + 1), axisSin(static_cast<size_t>(D) + 1);
    for (int k = 0; k <= D; ++k) {
        axisCos[static_cast<size_t>(k)] = std::cos(s * k) / sinS;
        axisSin[static_cast<size_t>(k)] = std::sin(s * k) / sinS;
    }
    for (int c = 0; c < C; ++c)
        ZoneWeights((c + 0.5) / w, zoneCols_, &columnZones[2 * c], &columnWeights[2 * c]);
    // Each row's votes are first summed per zone column and direction (the column weights applied), then
    // added to its two zone rows with their weights: the same sums, with a quarter of the products.
    for (int r = 0; r < R; ++r) {
        const int* up = &plane[static_cast<size_t>(r) * W];
        const int* mid = up + W;
        const int* down = mid + W;
        std::fill(rowBins.begin(), rowBins.end(), 0.0);
        bool any = false;
        for (int c = 0; c < C; ++c) {
            const int x = c + 1;
            const int gx =
                (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
            const int gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
            if (gx == 0 && gy == 0) continue;
            any = true;
            const int L = LowerDirection(gx, gy, D, s);
            const int U = (L + 1) % D;
            const double lower =
                axisSin[static_cast<size_t>(L) + 1] * gx - axisCos[static_cast<size_t>(L) + 1] * gy;
            const double upper = axisCos[static_cast<size_t>(L)] * gy - axisSin[static_cast<size_t>(L)] * gx;
            const int* kx = &columnZones[2 * static_cast<size_t>(c)];
            const double* wx = &columnWeights[2 * static_cast<size_t>(c)];
            for (int ix = 0; ix < 2; ++ix) {
                if (wx[ix] == 0.0) continue;
                double* zone = &rowBins[static_cast<size_t>(kx[ix]) * D];
                zone[L] += wx[ix] * lower;
                zone[U] += wx[ix] * upper;
            }
        }
        if (!any) continue;
        int ky[2];
        double wy[2];
        ZoneWeights((r + 0.5) / h, zoneRows_, ky, wy);
        for (int iy = 0; iy < 2; ++iy) {
            if (wy[iy] == 0.0) continue;
            double* zoneRow = &zoneBins[static_cast<size_t>(ky[iy]) * zoneCols_ * D];
            for (size_t k = 0; k < rowBins.size(); ++k) zoneRow[k] += wy[iy] * rowBins[k];
        }
    }
    for (size_t k = 0; k < zoneBins.size(); ++k) bins[k] = static_cast<float>(scale * zoneBins[k]);
    return out;
}

}  // namespace ocr
