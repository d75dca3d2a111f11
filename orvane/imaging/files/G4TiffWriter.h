#pragma once
// Multi-page CCITT Group 4 TIFF kept in memory: every AddPage packs the page and rewrites the whole file
// with all pages so far. GUI thread; one object per file; throws nothing.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace imaging {

class TiffFile;

// Packs the first byte of every pixel of image (8-bit) into bilevel rows: above 124 is white (bit 0),
// anything else black (bit 1), leftmost pixel in the most significant bit, bits past the width white.
// *bytesPerRow receives (columns + 7) / 8. Empty for an empty or non-8-bit image.
std::vector<uint8_t> PackBilevelRows(const cv::Mat& image, int* bytesPerRow);

}  // namespace imaging

class CG4TiffWriter {
public:
    // Empty path, no pages, 96 × 96 DPI.
    CG4TiffWriter();
    ~CG4TiffWriter();

    // The output path (UTF-8); always true.
    bool SetPath(const std::string& path);
    // False, nothing changed, when either value is below 1.
    bool SetDpi(int x, int y);
    // Adds one page (the first byte of each pixel decides black or white) and rewrites the file with all
    // pages, each with PageNumber (index, page count), the first directory marked as a page. The new file
    // is written beside the old one and replaces it only when complete.
    // 0 written; 1 empty image (no page added); 2 the file could not be created or written: the file
    // stays as it was, errno tells why, and the page stays in the list to be written with the next
    // successful AddPage.
    int AddPage(const cv::Mat& image);

    int PageCount() const { return static_cast<int>(pages_.size()); }

private:
    struct Page {
        int width;
        int height;
        int bytesPerRow;
        int bitsPerSample;
        std::vector<uint8_t> bits;
    };
    bool WritePage(imaging::TiffFile& file, const Page& page) const;

    std::string path_;
    std::vector<Page> pages_;
    int xDpi_;
    int yDpi_;
};
