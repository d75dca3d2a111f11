#pragma once
// Helpers for packed 24-bit frames: 3 bytes per pixel in B, G, R order, rows back to back without padding.
// Stateless and thread-safe.
#include <opencv2/core.hpp>

namespace imaging {

// A picture rectangle (left, top, right, bottom) with the origin at the top-left; right and bottom are
// exclusive.
struct FrameRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Copies the width·height pixels of src into dst in reverse pixel order (last pixel first), each B, G, R
// triple intact: a half turn of the frame in either row order. Does nothing when src or dst is null or a
// size is not positive.
void ReverseRgbPixels(int width, const unsigned char* src, unsigned char* dst, int height);

// Turns (x, y) about the centre of r by r.angle degrees and rounds: (int)(value + 0.5) computed in float,
// which truncates toward zero (so -0.3 gives 0).
void RotatePointRounded(const cv::RotatedRect& r, cv::Point* out, float x, float y);

}  // namespace imaging
