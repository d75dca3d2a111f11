#include "features/CGradientFeatureExtractorImp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ocr {

namespace {

// Splits a coordinate between the two nearest zone centres (zone k has its centre at k + 0.5).
void ZoneWeights(double pos, int zones, int* k, double* w) {
    // Clamped at both ends: where the size is not a multiple of the zones, the last rows or columns lie
    // beyond the last zone's middle (a 9-wide image has zones 1 wide, its last column at 8.5).
    const int k0 = std::clamp(static_cast<int>(std::trunc(pos - 0.5)), 0, zones - 1);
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

// to[k] += factor × from[k] for k < n (each a separate product and sum).
void AddScaled(double* to, const double* from, double factor, size_t n) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d f = _mm_set1_pd(factor);
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(to + k, _mm_add_pd(_mm_loadu_pd(to + k), _mm_mul_pd(f, _mm_loadu_pd(from + k))));
#endif
    for (; k < n; ++k) to[k] += factor * from[k];
}

// LowerDirection with eight directions depends only on the signs of gx and gy and on how |gy| compares with
// |gx|: a table of the 27 cases, filled by LowerDirection itself.
struct OctantTable {
    int8_t octant[27];
    OctantTable() {
        for (int sx = -1; sx <= 1; ++sx)
            for (int sy = -1; sy <= 1; ++sy)
                for (int cmp = -1; cmp <= 1; ++cmp) {
                    const int ax = cmp < 0 ? 2 : 1, ay = cmp > 0 ? 2 : 1;  // |gy| below, equal to, above |gx|
                    octant[Index(sx * ax, sy * ay)] = static_cast<int8_t>(
                        sx == 0 && sy == 0 ? 0 : LowerDirection(sx * ax, sy * ay, 8, 0.0));
                }
    }
    static int Index(int gx, int gy) {
        const int ax = std::abs(gx), ay = std::abs(gy);
        return ((gx > 0) - (gx < 0) + 1) * 9 + ((gy > 0) - (gy < 0) + 1) * 3 + (ay > ax) - (ay < ax) + 1;
    }
    int operator()(int gx, int gy) const { return octant[Index(gx, gy)]; }
};

}  // namespace

