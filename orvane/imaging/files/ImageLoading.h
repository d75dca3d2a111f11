#pragma once
// Conversion of loaded bitmaps into cv::Mat, and loading an image file as BGR. The capture save pipeline
// (CImageSaver, for the merge of two saved pages) and the PDF writer (for every page that is not a JPEG
// file) load their pages through these. Stateless, thread-safe, throw nothing.
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

namespace imaging {

// A decoded bitmap as an image loader holds it: rows top to bottom, pitch bytes apart (a negative pitch
// walks a bottom-up buffer), bitsPerPixel 1, 8, 24 or 32. 24-bit pixels are blue, green, red. palette,
// when given, holds paletteSize entries of blue, green, red, reserved bytes; only 1-bit bitmaps use it.
struct BitmapView {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bitsPerPixel = 0;
    const uint8_t* palette = nullptr;
    int paletteSize = 0;
};

// 24 bits: a three-channel BGR copy. 8 bits: a one-channel copy whose palette indexes are the grey
// levels. 1 bit: a one-channel image of 0 (black) and 255 (white), most significant bit first; with a
// two-entry palette each bit takes its entry's grey level (so min-is-white pages come out as black text
// on white), without one a set bit is black. Any other depth, or no bits: an empty image.
cv::Mat CImageToMat(const BitmapView& bitmap);

// Loads an image file (the formats of ReadImageQuietly) as a three-channel BGR image: colour files as
// they are, one-channel files (1-bit pages included, black text on white) expanded to three equal
// channels as they are decoded. Empty for an empty path, a file that does not load, or a picture that is
// not 8-bit grey or colour (alpha or 16-bit pictures, refused from the header where it says so).
cv::Mat LoadImageAsBgr(const std::string& path);

}  // namespace imaging
