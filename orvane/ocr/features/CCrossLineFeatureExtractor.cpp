/*
 * Marks, for each of four directions, the pixels that belong to long enough ink runs, and counts
 * the marked pixels in each cell of an 8 x 8 zone grid. Extract clears one shared mark buffer per
 * direction. It fills the buffer through ScanStraightLine for rows or columns, or through
 * ScanDiagonals for the two diagonals. It then adds every marked pixel to that direction's
 * 64-entry block, using lookup tables that map a pixel's row and column to its zone.
 */
#include "features/CCrossLineFeatureExtractor.h"

#include <cstdio>
#include <vector>

namespace ocr {

namespace {

// One horizontal or vertical line: pixel i at data[i * stride]. Marks in marks[i * markStride].
void ScanStraightLine(const uint8_t* data, ptrdiff_t stride, int N, int L, uint8_t* marks,
                      ptrdiff_t markStride) {
    int p = 0;
    while (p < N - L) {
        while (p < N - L && data[p * stride] == 0) ++p;
        if (p >= N - L) break;
        const int s = p;
        // A start at N - L - 1 (6 when N = 10 and L = 3) is stepped over without measuring its
        // run.
        if (s + 1 >= N - L) {
            p = s + 1;
            continue;
        }
        int e = s + 1;
        while (e < N && data[e * stride] != 0) ++e;
        // A run that reaches the end, say from pixel 5 of a 10-pixel line, gets e = 9, so e - s =
        // 4 and pixels 5 to 8 are marked.
        if (e == N) e = N - 1;
        if (e - s >= L)
            for (int i = s; i < e; ++i) marks[i * markStride] = 1;
        p = e;
    }
}

// Marks every maximal diagonal run of at least L pixels, stepping (dr, dc) = (1, dc) from each start.
void ScanDiagonals(const OcrMatrix* image, int dc, int L, std::vector<uint8_t>& marks) {
    const int R = image->rows, C = image->cols;
    const auto* px = static_cast<const uint8_t*>(image->data);
    auto ink = [&](int r, int c) { return px[static_cast<size_t>(r) * C + c] != 0; };
    // Start points: the top row and the column the diagonals enter from.
    std::vector<std::pair<int, int>> starts;
    // Each diagonal is entered once: from the top row, or, for diagonals that start lower, from
    // the first column (dc = 1) or the last column (dc = -1); the corner entry at row 0 is only in
    // the top-row list.
    for (int c = 0; c < C; ++c) starts.emplace_back(0, c);
    for (int r = 1; r < R; ++r) starts.emplace_back(r, dc > 0 ? 0 : C - 1);
    for (auto [r0, c0] : starts) {
        int r = r0, c = c0;
        while (r < R && c >= 0 && c < C) {
            if (!ink(r, c)) {
                ++r;
                c += dc;
                continue;
            }
            int len = 0;
            int rr = r, cc = c;
            while (rr < R && cc >= 0 && cc < C && ink(rr, cc)) {
                ++len;
                ++rr;
                cc += dc;
            }
            if (len >= L)
                for (int k = 0; k < len; ++k) marks[static_cast<size_t>(r + k) * C + (c + k * dc)] = 1;
            // Resuming at the first blank pixel after the run, or outside the image, keeps a run
            // from being counted twice.
            r = rr;
            c = cc;
        }
    }
}

}  // namespace

OcrMatrix* CCrossLineFeatureExtractor::Extract(const OcrMatrix* image, int) {
    if (!image) {
        std::fputs("Input parameter pCharacter is null.\n", stdout);
        return nullptr;
    }
    if (!IsUsableImage(image)) return nullptr;
    const int R = image->rows, C = image->cols, L = scale_ * minimumRun_;
    OcrMatrix* out = CreateOcrMatrix(2, 64, 4);
    if (!out) return nullptr;
    try {
        const auto* px = static_cast<const uint8_t*>(image->data);
        std::vector<int> zoneOfRow(R), zoneOfCol(C);
        // Zone i covers i x R / 8 up to (i + 1) x R / 8; for R = 10 the starts are 0, 1, 2, 3, 5,
        // 6, 7, 8, 10, so zone 3 holds rows 3 and 4, and the 8 x 8 minimum leaves no zone empty.
        for (int i = 0; i < 8; ++i) {
            for (int r = ZoneStart(i, R, 8); r < ZoneStart(i + 1, R, 8); ++r) zoneOfRow[r] = i;
            for (int c = ZoneStart(i, C, 8); c < ZoneStart(i + 1, C, 8); ++c) zoneOfCol[c] = i;
        }
        auto* counts = static_cast<int32_t*>(out->data);
        std::vector<uint8_t> marks(static_cast<size_t>(R) * C);
        for (int d = 0; d < 4; ++d) {
            // Cleared for each direction because the scans only ever set marks.
            std::fill(marks.begin(), marks.end(), 0);
            if (d == 0) {
                for (int r = 0; r < R; ++r)
                    ScanStraightLine(px + static_cast<size_t>(r) * C, 1, C, L,
                                     &marks[static_cast<size_t>(r) * C], 1);
            } else if (d == 1) {
                for (int c = 0; c < C; ++c) ScanStraightLine(px + c, C, R, L, &marks[c], C);
            } else {
                ScanDiagonals(image, d == 2 ? 1 : -1, L, marks);
            }
            int32_t* zone = counts + d * 64;
            for (int r = 0; r < R; ++r)
                for (int c = 0; c < C; ++c)
                    if (marks[static_cast<size_t>(r) * C + c]) ++zone[zoneOfRow[r] * 8 + zoneOfCol[c]];
        }
    } catch (const std::bad_alloc&) {
        FreeOcrMatrix(&out);
    }
    return out;
}

}  // namespace ocr
