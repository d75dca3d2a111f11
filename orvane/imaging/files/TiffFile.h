#pragma once
// A libtiff file handle with the page layouts of our TIFF writers. Kept apart from OpenCV: tiffio.h and
// the OpenCV headers do not mix in one translation unit. Not thread-safe per object; throws nothing.
#include <cstdint>
#include <memory>
#include <string>

struct tiff;

namespace imaging {

class TiffFile {
public:
    // Bits per pixel (bits per sample × samples per pixel) of the first page of the TIFF file at path; 0
    // when it is not a readable TIFF file.
    static int ProbeBitsPerPixel(const std::string& path);

    // Opens path with a libtiff mode ("w" creates or truncates, "a" appends directories). Null on failure.
    static std::unique_ptr<TiffFile> Open(const std::string& path, const char* mode);
    // Closes like Close().
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    // NewSubfileType (254) = 2 (page) on the current directory.
    bool SetPageType();
    // PageNumber (297) = (index, count) on the current directory.
    bool SetPageNumber(int index, int count);

    // Writes the current directory as one CCITT Group 4 page (photometric 0, white is zero) of packed bits,
    // bytesPerRow × rows bytes in one strip, ImageWidth bytesPerRow × 8.
    bool WriteG4Page(const uint8_t* bits, int bytesPerRow, int rows, int xDpi, int yDpi);
    // Writes the current directory as one JPEG-compressed page of 8-bit samples in one strip: samples 3
    // is RGB (pixels in R, G, B order), samples 1 grey (black is zero). rowBytes is the distance between
    // the rows of pixels.
    bool WriteJpegPage(const uint8_t* pixels, size_t rowBytes, int columns, int rows, int samples, int xDpi,
                       int yDpi, int quality);

    // Writes what is pending and closes; false when the final write failed. Later calls do nothing.
    bool Close();
    // Closes without writing anything pending (the header and the directories already written stay).
    void Discard();

private:
    explicit TiffFile(tiff* handle) : tif_(handle) {}
    bool WriteStrip(const uint8_t* data, size_t size);
    tiff* tif_;
};

}  // namespace imaging
