#pragma once
// Skeleton and line-length toolkit of the contour-direction feature, on type-1 images (nonzero = ink;
// x = column, y = row). Directions, with y downwards: 1 right, 2 down-right, 3 down, 4 down-left, 5 left,
// 6 up-left, 7 up, 8 up-right; d and d + 4 are opposite. Stateless: any thread. Functions returning an
// image return a new record owned by the caller, or null for a missing or non-type-1 image.
#include "matrix/OcrMatrix.h"

namespace ocr {

class CImageProcessor {
public:
    virtual ~CImageProcessor() = default;

    // Consecutive ink pixels from the neighbour of (x, y) in direction d onwards, stopping at background
    // or the image edge; -1 for a direction outside 1-8.
    int CountRun(const OcrMatrix* image, int x, int y, int direction) const;
    // Largest CountRun(d) + CountRun(d + 4) over d = 1..4 (the pixel itself not counted).
    int LongestLineThrough(const OcrMatrix* image, int x, int y) const;
    // Ink pixels among the 8 neighbours inside the image.
    int CountInkNeighbours(const OcrMatrix* image, int x, int y) const;
    // Background-to-ink changes once around the ring up, up-right, ..., up-left, up; 0 for border pixels.
    int CountTransitions(const OcrMatrix* image, int x, int y) const;
    // An interior end pixel whose single 4-neighbour lies on a longer line (four configurations).
    bool IsSpurPixel(const OcrMatrix* image, int x, int y) const;
    // Copy with every interior spur pixel of the input cleared (one pass, decided on the input).
    OcrMatrix* RemoveSpurs(const OcrMatrix* image) const;
    // Two-sub-pass thinning repeated until the second sub-pass deletes nothing. The neighbour count and
    // transitions are taken on the working image, the products P3·P5·P7, P5·P7·P9 (first sub-pass) and
    // P3·P5·P9, P3·P7·P9 (second) on the unthinned input, so thick bars keep more than one pixel.
    OcrMatrix* Thin(const OcrMatrix* image) const;
};

}  // namespace ocr
