/*
 * Two stateless helpers: a half-turn copy of a packed 24-bit frame, and a rounded rotation of a
 * point about a rotated rectangle's centre.
 */
#include "frame/Rgb24Frame.h"

#include <cmath>

namespace imaging {

void ReverseRgbPixels(int width, const unsigned char* src, unsigned char* dst, int height) {
    if (!src || !dst || width <= 0 || height <= 0) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // s starts at the last pixel: for 2 × 2 pixels, count is 4 and s is src + 9.
    const unsigned char* s = src + (count - 1) * 3;
    for (size_t i = 0; i < count; ++i, s -= 3, dst += 3) {
        dst[0] = s[0];
        dst[1] = s[1];
        dst[2] = s[2];
    }
}

void RotatePointRounded(const cv::RotatedRect& r, cv::Point* out, float x, float y) {
    if (!out) return;
    const float a = r.angle * static_cast<float>(CV_PI) / 180.0f;
    const float dx = x - r.center.x;
    const float dy = y - r.center.y;
    const float c = std::cos(a);
    const float s = std::sin(a);
    out->x = static_cast<int>(r.center.x + dx * c - dy * s + 0.5f);
    out->y = static_cast<int>(r.center.y + dx * s + dy * c + 0.5f);
}

}  // namespace imaging
