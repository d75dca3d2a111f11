#pragma once
// The gate of the picture loader: before a decoder allocates the picture a file's header declares, the
// declared size is held against the read limit and against what the file's bytes can decode to at the
// most, so a few hundred bytes that declare a screen of 18,000 x 18,000 pixels are refused at once instead
// of costing a gigabyte. Only the header is read (a few small reads, never the picture data). Stateless;
// any thread; nothing throws.
#include <cstdint>
#include <string>

namespace imaging {

// Longest side, in pixels, of a picture the loader reads (a page of ours is at most a few thousand
// pixels a side; two merged side by side stay far below).
inline constexpr int kMaxReadSide = 20000;

// Whether the picture the file at path declares could come out of it: false when the file cannot be
// opened as a regular file (a FIFO or device is never read), or when its GIF screen, PNG image, JPEG
// frame or first TIFF page has a side above kMaxReadSide or more pixels than the file's bytes can decode
// to (see the bounds in the source). True for any other file, whose decoder judges it.
bool DeclaredSizeFits(const std::string& path);

// The most output units (pixels of a GIF, bytes of a TIFF strip) that LZW codes in bytes bytes of data can
// stand for: fewer than 2731 per byte.
uint64_t LzwMostOutput(uint64_t bytes);

}  // namespace imaging
