#pragma once
// Quarter turns of packed 24-bit frames: 3 bytes per pixel in B, G, R order, top-down rows of width * 3
// bytes without padding. Stateless and thread-safe; throw nothing.
//
// Angles are taken modulo 360 (so -90 is 270); an angle that is not a multiple of 90 is refused. 90 turns
// clockwise (source pixel (x, y) lands at (H - 1 - y, x)), 270 counter-clockwise ((x, y) lands at
// (y, W - 1 - x)); pixels move exactly. A quarter turn writes a frame of H columns and W rows.

// Turns the width x height frame source into destination (width * height * 3 bytes, not overlapping
// source): 0 copies, 90 and 270 are quarter turns, 180 reverses the pixel order. False for null pointers,
// a size that is not positive, or an angle that is not a multiple of 90.
bool RotateBgr24(int angle, int width, unsigned char* destination, const unsigned char* source, int height);

// The quarter turns alone: false for null pointers, a size that is not positive, or an angle that is not
// an odd multiple of 90.
bool RotateBgr24Quarter(int width, unsigned char* destination, const unsigned char* source, int height,
                        int angle);

// angle modulo 360 in 0..359.
inline int NormalizeQuarterAngle(int angle) {
    return ((angle % 360) + 360) % 360;
}
