#pragma once
// The gate of the picture loader: before a decoder allocates the picture a file's header declares, the
// declared size is held against the read limits and against what the file's bytes can decode to at the
// most, so a few hundred bytes that declare a screen of 18,000 x 18,000 pixels are refused at once instead
// of costing a gigabyte. Only the header is read (a few small reads, never the picture data). Stateless;
// any thread; nothing throws.
#include <cstdint>
#include <string>

namespace imaging {

// Longest side, in pixels, of a picture the loader reads (a page of ours is at most a few thousand
// pixels a side; two merged side by side stay far below).
inline constexpr int kMaxReadSide = 20000;

// Most pixels of a picture the loader reads: the largest frame the program takes is 13 megapixels and a
// merge of two of them 26, so 32 Mi pixels (96 MiB as BGR) hold every picture the program makes, and a
// file that declares more (a 389 KB PNG of zeros can declare 20,000 x 20,000) costs nothing.
inline constexpr uint64_t kMaxReadPixels = uint64_t{32} << 20;

// The formats the loader reads. A TGA file has no signature: it is one only under a ".tga" name (any
// case) with a header TGA allows.
enum class PictureFormat { Unknown, Jpeg, Png, Gif, Tiff, Bmp, SunRaster, Tga };

// What a file's header says of its picture.
struct DeclaredPicture {
    PictureFormat format = PictureFormat::Unknown;
    uint64_t width = 0;  // 0 for both when the header does not say (a file cut inside its header)
    uint64_t height = 0;
    unsigned bitsPerSample = 0;  // 0 when not known
    // The picture decodes to grey or colour without alpha (a palette counts as colour); false where it
    // has or may have an alpha channel.
    bool opaque = false;
    bool alpha = false;     // an alpha channel is declared
    bool tooLarge = false;  // a side above kMaxReadSide or more than kMaxReadPixels pixels
    // Neither too large nor more pixels than the file's bytes can decode to (see the bounds in the
    // source); true where the header does not say.
    bool fits = true;
};

// Reads the header of the file at path into *picture. False (picture as described for Unknown) when
// the file cannot be opened as a regular file: a FIFO or device is never read.
bool ReadDeclaredPicture(const std::string& path, DeclaredPicture* picture);

// Whether the picture the file at path declares could come out of it: false when the file cannot be
// opened as a regular file, or when its declared picture does not fit (DeclaredPicture::fits). True for
// any other file, whose decoder judges it.
bool DeclaredSizeFits(const std::string& path);

// The most output units (pixels of a GIF, bytes of a TIFF strip) that LZW codes in bytes bytes of data can
// stand for: fewer than 2731 per byte.
uint64_t LzwMostOutput(uint64_t bytes);

}  // namespace imaging
