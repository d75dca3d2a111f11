#pragma once
// Reading and writing image files, JPEG with DPI, and JPEG decoding from memory.
//
// Paths are UTF-8 text, which is the ANSI code page of this platform (callers holding wide text convert
// it with WideToAnsi first). Images are 8-bit cv::Mat, BGR with three channels or grey with one. The
// functions keep no state, throw nothing and may run on any thread; DecodeJpegFromMemory in particular is
// called concurrently from capture threads.
#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace imaging {

// Reads a picture file of the formats the loader knows (ReadImageQuietly) as a three-channel BGR image;
// empty path or unreadable file gives an empty image.
cv::Mat ReadImageFile(const std::string& path);

// The two writers below encode the whole file in memory first; the file then goes to a temporary file
// beside path that replaces path only when completely written and flushed to disk. So a failure (a full
// disk included) leaves no partial file and keeps an existing one; errno then tells why: EINVAL for an
// image or extension that cannot be encoded, else the error of the file system (ENOSPC, EFBIG, EROFS,
// EACCES, ENOENT, ...).

// Writes image by the extension of path (the text after the last '.', any case): "tga" (uncompressed,
// upright) and "ras" (Sun raster) through our own encoders, "gif" through giflib (EncodeGif), anything
// else through the OpenCV codecs (".bmp", ".png", ".tif", ...). False for an empty path, an empty image,
// an unknown extension or a failed write. The file carries no resolution.
bool WriteImageFile(const std::string& path, const cv::Mat& image);
// The same, with the resolution xDpi × yDpi (through ImageDpi) recorded where the format has room for
// it: a PNG gets a pHYs chunk and a BMP its pixels per metre (both rounded to whole pixels per metre), a
// TIFF its XResolution, YResolution and ResolutionUnit (inch). GIF, TGA and Sun raster have no such field.
bool WriteImageFile(const std::string& path, const cv::Mat& image, int xDpi, int yDpi);

// The resolution the writers record for a DPI setting: 96 for 0 or below (a setting that was never
// read), at most 65535.
int ImageDpi(int dpi);

// Writes image (8-bit, one or three channels) as a baseline JPEG of the given quality whose JFIF header
// carries density unit 1 (dots per inch) and the X and Y density (through ImageDpi). On success
// *ansiPathOut (when given) receives the path written.
bool SaveJpegWithDpi(const std::string& path, const cv::Mat& image, std::string* ansiPathOut, int xDpi,
                     int yDpi, int quality);

// Decodes a JPEG held in memory. A colour JPEG gives a three-channel BGR image and a grey JPEG a
// one-channel image; truncated or corrupt data, CMYK/YCCK JPEGs, a side above 20,000 pixels (refused
// before any pixel memory is allocated), a null pointer or size 0 give an empty image. libjpeg's error
// message goes to the debug output. Each call has its own error recovery, so concurrent calls
// are independent.
cv::Mat DecodeJpegFromMemory(const unsigned char* data, size_t size);

// Decodes a JPEG held in memory straight into destination as packed top-down BGR rows (width * 3 bytes
// each; a grey JPEG gives its value in all three channels), with the same decoder settings and results as
// DecodeJpegFromMemory. Refused before any pixel is written (false): what DecodeJpegFromMemory refuses in
// the header, a picture of another size than expectedWidth x expectedHeight when both are positive, and
// one whose rows do not fit in capacity bytes. Data that fails during decoding (truncated or corrupt) gives
// false with part of the picture written. On success the size is reported (each output may be null).
bool DecodeJpegToBgr(const unsigned char* data, size_t size, unsigned char* destination, size_t capacity,
                     int expectedWidth, int expectedHeight, int* width, int* height);

// The picture size a JPEG held in memory states in its header, without decoding it. False (outputs
// untouched) for a null pointer, size 0, data libjpeg cannot read a header from, or a side of 0 or above
// 20,000 pixels.
bool ReadJpegSize(const unsigned char* data, size_t size, int* width, int* height);

// How JPEG data decode as a whole.
enum class JpegCheck {
    NotJpeg,   // the data do not start as a JPEG does (for a file also: it cannot be opened)
    Damaged,   // a JPEG that does not decode whole
    TooLarge,  // beyond what the loader reads: see CheckJpeg
    Whole,     // every scanline decoded, nothing of the picture lost
};

// The picture a whole JPEG gives: grey as one channel and colour as BGR (as cv::imread with
// cv::IMREAD_UNCHANGED gives them), or BGR for both (libjpeg repeats each grey value in all three
// channels as it decodes, so no grey copy is made).
enum class JpegPicture { AsStored, Bgr };

// Decodes JPEG data strictly: a warning of the decoder that loses picture data counts as damage (premature
// end of the data, a marker inside the data and a resynchronisation, bad Huffman or arithmetic codes,
// and the others listed at OnlyDescribesFile in the source), where libjpeg alone fills the rest of the
// picture with grey and goes on; so does a failed allocation. Warnings that only describe the file
// (extraneous bytes before a marker, a JFIF revision of 2.01, an unknown Adobe transform) do not. Refused
// from the header as TooLarge: a side above kMaxReadSide, more than kMaxReadPixels pixels, or a picture
// not decoded in one pass (progressive) whose coefficient buffers would take more than 128 MiB. When
// picture is given and the JPEG is grey or colour (not CMYK), a Whole JPEG's picture is put there as kind
// says; otherwise the scanlines are decoded a row at a time and dropped, and picture is left empty.
// *warnings (when given) receives the number of warnings of a Whole JPEG (0 otherwise).
JpegCheck CheckJpeg(const unsigned char* data, size_t size, cv::Mat* picture,
                    JpegPicture kind = JpegPicture::AsStored, int* warnings = nullptr);
// The same for the file at path, read whole when it starts as a JPEG (Damaged when it cannot be).
JpegCheck CheckJpegFile(const std::string& path, cv::Mat* picture, JpegPicture kind = JpegPicture::AsStored);

}  // namespace imaging
