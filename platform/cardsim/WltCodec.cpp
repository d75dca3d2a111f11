/*
 * Converts card photos between in-memory B, G, R pictures, the fixed 1024-byte grid format, and
 * 24-bit BMP files. EncodeWlt averages a picture into 20 x 25 RGB565 cells. DecodeWlt scales such
 * a grid back up bilinearly to the size stored in its header. GetBmp's path is DecodeWlt, then
 * EncodeBmp24, then WriteWholeFile. ReadBmp24 and ReadWholeFile read files back in,
 * PlaceholderPhoto draws a portrait from a seed, and every multi-byte field is little-endian
 * through the Get/Put helpers.
 */
#include "WltCodec.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "FileReads.h"
#include "FileWrites.h"

namespace cardsim {

namespace {

constexpr int kGridWidth = 20;
constexpr int kGridHeight = 25;
constexpr int kHeaderSize = 12;
// Caps each decoded side, so a header can never ask for more than 1024 x 1024 x 3 bytes of output.
constexpr int kMaxDecodedSide = 1024;

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}
// Put16 keeps only the low 16 bits of v; Put32 stores v as two such halves, low half first.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// Mean colour (B, G, R) of the source pixels that fall into grid cell (cx, cy).
void CellMean(const RgbImage& src, int cx, int cy, double bgr[3]) {
    // Integer division splits the source evenly: at width 300, cell 0 covers x 0 to 14 and cell 1
    // covers 15 to 29. When the picture is narrower than the grid, the max forces one pixel, so at
    // width 10 cells 0 and 1 both read column 0.
    const int x0 = cx * src.width / kGridWidth;
    const int x1 = std::max(x0 + 1, (cx + 1) * src.width / kGridWidth);
    const int y0 = cy * src.height / kGridHeight;
    const int y1 = std::max(y0 + 1, (cy + 1) * src.height / kGridHeight);
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (int y = y0; y < y1 && y < src.height; ++y) {
        for (int x = x0; x < x1 && x < src.width; ++x) {
            const uint8_t* p = &src.bgr[(static_cast<size_t>(y) * src.width + x) * 3];
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++count;
        }
    }
    for (int c = 0; c < 3; ++c) bgr[c] = count ? sum[c] / count : 128.0;
}

}  // namespace

std::vector<uint8_t> EncodeWlt(const RgbImage& photo) {
    // Zero-filled, so byte 7 and everything from byte 1012, after the last cell, stays zero.
    std::vector<uint8_t> out(kWltSize, 0);
    std::memcpy(out.data(), "SWLT", 4);
    out[4] = 1;
    out[5] = kGridWidth;
    out[6] = kGridHeight;
    Put16(&out[8], kPhotoWidth);
    Put16(&out[10], kPhotoHeight);
    const bool usable = photo.width > 0 && photo.height > 0 &&
                        photo.bgr.size() >= static_cast<size_t>(photo.width) * photo.height * 3;
    for (int cy = 0; cy < kGridHeight; ++cy) {
        for (int cx = 0; cx < kGridWidth; ++cx) {
            double bgr[3] = {128, 128, 128};
            if (usable) CellMean(photo, cx, cy, bgr);
            // Means are rounded, then cut to 5, 6 and 5 bits: 255 gives red 31 and green 63, and
            // 128 gives 16 and 32.
            const uint32_t r = static_cast<uint32_t>(std::lround(bgr[2])) >> 3;
            const uint32_t g = static_cast<uint32_t>(std::lround(bgr[1])) >> 2;
            const uint32_t b = static_cast<uint32_t>(std::lround(bgr[0])) >> 3;
            // Cell (cx, cy) sits at 12 + (cy * 20 + cx) * 2, so the last cell (19, 24) fills bytes
            // 1010 and 1011; pure red packs as 0xF800.
            Put16(&out[kHeaderSize + (cy * kGridWidth + cx) * 2], (r << 11) | (g << 5) | b);
        }
    }
    return out;
}

int DecodeWlt(const std::vector<uint8_t>& data, RgbImage& out) {
    if (data.size() < static_cast<size_t>(kHeaderSize) || std::memcmp(data.data(), "SWLT", 4) != 0 ||
        data[4] != 1)
        return kWltBadFormat;
    // Grid and size come from the header, not the constants, so any grid up to 255 x 255 decodes;
    // the length check covers exactly gw * gh cells.
    const int gw = data[5];
    const int gh = data[6];
    const int width = Get16(&data[8]);
    const int height = Get16(&data[10]);
    if (gw == 0 || gh == 0 || width == 0 || height == 0 || width > kMaxDecodedSide ||
        height > kMaxDecodedSide || data.size() < static_cast<size_t>(kHeaderSize + gw * gh * 2))
        return kWltDecodeError;

    // Scales a cell channel back to 0-255, so 31 and 63 both become 255; c follows the B, G, R
    // byte order, with blue in the low five bits.
    auto cell = [&](int x, int y, int c) -> double {
        const uint32_t v = Get16(&data[kHeaderSize + (y * gw + x) * 2]);
        switch (c) {
            case 0:
                return ((v & 0x1F) * 255.0) / 31.0;
            case 1:
                return (((v >> 5) & 0x3F) * 255.0) / 63.0;
            default:
                return ((v >> 11) * 255.0) / 31.0;
        }
    };
    RgbImage img;
    img.width = width;
    img.height = height;
    img.bgr.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // cell centres sit at (i + 0.5) * cell size
        const double fy = std::clamp((y + 0.5) * gh / height - 0.5, 0.0, gh - 1.0);
        const int y0 = static_cast<int>(fy);
        // On the last cell y1 equals y0, so the blend never reads past the grid.
        const int y1 = std::min(y0 + 1, gh - 1);
        const double wy = fy - y0;
        for (int x = 0; x < width; ++x) {
            const double fx = std::clamp((x + 0.5) * gw / width - 0.5, 0.0, gw - 1.0);
            const int x0 = static_cast<int>(fx);
            const int x1 = std::min(x0 + 1, gw - 1);
            const double wx = fx - x0;
            for (int c = 0; c < 3; ++c) {
                const double top = cell(x0, y0, c) * (1 - wx) + cell(x1, y0, c) * wx;
                const double bottom = cell(x0, y1, c) * (1 - wx) + cell(x1, y1, c) * wx;
                img.bgr[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(std::lround(top * (1 - wy) + bottom * wy), 0L, 255L));
            }
        }
    }
    // out is replaced only here, after every check has passed.
    out = std::move(img);
    return kWltOk;
}

