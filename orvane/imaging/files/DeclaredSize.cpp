#include "files/DeclaredSize.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "FileReads.h"

namespace imaging {
namespace {

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

// a × b, held at the largest value instead of wrapping.
uint64_t Times(uint64_t a, uint64_t b) {
    return b != 0 && a > kMost / b ? kMost : a * b;
}

// Up to n bytes of fd from offset (fewer at the end of the file or on an error).
std::string ReadAt(int fd, uint64_t offset, size_t n) {
    std::string bytes(n, '\0');
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    return bytes;
}

uint64_t Unsigned(const std::string& bytes, size_t at, size_t width, bool bigEndian) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        const uint64_t b = static_cast<unsigned char>(bytes[at + (bigEndian ? i : width - 1 - i)]);
        v = (v << 8) | b;
    }
    return v;
}

bool SidesFit(uint64_t width, uint64_t height) {
    return width <= kMaxReadSide && height <= kMaxReadSide;
}

// The number of 8 x 8 blocks that cover width x height pixels.
uint64_t Blocks(uint64_t width, uint64_t height) {
    return ((width + 7) / 8) * ((height + 7) / 8);
}

// Deflate (PNG, TIFF): the longest match, 258 bytes, costs at least a 1-bit length code and a 1-bit
// distance code, so a byte of deflate data stands for at most 4 × 258 = 1032 bytes.
constexpr uint64_t kDeflateMostPerByte = 1032;

// GIF: the logical screen of header bytes 6 to 9. The canvas is made at the screen's size, so a screen
// that no picture of the file could cover is refused as well.
bool GifFits(const std::string& head, uint64_t fileBytes) {
    if (head.size() < 10) return true;
    const uint64_t width = Unsigned(head, 6, 2, false), height = Unsigned(head, 8, 2, false);
    return SidesFit(width, height) && width * height <= LzwMostOutput(fileBytes);
}

// PNG: the IHDR chunk, first after the signature. The rows (each with its filter byte) come out of
// deflate data.
bool PngFits(const std::string& head, uint64_t fileBytes) {
    if (head.size() < 26 || head.compare(12, 4, "IHDR") != 0) return true;
    const uint64_t width = Unsigned(head, 16, 4, true), height = Unsigned(head, 20, 4, true);
    if (!SidesFit(width, height)) return false;
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    const unsigned depth = static_cast<unsigned char>(head[24]), type = static_cast<unsigned char>(head[25]);
    if (type > 6 || kChannels[type] == 0) return true;  // libpng refuses it
    const uint64_t rowBytes = (width * depth * static_cast<uint64_t>(kChannels[type]) + 7) / 8 + 1;
    return rowBytes * height <= Times(fileBytes, kDeflateMostPerByte);
}

// JPEG: the frame header (SOFn), found by walking the marker segments before it. Every 8 x 8 block of
// the component of the finest sampling has its DC coefficient coded at least once, with a Huffman code
// of at least one bit, so a file of n bytes covers at most 8n blocks; a lossless frame codes every sample
// with at least one bit. Arithmetic coding has no such floor: only the sides are held there.
bool JpegFits(int fd, uint64_t fileBytes) {
    uint64_t at = 2;
    for (int segment = 0; segment < 1000; ++segment) {
        const std::string marker = ReadAt(fd, at, 4);
        if (marker.size() < 2 || static_cast<unsigned char>(marker[0]) != 0xFF) return true;
        const unsigned code = static_cast<unsigned char>(marker[1]);
        if (code == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // markers without a segment
            at += 2;
            continue;
        }
        if (code == 0xDA || code == 0xD9 || marker.size() < 4) return true;  // scan or end before a frame
        const uint64_t length = Unsigned(marker, 2, 2, true);
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!frame) {
            if (length < 2) return true;
            at += 2 + length;
            continue;
        }
        const std::string header = ReadAt(fd, at + 4, 5);
        if (header.size() < 5) return true;
        const uint64_t height = Unsigned(header, 1, 2, true), width = Unsigned(header, 3, 2, true);
        if (!SidesFit(width, height)) return false;
        const bool arithmetic = code >= 0xC9;
        const bool lossless = (code & 0x03) == 0x03;
        if (arithmetic) return true;
        if (lossless) return width * height <= Times(fileBytes, 8);
        return Blocks(width, height) <= Times(fileBytes, 8);
    }
    return true;
}

