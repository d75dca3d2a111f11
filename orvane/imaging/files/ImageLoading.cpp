/*
 * Turns a decoded bitmap in memory into a cv::Mat copy, and loads an image file as a three-channel
 * BGR cv::Mat. CImageToMat copies row by row through the pitch, so row padding and bottom-up
 * buffers come out as a compact top-down image. LoadImageAsBgr first reads the file's declared
 * header to refuse alpha or deeper-than-8-bit pictures, then decodes through ReadImageQuietly and
 * expands one channel to three. Both give an empty Mat instead of throwing when OpenCV raises.
 */
#include "files/ImageLoading.h"

#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "files/DeclaredSize.h"
#include "files/QuietImageRead.h"

namespace imaging {

cv::Mat CImageToMat(const BitmapView& bitmap) {
    if (!bitmap.bits || bitmap.width <= 0 || bitmap.height <= 0) return {};
    try {
        // The product is formed in ptrdiff_t, so a large pitch times y cannot overflow int, and a
        // negative pitch steps backwards from bits (pitch -300, y 2: bits - 600).
        auto row = [&](int y) { return bitmap.bits + static_cast<ptrdiff_t>(y) * bitmap.pitch; };
        switch (bitmap.bitsPerPixel) {
            case 24: {
                cv::Mat out(bitmap.height, bitmap.width, CV_8UC3);
                for (int y = 0; y < bitmap.height; ++y)
                    std::memcpy(out.ptr(y), row(y), static_cast<size_t>(bitmap.width) * 3);
                return out;
            }
            case 8: {
                cv::Mat out(bitmap.height, bitmap.width, CV_8UC1);
                for (int y = 0; y < bitmap.height; ++y)
                    std::memcpy(out.ptr(y), row(y), static_cast<size_t>(bitmap.width));
                return out;
            }
            case 1: {
                uint8_t level[2] = {255, 0};  // clear bit white, set bit black
                if (bitmap.palette && bitmap.paletteSize >= 2) {
                    for (int i = 0; i < 2; ++i) {
                        const uint8_t* e = bitmap.palette + 4 * i;
                        // Palette entries are blue, green, red, so the weights are 114, 587 and
                        // 299 per thousand, and +500 rounds: white (255, 255, 255) gives 255500 /
                        // 1000 = 255.
                        level[i] = static_cast<uint8_t>((e[0] * 114 + e[1] * 587 + e[2] * 299 + 500) / 1000);
                    }
                }
                cv::Mat out(bitmap.height, bitmap.width, CV_8UC1);
                for (int y = 0; y < bitmap.height; ++y) {
                    const uint8_t* src = row(y);
                    uint8_t* dst = out.ptr(y);
                    // x >> 3 picks the byte and 7 - (x & 7) the bit, most significant first: x 10
                    // reads bit 5 of byte 1.
                    for (int x = 0; x < bitmap.width; ++x) dst[x] = level[(src[x >> 3] >> (7 - (x & 7))) & 1];
                }
                return out;
            }
            // Other depths give an empty image, and 32 bits is one of them.
            default:
                return {};
        }
    } catch (const cv::Exception&) {
        return {};
    }
}

cv::Mat LoadImageAsBgr(const std::string& path) {
    if (path.empty()) return {};
    DeclaredPicture declared;
    // The file is refused from its header before any decoding, and also when the header cannot be
    // read.
    if (!ReadDeclaredPicture(path, &declared) || declared.alpha || declared.bitsPerSample > 8) return {};
    try {
        // grey or colour by its header: decoded straight into BGR, without a grey picture before it
        const int flags =
            declared.opaque ? cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION : cv::IMREAD_UNCHANGED;
        cv::Mat loaded = ReadImageQuietly(path, flags);
        // A 16-bit or multi-dimensional result is refused here even when the header did not say
        // so.
        if (loaded.empty() || loaded.depth() != CV_8U || loaded.dims != 2) return {};
        if (loaded.channels() == 3) return loaded;
        // Two- or four-channel results are refused rather than converted.
        if (loaded.channels() != 1) return {};
        cv::Mat bgr;
        cv::cvtColor(loaded, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    } catch (const cv::Exception&) {
        return {};
    }
}

}  // namespace imaging
