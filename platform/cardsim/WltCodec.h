#pragma once
// Photo formats of the simulated card-reader SDK.
//
// "XP.wlt" here is our own 1024-byte format, not the vendor's: the photo reduced to a 20 x 25 grid of
// RGB565 cells, which the decoder enlarges again (bilinear) to the card photo size of 102 x 126.
//   bytes 0-3   "SWLT"
//   byte  4     format version, 1
//   bytes 5, 6  grid width and height
//   byte  7     0
//   bytes 8-11  decoded width and height, 16-bit little-endian each
//   bytes 12-   grid cells, row by row from the top, 16-bit little-endian RGB565
//   the rest    zero up to 1024 bytes
// The decoded photo is a 24-bit bottom-up BMP, the form the vendor's SDK leaves as "zp.bmp".
// Pure functions, safe from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace cardsim {

// A 24-bit picture, rows from the top, 3 bytes per pixel in B, G, R order, no row padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};

inline constexpr int kWltSize = 1024;
inline constexpr int kPhotoWidth = 102;
inline constexpr int kPhotoHeight = 126;

// Decoder results, as the photo decoder reports them.
inline constexpr int kWltOk = 1;
inline constexpr int kWltDecodeError = -1;
inline constexpr int kWltBadSuffix = -2;
inline constexpr int kWltOpenError = -3;
inline constexpr int kWltBadFormat = -4;
inline constexpr int kWltDeviceError = -6;

// The 1024 bytes of the compressed photo. An empty photo encodes as mid grey.
std::vector<uint8_t> EncodeWlt(const RgbImage& photo);
// Decodes a compressed photo: kWltOk, kWltBadFormat (too short, wrong magic or version) or
// kWltDecodeError (grid or size out of range, cells past the end). out is set only on success.
int DecodeWlt(const std::vector<uint8_t>& data, RgbImage& out);

// A stand-in portrait (head and shoulders on a light background) tinted by seed, for cards that name no
// photo file.
RgbImage PlaceholderPhoto(uint32_t seed);

// Reads an uncompressed 24-bit BMP (bottom-up or top-down). False when the file is missing or is not
// such a bitmap.
bool ReadBmp24(const std::string& path, RgbImage& out);
// Encodes a 24-bit bottom-up BMP with rows padded to four bytes.
std::vector<uint8_t> EncodeBmp24(const RgbImage& image);
// Writes bytes to path, replacing the file atomically, readable by its owner only (the files hold card
// data), or with the permission bits mode when a scenario asks for a vendor's own. False on failure.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, int mode = 0600);
// The whole file (platform::ReadWholeFile: a regular file of this user), or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace cardsim
