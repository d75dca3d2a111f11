#pragma once
// Encoders of our own for the formats whose writing must not depend on the OpenCV codecs: uncompressed
// TGA, which OpenCV cannot write, and Sun raster, which OpenCV encodes only through a temporary file of its
// own in the system temporary folder. Both take 8-bit images of one or three channels, encode into memory
// and throw nothing.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace imaging {

// Uncompressed TGA: type 2 (true colour, 24 bits, BGR) for three-channel images and type 3 (grey, 8 bits)
// for one-channel images. Rows are stored bottom row first with the bottom-left origin flag, so readers
// show the picture upright. False, *out untouched, for an empty image, a depth other than 8 bits, a
// channel count other than 1 or 3, or a side above 65535 pixels.
bool EncodeTga(const cv::Mat& image, std::vector<uint8_t>* out);

// Sun raster, as OpenCV's codec lays it out: the 32-byte big-endian header (magic 0x59a66a95, width,
// height, depth 24 or 8, data length, type 1 "standard", no colour map), then the rows top to bottom,
// BGR or grey, each padded with a zero byte to an even length. False, *out untouched, for an empty image,
// a depth other than 8 bits, a channel count other than 1 or 3, or data longer than 4 GiB.
bool EncodeSunRaster(const cv::Mat& image, std::vector<uint8_t>* out);

// Dots per inch as the whole pixels per metre that PNG and BMP store (300 dpi: 11811).
uint32_t PixelsPerMetre(int dpi);

// Records xDpi × yDpi (dots per inch, above 0) in an encoded PNG: its pHYs chunk (unit metre) is
// rewritten, or one is put right after the IHDR chunk. False, the bytes untouched, for data that do not
// start with an IHDR chunk.
bool SetPngResolution(std::vector<uint8_t>* png, int xDpi, int yDpi);

// Records xDpi × yDpi in the pixels per metre of an encoded BMP's information header. False, the bytes
// untouched, for data too short to hold that header or without the "BM" signature.
bool SetBmpResolution(std::vector<uint8_t>* bmp, int xDpi, int yDpi);

}  // namespace imaging