OcrMatrix* CGradientFeatureExtractorImp::Extract(const OcrMatrix* image, int) {
    if (!IsUsableImage(image, zoneRows_, zoneCols_)) return nullptr;
    const int R = image->rows, C = image->cols, D = directions_;
    OcrMatrix* out = CreateOcrMatrix(4, 1, zoneRows_ * zoneCols_ * D);
    if (!out) return nullptr;
    auto* bins = static_cast<float*>(out->data);
    const int W = C + 2;
    const size_t zoneRowSize = static_cast<size_t>(zoneCols_) * D;
    try {
        plane_.assign(static_cast<size_t>(R + 2) * W, 0);
        columnZones_.resize(2 * static_cast<size_t>(C));
        columnWeights_.resize(2 * static_cast<size_t>(C));
        rowBins_.resize(zoneRowSize);
        rowGx_.resize(static_cast<size_t>(C));
        rowGy_.resize(static_cast<size_t>(C));
        zoneBins_.assign(static_cast<size_t>(zoneRows_) * zoneRowSize, 0.0);
        if (axisCos_.size() != static_cast<size_t>(D) + 1) {
            // The direction axes' cosines and sines. With a = the gradient's angle, g its magnitude and
            // t = s (L + 1) − a: g sin(t) = sin(s (L + 1)) gx − cos(s (L + 1)) gy and g sin(s − t) =
            // g sin(a − s L) = cos(s L) gy − sin(s L) gx, so the shares need neither the magnitude nor a
            // sine per pixel.
            const double s = 2.0 * std::numbers::pi / D;
            const double sinS = std::sin(s);
            axisCos_.resize(static_cast<size_t>(D) + 1);
            axisSin_.resize(static_cast<size_t>(D) + 1);
            for (int k = 0; k <= D; ++k) {
                axisCos_[static_cast<size_t>(k)] = std::cos(s * k) / sinS;
                axisSin_[static_cast<size_t>(k)] = std::sin(s * k) / sinS;
            }
        }
    } catch (const std::bad_alloc&) {
        FreeOcrMatrix(&out);
        axisCos_.clear();
        return nullptr;
    }
    std::vector<int>& plane = plane_;
    std::vector<double>&rowBins = rowBins_, &zoneBins = zoneBins_;
    const double* axisCos = axisCos_.data();
    const double* axisSin = axisSin_.data();
    // The ink (the values of at least 1, here every nonzero byte) is scaled to a mean of 200. The Sobel
    // sums, the direction shares and the bins are all linear in the values: they are formed from the bytes
    // and the bins scaled once at the end.
    const auto* px = static_cast<const uint8_t*>(image->data);
    int64_t sum = 0, count = 0;
    for (int r = 0; r < R; ++r) {
        const uint8_t* row = px + static_cast<size_t>(r) * C;
        int* to = &plane[static_cast<size_t>(r + 1) * W + 1];
        for (int c = 0; c < C; ++c) {
            to[c] = row[c];
            sum += row[c];
            count += row[c] != 0;
        }
    }
    if (count == 0) return out;
    const double scale = 200.0 / (static_cast<double>(sum) / static_cast<double>(count));

    const int h = R / zoneRows_, w = C / zoneCols_;
    const double s = 2.0 * std::numbers::pi / D;
    for (int c = 0; c < C; ++c)
        ZoneWeights((c + 0.5) / w, zoneCols_, &columnZones_[2 * c], &columnWeights_[2 * c]);
    static const OctantTable octants;
    // Each row's votes are first summed per zone column and direction (the column weights applied), then
    // added to its two zone rows with their weights: the same sums, with a quarter of the products.
    for (int r = 0; r < R; ++r) {
        const int* up = &plane[static_cast<size_t>(r) * W];
        const int* mid = up + W;
        const int* down = mid + W;
        std::fill(rowBins.begin(), rowBins.end(), 0.0);
        // The row's Sobel sums first (four columns at a time where SSE2 allows), then the votes of the
        // columns with a gradient, in column order.
        int c = 0;
#if defined(__SSE2__)
        for (; c + 4 <= C; c += 4) {
            const auto load = [&](const int* row, int at) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
            };
            const __m128i ul = load(up, c), uc = load(up, c + 1), ur = load(up, c + 2);
            const __m128i ml = load(mid, c), mr = load(mid, c + 2);
            const __m128i dl = load(down, c), dc = load(down, c + 1), dr = load(down, c + 2);
            const __m128i gx = _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(ur, dr), _mm_add_epi32(mr, mr)),
                                             _mm_add_epi32(_mm_add_epi32(ul, dl), _mm_add_epi32(ml, ml)));
            const __m128i gy = _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(dl, dr), _mm_add_epi32(dc, dc)),
                                             _mm_add_epi32(_mm_add_epi32(ul, ur), _mm_add_epi32(uc, uc)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&rowGx_[static_cast<size_t>(c)]), gx);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&rowGy_[static_cast<size_t>(c)]), gy);
        }
#endif
        for (; c < C; ++c) {
            const int x = c + 1;
            rowGx_[static_cast<size_t>(c)] =
                (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
            rowGy_[static_cast<size_t>(c)] =
                (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
        }
        bool any = false;
        for (c = 0; c < C; ++c) {
            const int gx = rowGx_[static_cast<size_t>(c)], gy = rowGy_[static_cast<size_t>(c)];
            if ((gx | gy) == 0) continue;
            any = true;
            const int L = D == 8 ? octants(gx, gy) : LowerDirection(gx, gy, D, s);
            const int U = L + 1 == D ? 0 : L + 1;
            const double lower =
                axisSin[static_cast<size_t>(L) + 1] * gx - axisCos[static_cast<size_t>(L) + 1] * gy;
            const double upper = axisCos[static_cast<size_t>(L)] * gy - axisSin[static_cast<size_t>(L)] * gx;
            const int* kx = &columnZones_[2 * static_cast<size_t>(c)];
            const double* wx = &columnWeights_[2 * static_cast<size_t>(c)];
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
            double* zoneRow = &zoneBins[static_cast<size_t>(ky[iy]) * zoneRowSize];
            AddScaled(zoneRow, rowBins.data(), wy[iy], zoneRowSize);
        }
    }
    for (size_t k = 0; k < zoneBins.size(); ++k) bins[k] = static_cast<float>(scale * zoneBins[k]);
    return out;
}

}  // namespace ocr
