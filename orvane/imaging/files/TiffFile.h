#pragma once
// A libtiff file handle with the page layouts of our TIFF writers. Kept apart from OpenCV: tiffio.h and
// the OpenCV headers do not mix in one translation unit. Not thread-safe per object; throws nothing.
#include <cstdint>
#include <memory>
#include <string>

struct tiff;

namespace platform {
class ReplacingFile;
}

namespace imaging {

// A TIFF file being written. Its directories go to a temporary file beside the output path, which takes
// the output's place only on Commit(): until then, and when anything fails, the file at the output path
// stays exactly as it was.
class TiffFile {
public:
    // Bits per pixel (bits per sample × samples per pixel) of the first page of the TIFF file at path; 0
    // when it is not a readable TIFF file.
    static int ProbeBitsPerPixel(const std::string& path);

    // A new TIFF file that is to replace path. Null, with errno telling why, when the temporary file
    // cannot be made.
    static std::unique_ptr<TiffFile> Create(const std::string& path);
    // The TIFF file at path (a new one when nothing is there) opened to append directories, in a copy that
    // is to replace path. Null, with errno telling why, when path cannot be read or the copy not be made.
    static std::unique_ptr<TiffFile> Append(const std::string& path);
    // Without a successful Commit(): the temporary file goes, the output path is left alone.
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

    // Writes what is pending, closes, flushes the file to disk and puts it in place of the output path.
    // False when any write since the start or one of these steps failed; the output path is then
    // untouched and errno (and Error()) tells why. Later calls return false.
    bool Commit();
    // The errno of the first write or step that failed; 0 while none has.
    int Error() const { return error_; }

private:
    // The libtiff client procedures on the temporary file; they note the first failure in error_.
    struct Io;
    static std::unique_ptr<TiffFile> OpenOn(std::unique_ptr<platform::ReplacingFile> target,
                                            const char* mode);
    explicit TiffFile(std::unique_ptr<platform::ReplacingFile> target);
    bool WriteStrip(const uint8_t* data, size_t size);
    void NoteError(int error);

    std::unique_ptr<platform::ReplacingFile> target_;
    tiff* tif_ = nullptr;
    int error_ = 0;
};

}  // namespace imaging
