#pragma once
// Media-type identifiers of camera frames: 16-byte GUIDs as the capture sources and the preview's frame
// slots carry them, and the small video format record a frame receiver is connected with.
#include <cstdint>
#include <cstring>

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend bool operator==(const Guid& a, const Guid& b) {
        return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
               std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
    }
};

// Packed 4:2:2 frames: each four bytes Y0, U, Y1, V give two pixels.
inline constexpr Guid MEDIASUBTYPE_YUY2{
    0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Motion JPEG: each frame is one JPEG picture (Huffman tables may be missing).
inline constexpr Guid MEDIASUBTYPE_MJPG{
    0x47504A4D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// 24-bit B, G, R pixels. Raw frames of this type are bottom-up device-independent bitmaps; decoded frame
// slots carry it for packed top-down rows.
inline constexpr Guid MEDIASUBTYPE_RGB24{
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

inline constexpr Guid MEDIATYPE_Video{
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid FORMAT_VideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// The format a frame receiver is connected with: major type, subtype, format-block type and the video
// format's width, height and bits per pixel.
struct VideoMediaType {
    Guid majorType;
    Guid subtype;
    Guid formatType;
    int width = 0;
    int height = 0;
    int bitCount = 0;
};
