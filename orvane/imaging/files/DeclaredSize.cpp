#include "files/DeclaredSize.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// a + b, held at the largest value instead of wrapping.
uint64_t Plus(uint64_t a, uint64_t b) {
    return a > kMost - b ? kMost : a + b;
}

// The bytes of rows of bits bits each: whole bytes, rounded up, held at the largest value.
uint64_t BitsToBytes(uint64_t bits) {
    return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

// Puts the sides into *p and holds them against the read limits.
void SetSides(DeclaredPicture* p, uint64_t width, uint64_t height) {
    p->width = width;
    p->height = height;
    p->tooLarge = width > kMaxReadSide || height > kMaxReadSide || Times(width, height) > kMaxReadPixels;
    if (p->tooLarge) p->fits = false;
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
void ReadGif(const std::string& head, uint64_t fileBytes, DeclaredPicture* p) {
    p->bitsPerSample = 8;
    p->opaque = true;  // a palette; the loader gives transparent pixels the background's colour
    if (head.size() < 10) return;
    SetSides(p, Unsigned(head, 6, 2, false), Unsigned(head, 8, 2, false));
    if (p->width * p->height > LzwMostOutput(fileBytes)) p->fits = false;
}

// PNG: the IHDR chunk, first after the signature. The rows (each with its filter byte) come out of
// deflate data. A palette or colour picture with a tRNS chunk before its data decodes with alpha.
void ReadPng(int fd, const std::string& head, uint64_t fileBytes, DeclaredPicture* p) {
    if (head.size() < 26 || head.compare(12, 4, "IHDR") != 0) return;
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    const unsigned depth = static_cast<unsigned char>(head[24]), type = static_cast<unsigned char>(head[25]);
    if (type > 6 || kChannels[type] == 0) return;  // libpng refuses it
    p->bitsPerSample = depth;
    p->alpha = type == 4 || type == 6;
    if (!p->alpha && (type == 2 || type == 3)) {
        uint64_t at = 8;
        for (int chunk = 0; chunk < 1000; ++chunk) {
            const std::string header = ReadAt(fd, at, 8);
            if (header.size() < 8 || header.compare(4, 4, "IDAT") == 0 || header.compare(4, 4, "IEND") == 0)
                break;
            if (header.compare(4, 4, "tRNS") == 0) {
                p->alpha = true;
                break;
            }
            at = Plus(at, Plus(12, Unsigned(header, 0, 4, true)));
        }
    }
    p->opaque = !p->alpha;
    SetSides(p, Unsigned(head, 16, 4, true), Unsigned(head, 20, 4, true));
    const uint64_t rowBytes =
        Plus(BitsToBytes(Times(Times(p->width, depth), static_cast<uint64_t>(kChannels[type]))), 1);
    if (Times(rowBytes, p->height) > Times(fileBytes, kDeflateMostPerByte)) p->fits = false;
}

// JPEG: the frame header (SOFn), found by walking the marker segments before it. Every 8 x 8 block of
// the component of the finest sampling has its DC coefficient coded at least once, with a Huffman code
// of at least one bit, so a file of n bytes covers at most 8n blocks; a lossless frame codes every sample
// with at least one bit. Arithmetic coding has no such floor: only the sides are held there.
void ReadJpeg(int fd, uint64_t fileBytes, DeclaredPicture* p) {
    p->opaque = true;  // grey, colour or CMYK, which the decoders give as colour
    uint64_t at = 2;
    for (int segment = 0; segment < 1000; ++segment) {
        const std::string marker = ReadAt(fd, at, 4);
        if (marker.size() < 2) return;
        if (static_cast<unsigned char>(marker[0]) != 0xFF) {
            // bytes before a marker (UVC cameras leave some), which libjpeg skips as well
            const std::string gap = ReadAt(fd, at, 4096);
            const size_t next = gap.find('\xFF');
            if (next == std::string::npos) return;
            at += next;
            continue;
        }
        const unsigned code = static_cast<unsigned char>(marker[1]);
        if (code == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // markers without a segment
            at += 2;
            continue;
        }
        if (code == 0xDA || code == 0xD9 || marker.size() < 4) return;  // scan or end before a frame
        const uint64_t length = Unsigned(marker, 2, 2, true);
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!frame) {
            if (length < 2) return;
            at += 2 + length;
            continue;
        }
        const std::string header = ReadAt(fd, at + 4, 5);
        if (header.size() < 5) return;
        p->bitsPerSample = static_cast<unsigned char>(header[0]);
        SetSides(p, Unsigned(header, 3, 2, true), Unsigned(header, 1, 2, true));
        const bool arithmetic = code >= 0xC9;
        const bool lossless = (code & 0x03) == 0x03;
        if (arithmetic) return;
        const uint64_t units = lossless ? Times(p->width, p->height) : Blocks(p->width, p->height);
        if (units > Times(fileBytes, 8)) p->fits = false;
        return;
    }
}

// TIFF (classic and BigTIFF): the first page's directory. What its strips decode to is bounded by the
// compression: none 1 byte per byte, PackBits 64 (a 2-byte run gives at most 128 bytes), LZW as GIF,
// deflate 1032; JPEG strips at least a bit per 8 x 8 block, the fax codings at least a bit per row.
// Other compressions have only their sides held.
void ReadTiff(int fd, const std::string& head, uint64_t fileBytes, DeclaredPicture* p) {
    const bool big = head[0] == 'M';
    const uint64_t version = Unsigned(head, 2, 2, big);
    const bool bigTiff = version == 43;
    if (head.size() < (bigTiff ? 16u : 8u)) return;
    const uint64_t directory = bigTiff ? Unsigned(head, 8, 8, big) : Unsigned(head, 4, 4, big);
    const size_t countWidth = bigTiff ? 8 : 2, entryWidth = bigTiff ? 20 : 12, valueWidth = bigTiff ? 8 : 4;
    const std::string countBytes = ReadAt(fd, directory, countWidth);
    if (countBytes.size() < countWidth) return;
    const uint64_t count = Unsigned(countBytes, 0, countWidth, big);
    if (count == 0 || count > 4096) return;
    const std::string entries =
        ReadAt(fd, Plus(directory, countWidth), static_cast<size_t>(count) * entryWidth);
    uint64_t width = 0, height = 0, bitsPerSample = 1, compression = 1, samples = 1;
    bool extraSamples = false;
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
            case 338:
                extraSamples = true;
                break;
            default:
                break;
        }
    }
    p->bitsPerSample = static_cast<unsigned>(std::min<uint64_t>(bitsPerSample, 0xFFFFFFFFu));
    p->alpha = extraSamples || samples == 2 || samples >= 4;
    p->opaque = !p->alpha && (samples == 1 || samples == 3);
    if (width == 0 || height == 0) return;
    SetSides(p, width, height);
    const uint64_t bitsPerPixel = Times(std::max<uint64_t>(bitsPerSample, 1), std::max<uint64_t>(samples, 1));
    const uint64_t raw = Times(BitsToBytes(Times(width, bitsPerPixel)), height);
    bool fits = true;
    switch (compression) {
        case 1:
            fits = raw <= fileBytes;
            break;
        case 32773:
            fits = raw <= Times(fileBytes, 64);
            break;
        case 5:
            fits = raw <= LzwMostOutput(fileBytes);
            break;
        case 8:
        case 32946:
            fits = raw <= Times(fileBytes, kDeflateMostPerByte);
            break;
        case 6:
        case 7:
            fits = Blocks(width, height) <= Times(fileBytes, 8);
            break;
        case 2:
        case 3:
        case 4:
            fits = height <= Times(fileBytes, 8);
            break;
        default:
            break;
    }
    if (!fits) p->fits = false;
}

