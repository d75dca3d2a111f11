#pragma once
// Image-only PDF documents: one page per image file, each page the size of its image at the writer's
// resolution.
// GUI thread; throws nothing.
#include <string>
#include <vector>

#include "files/PdfDocument.h"

class CPdfWriter {
public:
    CPdfWriter() = default;

    // The output name: path (UTF-8) with the extension of its file name (from the last '.' after the
    // last '/') replaced by ".pdf", or ".pdf" appended when the file name has none; an empty path leaves
    // no name. Always true.
    bool SetFileName(const std::string& path);
    std::string GetFileName() const { return fileName_; }

    // The resolution of the images: a page measures pixels × 72 / DPI points (PdfDocument::SetResolution).
    // 72 × 72, one point per pixel, until set.
    void SetDpi(int xDpi, int yDpi) {
        xDpi_ = xDpi;
        yDpi_ = yDpi;
    }

    // Writes one page per path, in order (rules of imaging::PdfDocument::AddImagePage), and saves the
    // document under the output name. 0 written; 1 failed (no output name, a picture that does not read
    // whole or that the library cannot take, a library or write error): then no file is written and an
    // existing one is kept.
    int WriteImages(const std::vector<std::string>& imagePaths);
    // After WriteImages gave 1: why (a cause other than None); after 0, cause None.
    const imaging::PdfFailure& Failure() const { return failure_; }

private:
    std::string fileName_;
    int xDpi_ = 72;
    int yDpi_ = 72;
    imaging::PdfFailure failure_;
};
