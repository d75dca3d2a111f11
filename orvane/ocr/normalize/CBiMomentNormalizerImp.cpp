/*
 * Normalize builds intensity-weighted column and row profiles, and Moments gives each axis its
 * centroid and one-sided spreads, which fix the frame. BiMomentAxisMap then sends the centroid to
 * the grid's middle, and the mapped pixel edges carry each ink pixel's area into the 64 x 64 grid.
 */
#include "normalize/CBiMomentNormalizerImp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ocr {

namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int Nearest(double v) {
    return static_cast<int>(std::trunc(v + (v < 0 ? -0.5 : 0.5)));
}

struct AxisMoments {
    double centre = 0, below = 0, above = 0;  // centroid and one-sided spreads
};

AxisMoments Moments(const std::vector<double>& profile) {
    AxisMoments m;
    // Pixel x is taken at its centre x + 0.5; the profile is already divided by the total mass, so
    // this sum is the centroid.
    for (size_t x = 0; x < profile.size(); ++x) m.centre += profile[x] * (x + 0.5);
    double lowMass = 0, highMass = 0, lowSum = 0, highSum = 0;
    for (size_t x = 0; x < profile.size(); ++x) {
        const double d = x + 0.5 - m.centre;
        if (static_cast<double>(x) < m.centre) {
            lowSum += profile[x] * d * d;
            lowMass += profile[x];
        } else {
            highSum += profile[x] * d * d;
            highMass += profile[x];
        }
    }
    m.below = std::sqrt(lowMass > 0 ? lowSum / lowMass : lowSum);
    m.above = std::sqrt(highMass > 0 ? highSum / highMass : highSum);
    return m;
}

double MapAxis(double a, double b, double t) {
    return a * t * t + b * t;
}

}  // namespace

void BiMomentAxisMap(double alpha, double* a, double* b) {
    const double denom = alpha - alpha * alpha;
    // Zero for alpha 0 or 1, where the quadratic has no solution, so the identity map is used.
    if (denom == 0.0) {
        *a = 0.0;
        *b = 1.0;
        return;
    }
    *a = (alpha - 0.5) / denom;
    *b = (0.5 - alpha * alpha) / denom;
    // Worked case: alpha 0.4 gives a = -0.417 and b = 1.417, so u(0.4) = 0.5 and the slope 2a + b
    // = 0.58 at t = 1 stays positive. Alpha 0.25 would give a slope of -0.33 there, so 2t - t²
    // takes over.
    if (*a > 0 && *b < 0) {
        *a = 1.0;
        *b = 0.0;
    } else if (*a < 0 && 2 * *a + *b < 0) {
        *a = -1.0;
        *b = 2.0;
    }
}

bool CBiMomentNormalizerImp::SquareFrame(int, int) const {
    return true;
}

OcrMatrix* CBiMomentNormalizerImp::Normalize(const OcrMatrix* image) {
    if (!image || image->type != 1 || !image->data || image->rows <= 0 || image->cols <= 0) return nullptr;
    const int R = image->rows, C = image->cols;
    const auto* px = static_cast<const uint8_t*>(image->data);
    try {
        std::vector<double> colProfile(C, 0.0), rowProfile(R, 0.0);
        double mass = 0;
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c) {
                const double v = px[static_cast<size_t>(r) * C + c];
                colProfile[c] += v;
                rowProfile[r] += v;
                mass += v;
            }
        // No ink at all: without this check, the profiles would be divided by zero.
        if (mass <= 0) return nullptr;
        for (double& v : colProfile) v /= mass;
        for (double& v : rowProfile) v /= mass;
        const AxisMoments mx = Moments(colProfile), my = Moments(rowProfile);

        int x0 = Nearest(mx.centre - 2 * mx.below),
            x1 = static_cast<int>(std::trunc(mx.centre + 2 * mx.above + 0.5));
        int y0 = Nearest(my.centre - 2 * my.below),
            y1 = static_cast<int>(std::trunc(my.centre + 2 * my.above + 0.5));
        int W = x1 - x0 + 1, H = y1 - y0 + 1;
        if (W <= 0 || H <= 0) return nullptr;
        if (W != H && SquareFrame(W, H)) {
            if (H > W) {
                // The narrow side is widened about its old midpoint: x0 10, x1 19 and H 16 give x0
                // = trunc(15 - 8) = 7 and x1 = 22.
                x0 = static_cast<int>(std::trunc((x0 + x1 + 1) / 2.0 - H / 2.0));
                x1 = x0 + H - 1;
                W = H;
            } else {
                y0 = static_cast<int>(std::trunc((y0 + y1 + 1) / 2.0 - W / 2.0));
                y1 = y0 + W - 1;
                H = W;
            }
        }
        double ax, bx, ay, by;
        // The centroid's position relative to the frame, now possibly widened, sets each axis map.
        BiMomentAxisMap((mx.centre - x0) / W, &ax, &bx);
        BiMomentAxisMap((my.centre - y0) / H, &ay, &by);

        std::vector<double> u(W + 1), v(H + 1);
        // u[i] is where the left edge of frame column i lands in grid units. The fallbacks in
        // BiMomentAxisMap keep u non-decreasing from 0 to 64.
        for (int i = 0; i <= W; ++i) u[i] = 64.0 * MapAxis(ax, bx, static_cast<double>(i) / W);
        for (int j = 0; j <= H; ++j) v[j] = 64.0 * MapAxis(ay, by, static_cast<double>(j) / H);

        std::vector<float> grid(64 * 64, 0.0f);
        for (int j = 0; j < H; ++j) {
            const int y = y0 + j;
            if (y < 0 || y >= R) continue;
            const double ty0 = v[j], ty1 = v[j + 1];
            for (int i = 0; i < W; ++i) {
                const int x = x0 + i;
                if (x < 0 || x >= C) continue;
                const uint8_t value = px[static_cast<size_t>(y) * C + x];
                if (!value) continue;
                const double tx0 = u[i], tx1 = u[i + 1];
                const int cy0 = std::max(0, static_cast<int>(std::floor(ty0)));
                // Example: a pixel spanning grid units 3.2 to 5.0 touches cells 3 and 4, with
                // overlaps 0.8 and 1.0.
                const int cy1 = std::min(63, static_cast<int>(std::ceil(ty1)) - 1);
                const int cx0 = std::max(0, static_cast<int>(std::floor(tx0)));
                const int cx1 = std::min(63, static_cast<int>(std::ceil(tx1)) - 1);
                for (int cy = cy0; cy <= cy1; ++cy) {
                    const double oy = std::min<double>(cy + 1, ty1) - std::max<double>(cy, ty0);
                    if (oy <= 0) continue;
                    for (int cx = cx0; cx <= cx1; ++cx) {
                        const double ox = std::min<double>(cx + 1, tx1) - std::max<double>(cx, tx0);
                        if (ox <= 0) continue;
                        grid[cy * 64 + cx] += static_cast<float>(ox * oy * value);
                    }
                }
            }
        }
        OcrMatrix* out = CreateOcrMatrix(1, 64, 64);
        if (!out) return nullptr;
        auto* dst = static_cast<uint8_t*>(out->data);
        for (int k = 0; k < 64 * 64; ++k)
            dst[k] = static_cast<uint8_t>(std::min(255, static_cast<int>(grid[k])));
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace ocr
