/*
 * Writes TIFF pages through imaging::TiffFile in two ways. A session runs Open, then AddPage or
 * AddImageFile per page, then Close or Discard; it holds file_ and counts currentPage_ against
 * pageCount_. AppendPage instead opens the file at a path, writes one page and commits it. Both
 * ways share WritePage, which converts the image for its mode using the writer's DPI and quality.
 * writeError_ records errno-style errors of the session only.
 */
#include "files/MultiPageTiffWriter.h"

#include <cerrno>

#include <opencv2/imgproc.hpp>

#include "files/G4TiffWriter.h"
#include "files/ImageFiles.h"
#include "ImagingCommon.h"
#include "files/TiffFile.h"

namespace {

bool IsKnownMode(int mode) {
    // Modes 0 to 2 are kColorJpeg, kGreyJpeg and kG4.
    return mode >= 0 && mode <= 2;
}

// Whether WritePage can write image in mode, checked before any tag of the page is set, so that a
// refused page leaves nothing half-set in the open directory.
bool PageFits(const cv::Mat& image, int mode) {
    if (image.empty() || image.depth() != CV_8U || image.dims != 2) return false;
    if (mode == CMultiPageTiffWriter::kColorJpeg) return image.channels() == 3;
    // The grey JPEG and G4 modes take one, three or four channels and leave the conversion to
    // WritePage.
    return image.channels() == 1 || image.channels() == 3 || image.channels() == 4;
}

}  // namespace

CMultiPageTiffWriter::CMultiPageTiffWriter()
    : xDpi_(200), yDpi_(200), pageCount_(0), currentPage_(0), quality_(50) {}

CMultiPageTiffWriter::~CMultiPageTiffWriter() {
    Close();
}

void CMultiPageTiffWriter::SetDpi(int x, int y) {
    xDpi_ = imaging::ImageDpi(x);
    yDpi_ = imaging::ImageDpi(y);
}

void CMultiPageTiffWriter::SetQuality(int quality) {
    quality_ = quality < 25 ? 25 : quality;
}

bool CMultiPageTiffWriter::Open(const std::string& path, int pageCount) {
    // A second Open while a file is open fails and leaves that file and writeError_ as they were.
    if (file_) return false;
    writeError_ = 0;
    file_ = imaging::TiffFile::Create(path);
    if (!file_) {
        writeError_ = errno;
        return false;
    }
    // A pageCount of 0 or less leaves AddPage refusing every page.
    pageCount_ = pageCount;
    currentPage_ = 0;
    return true;
}

bool CMultiPageTiffWriter::AddImageFile(const std::string& imagePath, int mode) {
    cv::Mat image = imaging::ReadImageFile(imagePath);
    if (image.empty()) return false;
    return AddPage(image, mode);
}

bool CMultiPageTiffWriter::AddPage(const cv::Mat& image, int mode) {
    // Once the count is reached, further pages are refused: with pageCount 3, pages 0, 1 and 2 go
    // in and a fourth returns false.
    if (!file_ || currentPage_ >= pageCount_) return false;
    if (!IsKnownMode(mode) || !PageFits(image, mode)) return false;
    // Only the first page gets the page type. A failure of these tags leaves writeError_
    // unchanged, because only WritePage failures record an error.
    if (currentPage_ == 0 && !file_->SetPageType()) return false;
    if (!file_->SetPageNumber(currentPage_, pageCount_)) return false;
    if (!WritePage(*file_, image, mode)) {
        writeError_ = file_->Error();
        return false;
    }
    ++currentPage_;
    return true;
}

bool CMultiPageTiffWriter::AppendPage(const cv::Mat& image, const std::string& tiffPath, int mode) {
    if (!IsKnownMode(mode) || !PageFits(image, mode)) return false;
    auto file = imaging::TiffFile::Append(tiffPath);
    // Commit runs only after the page was written; on any earlier failure the local file is
    // dropped without it.
    return file && WritePage(*file, image, mode) && file->Commit();
}

bool CMultiPageTiffWriter::AppendImageFile(const std::string& tiffPath, const std::string& imagePath,
                                           int mode) {
    cv::Mat image = imaging::ReadImageFile(imagePath);
    if (image.empty()) return false;
    return AppendPage(image, tiffPath, mode);
}

bool CMultiPageTiffWriter::Close() {
    if (!file_) return false;
    // Without a page written, Commit is never called, the result is false and writeError_ keeps
    // its value.
    const bool written = currentPage_ > 0 && file_->Commit();
    // The file's own error is preferred, and errno is used when it reports none.
    if (!written && currentPage_ > 0) writeError_ = file_->Error() != 0 ? file_->Error() : errno;
    // The file is released in every case, so IsOpen turns false and Open can start again.
    file_.reset();
    return written;
}

void CMultiPageTiffWriter::Discard() {
    file_.reset();
}

bool CMultiPageTiffWriter::WritePage(imaging::TiffFile& file, const cv::Mat& image, int mode) const {
    // The check is repeated so WritePage does not rely on its callers.
    if (!PageFits(image, mode)) return false;
    try {
        if (mode == kColorJpeg) {
            cv::Mat rgb;
            // WriteJpegPage is given RGB-ordered samples, so the BGR channels are swapped first.
            cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
            return file.WriteJpegPage(rgb.data, rgb.step, rgb.cols, rgb.rows, 3, xDpi_, yDpi_, quality_);
        }
        cv::Mat grey = imaging::ToGrey(image);
        if (grey.empty()) return false;
        if (mode == kGreyJpeg)
            return file.WriteJpegPage(grey.data, grey.step, grey.cols, grey.rows, 1, xDpi_, yDpi_, quality_);
        int bytesPerRow = 0;
        // The grey image is packed to one bit per pixel; an empty result, with nothing to write,
        // refuses the page.
        std::vector<uint8_t> bits = imaging::PackBilevelRows(grey, &bytesPerRow);
        if (bits.empty()) return false;
        return file.WriteG4Page(bits.data(), bytesPerRow, grey.rows, xDpi_, yDpi_);
    } catch (const cv::Exception&) {
        return false;
    }
}
