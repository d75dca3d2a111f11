#include "files/ImageEncoders.h"

#include <cstring>

namespace imaging {
namespace {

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

}  // namespace

bool EncodeTga(const cv::Mat& image, std::vector<uint8_t>* out) {
    if (!out || !Encodable(image) || image.cols > 0xFFFF || image.rows > 0xFFFF) return false;
    const int channels = image.channels();
    const size_t rowBytes = static_cast<size_t>(image.cols) * channels;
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
    for (int y = image.rows - 1; y >= 0; --y, row += rowBytes) std::memcpy(row, image.ptr(y), rowBytes);
    *out = std::move(bytes);
    return true;
}

bool EncodeSunRaster(const cv::Mat& image, std::vector<uint8_t>* out) {
    if (!out || !Encodable(image)) return false;
    const int channels = image.channels();
    const size_t rowBytes = static_cast<size_t>(image.cols) * channels;
    const size_t fileRow = (rowBytes + 1) & ~size_t{1};
    const size_t length = fileRow * image.rows;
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

}  // namespace imaging
