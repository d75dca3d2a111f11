/*
 * Converts packed YUY2 to BGR with integer BT.601 arithmetic, one four-byte group at a time into
 * two three-byte pixels.
 */
#include "source/decode/Yuy2Conversion.h"

namespace {

inline unsigned char Clamp255(int v) {
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void PutPixel(unsigned char* dst, int c, int d, int e) {
    // The 298C term is shared by all three channels; the added 128 rounds the later shift by 8.
    const int base = 298 * c + 128;
    dst[0] = Clamp255((base + 516 * d) >> 8);
    dst[1] = Clamp255((base - 100 * d - 208 * e) >> 8);
    dst[2] = Clamp255((base + 409 * e) >> 8);
}

}  // namespace

bool Yuy2ToBgr(const unsigned char* src, unsigned char* dst, int width, int height) {
    if (width < 0 || height < 0 || (width % 2) != 0) return false;
    if (width == 0 || height == 0) return true;
    if (src == nullptr || dst == nullptr) return false;
    // An even width gives width / 2 groups per row; 640 x 480 gives 320 * 480 = 153600 groups.
    const size_t pairs = static_cast<size_t>(width) / 2 * static_cast<size_t>(height);
    for (size_t i = 0; i < pairs; ++i, src += 4, dst += 6) {
        const int d = src[1] - 128;
        const int e = src[3] - 128;
        PutPixel(dst, src[0] - 16, d, e);
        PutPixel(dst + 3, src[2] - 16, d, e);
    }
    return true;
}
