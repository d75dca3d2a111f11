/*
 * Reads BMP files through Qt's decoder and writes them by hand. The image is converted to BGR888,
 * whose byte order matches BMP pixel storage. Header and pixel rows are built in one zero-filled
 * buffer, and the buffer is handed to an atomic file replace.
 */
#include "BmpFile.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "FileWrites.h"

namespace pennalo {

QImage LoadBmpFile(const std::string& path) {
    QImage image;
    // The "BMP" format argument makes Qt decode as BMP regardless of the file's extension.
    if (!image.load(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), "BMP")) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool SaveBitmapToBmpFile(const QImage& image, const std::string& path) {
    if (image.isNull() || path.empty()) return false;
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const uint32_t width = static_cast<uint32_t>(bgr.width());
    const uint32_t height = static_cast<uint32_t>(bgr.height());
    // Each row is padded to a multiple of 4 bytes. For width 5: (120+31)/32 = 4, times 4 gives 16
    // bytes, which is 15 pixel bytes plus 1 pad byte. For width 324 the result is exactly 972
    // bytes, with no padding.
    const uint32_t rowSize = ((24 * width + 31) / 32) * 4;
    const uint32_t imageSize = rowSize * height;

    // Zero-filling covers both the row padding bytes and every header field that is not written
    // below.
    std::vector<uint8_t> out(54 + static_cast<size_t>(imageSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out, 2, 54 + imageSize);
    PutU32(out, 10, 54);
    PutU32(out, 14, 40);
    PutU32(out, 18, width);
    PutU32(out, 22, height);  // positive: bottom-up rows
    PutU16(out, 26, 1);
    PutU16(out, 28, 24);
    // compression, image size, resolutions and colour counts stay 0
    for (uint32_t y = 0; y < height; ++y) {
        // Buffer row 0 takes the image's last scanline, because a positive height means bottom-up
        // storage.
        const uchar* src = bgr.constScanLine(static_cast<int>(height - 1 - y));
        // Only width × 3 bytes are copied, so the padding stays zero.
        std::memcpy(out.data() + 54 + static_cast<size_t>(y) * rowSize, src, static_cast<size_t>(width) * 3);
    }

    return platform::AtomicReplaceFile(
        path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()),
        platform::FileAccess::OwnerOnly);
}

}  // namespace pennalo
