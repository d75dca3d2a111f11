/*
 * Builds uncompressed TGA and Sun raster files in memory from 8-bit images of one or three
 * channels, and writes dots per inch into PNG and BMP bytes that are already encoded. Encodable
 * gates both encoders, and each copies whole rows with memcpy from ptr(y), so padded strides are
 * fine. PixelsPerMetre feeds both resolution patchers, and the PNG path uses the big-endian
 * helpers and PngCrc to build its pHYs chunk.
 */
#include "files/ImageEncoders.h"

#include <cstring>

namespace imaging {
namespace {

// Both encoders take rows through ptr(y), which needs a 2-D matrix.
bool Encodable(const cv::Mat& image) {
    return !image.empty() && image.depth() == CV_8U && image.dims == 2 &&
           (image.channels() == 1 || image.channels() == 3);
}

void PutBigEndian32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t GetBigEndian32(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// The CRC-32 of PNG chunks (ISO 3309, reflected, polynomial 0xEDB88320).
uint32_t PngCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

bool EncodeTga(const cv::Mat& image, std::vector<uint8_t>* out) {
    if (!out || !Encodable(image) || image.cols > 0xFFFF || image.rows > 0xFFFF) return false;
    const int channels = image.channels();
    const size_t rowBytes = static_cast<size_t>(image.cols) * channels;
    // Header bytes not set below stay zero: no ID field, no colour map, origin 0,0.
    std::vector<uint8_t> bytes(18 + rowBytes * image.rows);
    uint8_t* header = bytes.data();
    header[2] = channels == 3 ? 2 : 3;  // image type: uncompressed true colour / grey
    header[12] = static_cast<uint8_t>(image.cols & 0xFF);
    header[13] = static_cast<uint8_t>(image.cols >> 8);
    header[14] = static_cast<uint8_t>(image.rows & 0xFF);
    header[15] = static_cast<uint8_t>(image.rows >> 8);
    header[16] = static_cast<uint8_t>(channels * 8);
    header[17] = 0;  // bottom-left origin, no alpha bits
    uint8_t* row = bytes.data() + 18;
    // Source rows go from last to first, so the file starts with the bottom row, matching the
    // bottom-left origin of byte 17.
    for (int y = image.rows - 1; y >= 0; --y, row += rowBytes) std::memcpy(row, image.ptr(y), rowBytes);
    *out = std::move(bytes);
    return true;
}

bool EncodeSunRaster(const cv::Mat& image, std::vector<uint8_t>* out) {
    if (!out || !Encodable(image)) return false;
    const int channels = image.channels();
    const size_t rowBytes = static_cast<size_t>(image.cols) * channels;
    // Rounds each row up to an even length: 5 BGR pixels give 15 bytes, stored as 16, and the
    // extra byte stays zero from the fill.
    const size_t fileRow = (rowBytes + 1) & ~size_t{1};
    const size_t length = fileRow * image.rows;
    // The data length must fit the header's 32-bit field.
    if (length > 0xFFFFFFFFu) return false;
    std::vector<uint8_t> bytes(32 + length, 0);
    PutBigEndian32(&bytes[0], 0x59a66a95);
    PutBigEndian32(&bytes[4], static_cast<uint32_t>(image.cols));
    PutBigEndian32(&bytes[8], static_cast<uint32_t>(image.rows));
    PutBigEndian32(&bytes[12], static_cast<uint32_t>(channels * 8));
    PutBigEndian32(&bytes[16], static_cast<uint32_t>(length));
    PutBigEndian32(&bytes[20], 1);  // standard type, BGR pixels; colour map type and length stay 0
    uint8_t* row = bytes.data() + 32;
    for (int y = 0; y < image.rows; ++y, row += fileRow) std::memcpy(row, image.ptr(y), rowBytes);
    *out = std::move(bytes);
    return true;
}

uint32_t PixelsPerMetre(int dpi) {
    // Adding 127, half of 254, rounds to the nearest: 300 dpi gives 3000127 / 254 = 11811.
    return static_cast<uint32_t>((static_cast<int64_t>(dpi) * 10000 + 127) / 254);
}

bool SetPngResolution(std::vector<uint8_t>* png, int xDpi, int yDpi) {
    // signature, then chunks of length, type, data and CRC; the first chunk is IHDR with 13 bytes of data
    constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    // IHDR's type sits at byte 12, after the 8-byte signature and its 4-byte length.
    if (!png || png->size() < kAfterHeader || std::memcmp(png->data() + 12, "IHDR", 4) != 0) return false;
    uint8_t chunk[4 + 4 + 9 + 4] = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
    PutBigEndian32(chunk + 8, PixelsPerMetre(xDpi));
    PutBigEndian32(chunk + 12, PixelsPerMetre(yDpi));
    chunk[16] = 1;  // the unit is the metre
    // The CRC covers the type and the 9 data bytes, not the length.
    PutBigEndian32(chunk + 17, PngCrc(chunk + 4, 4 + 9));
    // a pHYs chunk comes before the image data
    for (size_t at = 8; at + 12 <= png->size();) {
        const uint32_t length = GetBigEndian32(png->data() + at);
        const uint8_t* type = png->data() + at + 4;
        // Stops at the first IDAT or at a length running past the end. at + 12 <= size keeps the
        // subtraction from wrapping.
        if (std::memcmp(type, "IDAT", 4) == 0 || length > png->size() - at - 12) break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            // An existing pHYs of 9 data bytes has the same 21-byte size, so it is overwritten in
            // place.
            std::memcpy(png->data() + at, chunk, sizeof chunk);
            return true;
        }
        at += 12 + length;
    }
    // Reached when no pHYs precedes the image data: the chunk goes at byte 33, right after IHDR.
    png->insert(png->begin() + kAfterHeader, chunk, chunk + sizeof chunk);
    return true;
}

bool SetBmpResolution(std::vector<uint8_t>* bmp, int xDpi, int yDpi) {
    // the 14-byte file header, then the information header with the pixels per metre at its bytes 24..31
    if (!bmp || bmp->size() < 14 + 40 || (*bmp)[0] != 'B' || (*bmp)[1] != 'M') return false;
    const uint32_t values[2] = {PixelsPerMetre(xDpi), PixelsPerMetre(yDpi)};
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 4; ++i) (*bmp)[38 + 4 * v + i] = static_cast<uint8_t>(values[v] >> (8 * i));
    return true;
}

}  // namespace imaging