// BMP: the Windows (or OS/2) bitmap header. Uncompressed rows are stored whole, each padded to four
// bytes; run-length pictures can skip pixels (the decoder fills them), so only their sides are held.
void ReadBmp(const std::string& head, uint64_t fileBytes, DeclaredPicture* p) {
    if (head.size() < 26) return;
    const uint64_t infoSize = Unsigned(head, 14, 4, false);
    uint64_t width = 0, height = 0, bits = 0, compression = 0;
    if (infoSize == 12) {
        width = Unsigned(head, 18, 2, false);
        height = Unsigned(head, 20, 2, false);
        bits = Unsigned(head, 24, 2, false);
    } else {
        if (head.size() < 34) return;
        const int64_t w = static_cast<int32_t>(Unsigned(head, 18, 4, false));
        const int64_t h = static_cast<int32_t>(Unsigned(head, 22, 4, false));
        width = static_cast<uint64_t>(w < 0 ? -w : w);
        height = static_cast<uint64_t>(h < 0 ? -h : h);  // a negative height: rows top down
        bits = Unsigned(head, 28, 2, false);
        compression = Unsigned(head, 30, 4, false);
    }
    p->bitsPerSample = 8;
    p->opaque = bits <= 24;  // 32-bit pixels may carry alpha
    p->alpha = false;
    SetSides(p, width, height);
    if ((compression == 0 || compression == 3) &&
        Times((BitsToBytes(Times(width, bits)) + 3) / 4 * 4, height) > fileBytes)
        p->fits = false;
}

