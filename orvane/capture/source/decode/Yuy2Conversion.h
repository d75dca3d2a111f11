#pragma once
// Integer YUY2 to BGR conversion (ITU-R BT.601, studio range) shared by the frame decoder and the
// still-picture callback. Each four input bytes Y0, U, Y1, V give two pixels; with C = Y - 16, D = U - 128,
// E = V - 128: R = (298C + 409E + 128) >> 8, G = (298C - 100D - 208E + 128) >> 8, B = (298C + 516D + 128)
// >> 8, each clamped to 0..255 and written B, G, R. Rows keep their order.
#include <cstddef>

// Converts width x height pixels (width even) from src (width * height * 2 bytes) into dst
// (width * height * 3 bytes). False, with dst untouched, for null pointers, negative sizes or an odd width;
// an empty picture converts trivially (true).
bool Yuy2ToBgr(const unsigned char* src, unsigned char* dst, int width, int height);
