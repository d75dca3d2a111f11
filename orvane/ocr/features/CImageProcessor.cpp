/*
 * Provides neighbourhood tests on binary glyph images and two whole-image operations built on
 * them. The counting helpers read the eight neighbours through the shared offset tables.
 * RemoveSpurs applies IsSpurPixel to each interior pixel. Thin repeats two-pass deletion on a copy
 * until a round's second pass removes nothing. Both operations return a new record and write only
 * to it.
 */
#include "features/CImageProcessor.h"

#include <vector>

namespace ocr {

namespace {

// Direction d steps by (kDx[d], kDy[d]) with y growing downward: 1 right, 2 down-right, 3 down, 4
// down-left, 5 left, 6 up-left, 7 up, 8 up-right; d and d + 4 are opposite.
constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};

bool Valid(const OcrMatrix* image) {
    return image && image->type == 1 && image->data;
}

bool Ink(const OcrMatrix* image, int x, int y) {
    if (x < 0 || y < 0 || x >= image->cols || y >= image->rows) return false;
    return static_cast<const uint8_t*>(image->data)[static_cast<size_t>(y) * image->cols + x] != 0;
}

bool Interior(const OcrMatrix* image, int x, int y) {
    return x >= 1 && y >= 1 && x < image->cols - 1 && y < image->rows - 1;
}

}  // namespace

int CImageProcessor::CountRun(const OcrMatrix* image, int x, int y, int direction) const {
    if (direction < 1 || direction > 8) return -1;
    if (!Valid(image)) return 0;
    int n = 0;
    for (int cx = x + kDx[direction], cy = y + kDy[direction]; Ink(image, cx, cy);
         cx += kDx[direction], cy += kDy[direction])
        ++n;
    return n;
}

int CImageProcessor::LongestLineThrough(const OcrMatrix* image, int x, int y) const {
    int best = 0;
    // Adds the two opposite arms, leaving out the pixel itself: the middle of a 5-pixel horizontal
    // stroke gives 2 + 2 = 4.
    for (int d = 1; d <= 4; ++d)
        best = std::max(best, CountRun(image, x, y, d) + CountRun(image, x, y, d + 4));
    return best;
}

int CImageProcessor::CountInkNeighbours(const OcrMatrix* image, int x, int y) const {
    if (!Valid(image)) return 0;
    int n = 0;
    for (int d = 1; d <= 8; ++d) n += Ink(image, x + kDx[d], y + kDy[d]) ? 1 : 0;
    return n;
}

int CImageProcessor::CountTransitions(const OcrMatrix* image, int x, int y) const {
    if (!Valid(image) || !Interior(image, x, y)) return 0;
    // up, up-right, right, down-right, down, down-left, left, up-left
    static constexpr int ring[8] = {7, 8, 1, 2, 3, 4, 5, 6};
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        const int a = ring[i], b = ring[(i + 1) % 8];
        // Counts background-to-ink steps clockwise round the ring: a stroke end with one neighbour
        // gives 1, and the middle of a 1-wide line gives 2.
        if (!Ink(image, x + kDx[a], y + kDy[a]) && Ink(image, x + kDx[b], y + kDy[b])) ++n;
    }
    return n;
}

bool CImageProcessor::IsSpurPixel(const OcrMatrix* image, int x, int y) const {
    if (!Valid(image) || !Interior(image, x, y)) return false;
    auto ink = [&](int dx, int dy) { return Ink(image, x + dx, y + dy); };
    const int here = LongestLineThrough(image, x, y);
    // 1: only the pixel below among left, up-left, up, up-right, right, down.
    if (!ink(-1, 0) && !ink(-1, -1) && !ink(0, -1) && !ink(1, -1) && !ink(1, 0) && ink(0, 1) &&
        here < LongestLineThrough(image, x, y + 1))
        return true;
    // The same test turned: ink only above, then only to the right, then only to the left, each
    // compared with the longest line through that ink neighbour; the pixels diagonally beside that
    // neighbour may be either ink or background.
    if (!ink(-1, 0) && !ink(-1, 1) && !ink(0, 1) && !ink(1, 1) && !ink(1, 0) && ink(0, -1) &&
        here < LongestLineThrough(image, x, y - 1))
        return true;
    if (!ink(0, -1) && !ink(-1, -1) && !ink(-1, 0) && !ink(-1, 1) && !ink(0, 1) && ink(1, 0) &&
        here < LongestLineThrough(image, x + 1, y))
        return true;
    if (!ink(0, -1) && !ink(1, -1) && !ink(1, 0) && !ink(1, 1) && !ink(0, 1) && ink(-1, 0) &&
        here < LongestLineThrough(image, x - 1, y))
        return true;
    return false;
}

OcrMatrix* CImageProcessor::RemoveSpurs(const OcrMatrix* image) const {
    if (!Valid(image)) return nullptr;
    OcrMatrix* out = CloneOcrMatrix(image);
    if (!out) return nullptr;
    auto* px = static_cast<uint8_t*>(out->data);
    // Every test reads the input, not the copy, so clearing one spur does not change the tests on
    // later pixels.
    for (int y = 1; y < image->rows - 1; ++y)
        for (int x = 1; x < image->cols - 1; ++x)
            if (Ink(image, x, y) && IsSpurPixel(image, x, y))
                px[static_cast<size_t>(y) * image->cols + x] = 0;
    return out;
}

OcrMatrix* CImageProcessor::Thin(const OcrMatrix* image) const {
    if (!Valid(image)) return nullptr;
    OcrMatrix* work = CloneOcrMatrix(image);
    if (!work) return nullptr;
    auto* px = static_cast<uint8_t*>(work->data);
    const int R = image->rows, C = image->cols;
    auto in = [&](int x, int y) { return Ink(image, x, y) ? 1 : 0; };
    std::vector<size_t> flagged;
    try {
        // Reserved for every pixel up front, so the push_back calls below need no further
        // allocation.
        flagged.reserve(static_cast<size_t>(R) * C);
    } catch (const std::bad_alloc&) {
        FreeOcrMatrix(&work);
        return nullptr;
    }
    for (;;) {
        size_t deletedInSecond = 0;
        for (int pass = 0; pass < 2; ++pass) {
            flagged.clear();
            for (int y = 1; y < R - 1; ++y) {
                for (int x = 1; x < C - 1; ++x) {
                    if (!Ink(work, x, y)) continue;
                    const int n = CountInkNeighbours(work, x, y);
                    // A candidate has 3 to 6 ink neighbours and exactly one background-to-ink
                    // transition, so stroke ends and pixels that join separate parts are kept.
                    if (n < 3 || n > 6 || CountTransitions(work, x, y) != 1) continue;
                    const int p3 = in(x + 1, y - 1), p5 = in(x + 1, y + 1), p7 = in(x - 1, y + 1),
                              p9 = in(x - 1, y - 1);
                    const bool ok = pass == 0 ? (p3 * p5 * p7 == 0 && p5 * p7 * p9 == 0)
                                              : (p3 * p5 * p9 == 0 && p3 * p7 * p9 == 0);
                    if (ok) flagged.push_back(static_cast<size_t>(y) * C + x);
                }
            }
            // Flagged pixels are cleared only after the whole scan, so each pass decides from one
            // fixed state.
            for (size_t i : flagged) px[i] = 0;
            if (pass == 1) deletedInSecond = flagged.size();
        }
        if (deletedInSecond == 0) break;
    }
    return work;
}

}  // namespace ocr