// Sun raster: the 32-byte header. Run-length data (type 2) give at most 256 bytes for a 3-byte run.
void ReadSunRaster(const std::string& head, uint64_t fileBytes, DeclaredPicture* p) {
    if (head.size() < 32) return;
    const uint64_t width = Unsigned(head, 4, 4, true), height = Unsigned(head, 8, 4, true);
    const uint64_t depth = Unsigned(head, 12, 4, true), type = Unsigned(head, 20, 4, true);
    p->bitsPerSample = 8;
    p->opaque = depth <= 24;
    SetSides(p, width, height);
    const uint64_t rowBytes = BitsToBytes(Times(width, depth));
    const uint64_t raw = Times(rowBytes + (rowBytes & 1), height);
    if (raw > (type == 2 ? Times(fileBytes, 86) : fileBytes)) p->fits = false;
}

bool EndsWithTga(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".tga";
}

// TGA: the 18-byte header, whose fields must make sense together (the file has no signature). Stored
// pixels take whole bytes; a run-length packet of at least 1 + one pixel's bytes gives at most 128
// pixels.
bool ReadTga(const std::string& head, uint64_t fileBytes, DeclaredPicture* p) {
    if (head.size() < 18) return false;
    const unsigned mapType = static_cast<unsigned char>(head[1]), type = static_cast<unsigned char>(head[2]);
    const unsigned mapEntryBits = static_cast<unsigned char>(head[7]),
                   bits = static_cast<unsigned char>(head[16]);
    const uint64_t width = Unsigned(head, 12, 2, false), height = Unsigned(head, 14, 2, false);
    const unsigned kind = type & 7;  // 1 colour-mapped, 2 true colour, 3 grey; 8 added: run-length
    if (mapType > 1 || (type != kind && type != kind + 8) || kind < 1 || kind > 3) return false;
    if ((kind == 1) != (mapType == 1) || width == 0 || height == 0) return false;
    if (kind == 1 &&
        (bits != 8 || (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)))
        return false;
    if (kind == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    if (kind == 3 && bits != 8 && bits != 16) return false;
    p->format = PictureFormat::Tga;
    p->bitsPerSample = 8;
    p->alpha = (kind == 1 && mapEntryBits == 32) || (kind == 2 && bits == 32) || (kind == 3 && bits == 16);
    p->opaque = !p->alpha;
    SetSides(p, width, height);
    const uint64_t pixelBytes = (bits + 7) / 8;
    const uint64_t most = type >= 8 ? Times(fileBytes / (1 + pixelBytes), 128) : fileBytes / pixelBytes;
    if (width * height > most) p->fits = false;
    return true;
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

bool ReadDeclaredPicture(const std::string& path, DeclaredPicture* picture) {
    *picture = DeclaredPicture{};
    // pictures are any owner's (a page a user picked); at most the largest classic TIFF file
    const platform::ReadableFile file =
        platform::OpenReadableFile(path, platform::kDataFileMaxBytes, platform::FileOwner::Anyone);
    if (!file.Ok()) return false;
    const std::string head = ReadAt(file.Fd(), 0, 64);
    const uint64_t size = file.Size();
    auto starts = [&head](const char* magic, size_t n) {
        return head.size() >= n && head.compare(0, n, magic, n) == 0;
    };
    DeclaredPicture* p = picture;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) {
        p->format = PictureFormat::Gif;
        ReadGif(head, size, p);
    } else if (starts("\x89PNG\r\n\x1a\n", 8)) {
        p->format = PictureFormat::Png;
        ReadPng(file.Fd(), head, size, p);
    } else if (starts("\xFF\xD8", 2)) {
        p->format = PictureFormat::Jpeg;
        ReadJpeg(file.Fd(), size, p);
    } else if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) {
        p->format = PictureFormat::Tiff;
        ReadTiff(file.Fd(), head, size, p);
    } else if (starts("BM", 2)) {
        p->format = PictureFormat::Bmp;
        ReadBmp(head, size, p);
    } else if (starts("\x59\xA6\x6A\x95", 4)) {
        p->format = PictureFormat::SunRaster;
        ReadSunRaster(head, size, p);
    } else if (EndsWithTga(path)) {
        ReadTga(head, size, p);
    }
    return true;
}

bool DeclaredSizeFits(const std::string& path) {
    DeclaredPicture picture;
    return ReadDeclaredPicture(path, &picture) && picture.fits;
}

}  // namespace imaging
