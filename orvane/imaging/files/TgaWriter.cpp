/*
 * Writes an 8-bit grey or BGR cv::Mat as an uncompressed TGA file: the 18-byte header first, then
 * the rows from the bottom up.
 */
#include "files/TgaWriter.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace imaging {

bool WriteTgaFile(const std::string& path, const cv::Mat& image) {
    if (path.empty() || image.empty() || image.depth() != CV_8U || image.dims != 2) return false;
    const int channels = image.channels();
    if (channels != 1 && channels != 3) return false;
    if (image.cols > 0xFFFF || image.rows > 0xFFFF) return false;

    uint8_t header[18] = {};
    header[2] = channels == 3 ? 2 : 3;  // image type: uncompressed true colour / grey
    // Width and height are little-endian 16-bit fields, hence the 65535 limit above.
    header[12] = static_cast<uint8_t>(image.cols & 0xFF);
    header[13] = static_cast<uint8_t>(image.cols >> 8);
    header[14] = static_cast<uint8_t>(image.rows & 0xFF);
    header[15] = static_cast<uint8_t>(image.rows >> 8);
    header[16] = static_cast<uint8_t>(channels * 8);
    header[17] = 0;  // bottom-left origin, no alpha bits

    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;
    const size_t rowBytes = static_cast<size_t>(image.cols) * channels;
    // Each row is written through ptr(y), so a Mat that is not continuous, such as a region, also
    // works; OpenCV's BGR order is already TGA's byte order, so a 300 × 200 image makes 18 + 900 ×
    // 200 bytes.
    for (int y = image.rows - 1; ok && y >= 0; --y) ok = fwrite(image.ptr(y), 1, rowBytes, file) == rowBytes;
    if (fclose(file) != 0) ok = false;
    if (!ok) remove(path.c_str());
    return ok;
}

}  // namespace imaging
