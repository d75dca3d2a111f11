#include "files/TiffFile.h"

#include <cstdio>
#include <vector>

#include <tiffio.h>

namespace imaging {

std::unique_ptr<TiffFile> TiffFile::Open(const std::string& path, const char* mode) {
    if (path.empty()) return nullptr;
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    if (!tif) return nullptr;
    return std::unique_ptr<TiffFile>(new TiffFile(tif));
}

int TiffFile::ProbeBitsPerPixel(const std::string& path) {
    if (path.empty()) return 0;
    // A file that is not TIFF at all is an ordinary answer here: look at its signature before libtiff
    // would report it as an error.
    unsigned char magic[4] = {};
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return 0;
    const size_t got = fread(magic, 1, sizeof magic, file);
    fclose(file);
    const bool little =
        magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0;
    const bool big =
        magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
    if (got != sizeof magic || (!little && !big)) return 0;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return 0;
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFClose(tif);
    return bits * samples;
}

TiffFile::~TiffFile() {
    Close();
}

bool TiffFile::SetPageType() {
    return TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) == 1;
}

bool TiffFile::SetPageNumber(int index, int count) {
    return TIFFSetField(tif_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index),
                        static_cast<uint16_t>(count)) == 1;
}

bool TiffFile::WriteStrip(const uint8_t* data, size_t size) {
    // libtiff takes a non-const buffer but only reads it when the codec works on its own copy.
    std::vector<uint8_t> copy(data, data + size);
    if (TIFFWriteEncodedStrip(tif_, 0, copy.data(), static_cast<tmsize_t>(size)) < 0) return false;
    return TIFFWriteDirectory(tif_) == 1;
}

bool TiffFile::WriteG4Page(const uint8_t* bits, int bytesPerRow, int rows, int xDpi, int yDpi) {
    if (!tif_ || !bits || bytesPerRow <= 0 || rows <= 0) return false;
    bool ok = TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bytesPerRow * 8)) &&
              TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows)) &&
              TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 1) &&
              TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows)) &&
              TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
              TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi)) &&
              TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi)) &&
              TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    return ok && WriteStrip(bits, static_cast<size_t>(bytesPerRow) * rows);
}

bool TiffFile::WriteJpegPage(const uint8_t* pixels, size_t rowBytes, int columns, int rows, int samples,
                             int xDpi, int yDpi, int quality) {
    if (!tif_ || !pixels || columns <= 0 || rows <= 0 || (samples != 1 && samples != 3)) return false;
    const size_t packedRow = static_cast<size_t>(columns) * samples;
    if (rowBytes < packedRow) return false;
    bool ok =
        TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(columns)) &&
        TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows)) &&
        TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 8) &&
        TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, samples) &&
        TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows)) &&
        TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_JPEG) &&
        TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
        TIFFSetField(tif_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
        TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tif_, TIFFTAG_XRESOLUTION, static_cast<float>(xDpi)) &&
        TIFFSetField(tif_, TIFFTAG_YRESOLUTION, static_cast<float>(yDpi)) &&
        TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
        TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) &&
        TIFFSetField(tif_, TIFFTAG_JPEGQUALITY, quality);
    if (!ok) return false;
    std::vector<uint8_t> strip(packedRow * rows);
    for (int y = 0; y < rows; ++y)
        std::copy(pixels + y * rowBytes, pixels + y * rowBytes + packedRow, strip.begin() + y * packedRow);
    if (TIFFWriteEncodedStrip(tif_, 0, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) return false;
    return TIFFWriteDirectory(tif_) == 1;
}

bool TiffFile::Close() {
    if (!tif_) return true;
    const bool flushed = TIFFFlush(tif_) == 1;
    TIFFClose(tif_);
    tif_ = nullptr;
    return flushed;
}

void TiffFile::Discard() {
    if (!tif_) return;
    TIFFCloseProc closeProc = TIFFGetCloseProc(tif_);
    thandle_t handle = TIFFClientdata(tif_);
    TIFFCleanup(tif_);
    closeProc(handle);
    tif_ = nullptr;
}

}  // namespace imaging
