/*
 * Packs 8-bit images to one bit per pixel and keeps every packed page in CG4TiffWriter. On each
 * AddPage the writer writes the whole file anew through TiffFile: Create, SetPageType, then
 * SetPageNumber and WriteG4Page for each page in order, then Commit. WritePage reads the current
 * DPI, so a SetDpi call applies to earlier pages too from the next AddPage on.
 */
#include "files/G4TiffWriter.h"

#include <cerrno>

#include "files/TiffFile.h"

namespace imaging {

std::vector<uint8_t> PackBilevelRows(const cv::Mat& image, int* bytesPerRow) {
    *bytesPerRow = 0;
    if (image.empty() || image.depth() != CV_8U || image.dims != 2) return {};
    // For 10 columns the stride is (10 + 7) / 8 = 2 bytes, and the last 6 bits of each row stay 0
    // (white).
    const int stride = (image.cols + 7) / 8;
    const int channels = image.channels();
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * image.rows, 0);
    for (int y = 0; y < image.rows; ++y) {
        const uint8_t* src = image.ptr(y);
        uint8_t* dst = bits.data() + static_cast<size_t>(y) * stride;
        // Pixel x lands in byte x >> 3 under mask 0x80 >> (x & 7); pixel 10 sets 0x20 in byte 1.
        for (int x = 0; x < image.cols; ++x)
            if (src[x * channels] <= 124) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    *bytesPerRow = stride;
    return bits;
}

}  // namespace imaging

CG4TiffWriter::CG4TiffWriter() : xDpi_(96), yDpi_(96) {}

CG4TiffWriter::~CG4TiffWriter() = default;

bool CG4TiffWriter::SetPath(const std::string& path) {
    path_ = path;
    return true;
}

bool CG4TiffWriter::SetDpi(int x, int y) {
    if (x < 1 || y < 1) return false;
    xDpi_ = x;
    yDpi_ = y;
    return true;
}

int CG4TiffWriter::AddPage(const cv::Mat& image) {
    int bytesPerRow = 0;
    std::vector<uint8_t> bits = imaging::PackBilevelRows(image, &bytesPerRow);
    if (bits.empty()) return 1;
    pages_.push_back(Page{image.cols, image.rows, bytesPerRow, 1, std::move(bits)});

    // the whole file again, beside the old one, which it replaces only when complete
    int error;
    {
        auto file = imaging::TiffFile::Create(path_);
        if (!file) return 2;
        bool ok = file->SetPageType();
        const int count = static_cast<int>(pages_.size());
        // The count grows with each page, so every page's PageNumber changes and all pages must be
        // written again. The first failure stops the loop.
        for (int i = 0; ok && i < count; ++i)
            ok = file->SetPageNumber(i, count) && WritePage(*file, pages_[i]);
        if (ok && file->Commit()) return 0;
        // EIO is used when TiffFile reports no code of its own, so errno is never 0 after a
        // failure.
        error = file->Error() != 0 ? file->Error() : EIO;
    }
    errno = error;  // after the temporary file has gone
    return 2;
}

bool CG4TiffWriter::WritePage(imaging::TiffFile& file, const Page& page) const {
    return file.WriteG4Page(page.bits.data(), page.bytesPerRow, page.height, xDpi_, yDpi_);
}