// TIFF (classic and BigTIFF): the first page's directory. What its strips decode to is bounded by the
// compression: none 1 byte per byte, PackBits 64 (a 2-byte run gives at most 128 bytes), LZW as GIF,
// deflate 1032; JPEG strips at least a bit per 8 x 8 block, the fax codings at least a bit per row.
// Other compressions have only their sides held.
bool TiffFits(int fd, const std::string& head, uint64_t fileBytes) {
    const bool big = head[0] == 'M';
    const uint64_t version = Unsigned(head, 2, 2, big);
    const bool bigTiff = version == 43;
    if (bigTiff && head.size() < 16) return true;
    const uint64_t directory = bigTiff ? Unsigned(head, 8, 8, big) : Unsigned(head, 4, 4, big);
    const size_t countWidth = bigTiff ? 8 : 2, entryWidth = bigTiff ? 20 : 12, valueWidth = bigTiff ? 8 : 4;
    const std::string countBytes = ReadAt(fd, directory, countWidth);
    if (countBytes.size() < countWidth) return true;
    const uint64_t count = Unsigned(countBytes, 0, countWidth, big);
    if (count == 0 || count > 4096) return true;
    const std::string entries = ReadAt(fd, directory + countWidth, static_cast<size_t>(count) * entryWidth);
    uint64_t width = 0, height = 0, bitsPerSample = 1, compression = 1, samples = 1;
    for (size_t i = 0; i + entryWidth <= entries.size(); i += entryWidth) {
        const uint64_t tag = Unsigned(entries, i, 2, big), type = Unsigned(entries, i + 2, 2, big);
        const uint64_t values = Unsigned(entries, i + 4, bigTiff ? 8 : 4, big);
        const size_t valueAt = i + 4 + (bigTiff ? 8 : 4);
        const size_t size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;  // SHORT, LONG, LONG8
        if (size == 0 || values == 0) continue;
        uint64_t value = 0;
        if (values <= valueWidth / size) {
            value = Unsigned(entries, valueAt, size, big);
        } else {  // the values lie elsewhere: the first one is enough (samples have one depth)
            const std::string first = ReadAt(fd, Unsigned(entries, valueAt, valueWidth, big), size);
            if (first.size() < size) continue;
            value = Unsigned(first, 0, size, big);
        }
        switch (tag) {
            case 256:
                width = value;
                break;
            case 257:
                height = value;
                break;
            case 258:
                bitsPerSample = value;
                break;
            case 259:
                compression = value;
                break;
            case 277:
                samples = value;
                break;
            default:
                break;
        }
    }
    if (width == 0 || height == 0) return true;
    if (!SidesFit(width, height)) return false;
    const uint64_t bitsPerPixel = Times(std::max<uint64_t>(bitsPerSample, 1), std::max<uint64_t>(samples, 1));
    const uint64_t raw = Times((Times(width, bitsPerPixel) + 7) / 8, height);
    switch (compression) {
        case 1:
            return raw <= fileBytes;
        case 32773:
            return raw <= Times(fileBytes, 64);
        case 5:
            return raw <= LzwMostOutput(fileBytes);
        case 8:
        case 32946:
            return raw <= Times(fileBytes, kDeflateMostPerByte);
        case 6:
        case 7:
            return Blocks(width, height) <= Times(fileBytes, 8);
        case 2:
        case 3:
        case 4:
            return height <= Times(fileBytes, 8);
        default:
            return true;
    }
}

}  // namespace

// GIF's LZW codes are at most 12 bits wide and each stands for one string of its dictionary. The
// dictionary holds at most 4096 entries and every entry is one unit longer than an earlier one at most, so
// no string is longer than 4096 units (giflib and libtiff refuse longer chains); while codes are c bits
// wide the dictionary has fewer than 2^c entries and no string is longer than 2^c units. A bit of codes
// thus stands for at most 2^c / c units, the most at the full width: 4096 / 12. n bytes hold 8n bits, so
// at most 8n × 4096 / 12 = 8192n / 3 units (2730.7 per byte).
uint64_t LzwMostOutput(uint64_t bytes) {
    return Times(bytes, 8192) / 3 + 1;
}

bool DeclaredSizeFits(const std::string& path) {
    // pictures are any owner's (a page a user picked); at most the largest classic TIFF file
    const platform::ReadableFile file =
        platform::OpenReadableFile(path, platform::kDataFileMaxBytes, platform::FileOwner::Anyone);
    if (!file.Ok()) return false;
    const std::string head = ReadAt(file.Fd(), 0, 32);
    const uint64_t size = file.Size();
    auto starts = [&head](const char* magic, size_t n) {
        return head.size() >= n && head.compare(0, n, magic, n) == 0;
    };
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return GifFits(head, size);
    if (starts("\x89PNG\r\n\x1a\n", 8)) return PngFits(head, size);
    if (starts("\xFF\xD8", 2)) return JpegFits(file.Fd(), size);
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return TiffFits(file.Fd(), head, size);
    return true;
}

}  // namespace imaging