RgbImage PlaceholderPhoto(uint32_t seed) {
    RgbImage img;
    img.width = kPhotoWidth;
    img.height = kPhotoHeight;
    img.bgr.resize(static_cast<size_t>(img.width) * img.height * 3);
    // Tint channels stay in fixed ranges: B 60-149, G 50-109, R 40-89. Seed 100 gives 70, 64 and
    // 47.
    const uint8_t tint[3] = {static_cast<uint8_t>(60 + seed % 90), static_cast<uint8_t>(50 + (seed / 7) % 60),
                             static_cast<uint8_t>(40 + (seed / 13) % 50)};
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // The shoulder ellipse is centred at row 130, below the 126 rows, so only its upper
            // part from row 96 shows; the head is tested first.
            const double hx = (x - 51.0) / 24.0, hy = (y - 52.0) / 30.0;   // head
            const double sx = (x - 51.0) / 48.0, sy = (y - 130.0) / 34.0;  // shoulders
            uint8_t* p = &img.bgr[(static_cast<size_t>(y) * img.width + x) * 3];
            if (hx * hx + hy * hy <= 1.0) {
                p[0] = 150, p[1] = 180, p[2] = 225;
            } else if (sx * sx + sy * sy <= 1.0) {
                p[0] = tint[0], p[1] = tint[1], p[2] = tint[2];
            } else {
                p[0] = 245, p[1] = 240, p[2] = 235;
            }
        }
    }
    return img;
}

// Reads at most platform::kDataFileMaxBytes; on failure bytes is left as it was.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const platform::WholeFile file = platform::ReadWholeFile(path, platform::kDataFileMaxBytes);
    if (!file.Ok()) return false;
    bytes.assign(file.bytes.begin(), file.bytes.end());
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, int mode) {
    if (!platform::AtomicReplaceFile(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            platform::FileAccess::OwnerOnly))
        return false;
    // The file is always written owner-only first, and any other mode is applied afterwards by
    // chmod. If chmod fails the result is false, though the new contents are already in place.
    return mode == 0600 || ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool ReadBmp24(const std::string& path, RgbImage& out) {
    std::vector<uint8_t> d;
    // 54 bytes cover the 14-byte file header and the 40-byte info header; fields are read at fixed
    // offsets 10 through 30.
    if (!ReadWholeFile(path, d) || d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const uint32_t offset = Get32(&d[10]);
    const uint32_t headerSize = Get32(&d[14]);
    if (headerSize < 40) return false;
    const int32_t width = static_cast<int32_t>(Get32(&d[18]));
    const int32_t rawHeight = static_cast<int32_t>(Get32(&d[22]));
    const uint16_t bits = Get16(&d[28]);
    const uint32_t compression = Get32(&d[30]);
    if (bits != 24 || compression != 0 || width <= 0 || width > 8192 || rawHeight == 0 || rawHeight < -8192 ||
        rawHeight > 8192)
        return false;
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    // Rows are padded to a multiple of four bytes: width 7 needs 21 bytes and gets a stride of 24,
    // while width 8 is exactly 24.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    // Testing offset first keeps the subtraction from wrapping.
    if (offset > d.size() || d.size() - offset < stride * height) return false;
    RgbImage img;
    img.width = width;
    img.height = height;
    img.bgr.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Bottom-up files store the lowest row first, so output row 0 comes from the last stored
        // row.
        const size_t srcRow = bottomUp ? height - 1 - y : y;
        std::memcpy(&img.bgr[static_cast<size_t>(y) * width * 3], &d[offset + srcRow * stride],
                    static_cast<size_t>(width) * 3);
    }
    out = std::move(img);
    return true;
}

std::vector<uint8_t> EncodeBmp24(const RgbImage& image) {
    const size_t stride = (static_cast<size_t>(image.width) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t pixels = stride * image.height;
    // Row padding and the compression field stay zero from the fill.
    std::vector<uint8_t> out(54 + pixels, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(&out[2], static_cast<uint32_t>(out.size()));
    Put32(&out[10], 54);
    Put32(&out[14], 40);
    Put32(&out[18], static_cast<uint32_t>(image.width));
    Put32(&out[22], static_cast<uint32_t>(image.height));
    Put16(&out[26], 1);
    Put16(&out[28], 24);
    Put32(&out[34], static_cast<uint32_t>(pixels));
    for (int y = 0; y < image.height; ++y) {
        // Rows are written in reverse, matching the positive height; a 7 x 5 picture gives 54 + 24
        // * 5 = 174 bytes.
        std::memcpy(&out[54 + (image.height - 1 - y) * stride],
                    &image.bgr[static_cast<size_t>(y) * image.width * 3],
                    static_cast<size_t>(image.width) * 3);
    }
    return out;
}

}  // namespace cardsim
