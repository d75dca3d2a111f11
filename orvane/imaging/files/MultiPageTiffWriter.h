#pragma once
// Multi-page TIFF streamed into an open file (colour JPEG, grey JPEG or G4 pages), or single pages
// appended to an existing file by path. GUI thread; throws nothing.
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace imaging {
class TiffFile;
}

class CMultiPageTiffWriter {
public:
    // Page modes.
    enum { kColorJpeg = 0, kGreyJpeg = 1, kG4 = 2 };

    // 200 × 200 DPI, no pages, JPEG quality 50, no open file.
    CMultiPageTiffWriter();
    // Closes an open file like Close().
    ~CMultiPageTiffWriter();

    // The resolution of the pages, through imaging::ImageDpi (96 for 0 or below).
    void SetDpi(int x, int y);
    // Values below 25 become 25.
    void SetQuality(int quality);
    int Quality() const { return quality_; }

    // Starts a file of pageCount pages for path (UTF-8). The pages go to a temporary file beside path,
    // which replaces path only at Close(): until then path stays as it was. False when a file is already
    // open or the temporary file cannot be made.
    bool Open(const std::string& path, int pageCount);
    // Reads imagePath as a BGR image and adds it as a page. False when the file cannot be read (no page
    // is added) or AddPage fails.
    bool AddImageFile(const std::string& imagePath, int mode);
    // Writes the next page of the open file with PageNumber (current page, page count); the first page
    // written also marks the first directory as a page. False, with nothing counted, when no file is
    // open, the page count is reached, the mode is unknown or the page could not be written; the current
    // page advances only for a page written. Colour JPEG needs a three-channel image; grey JPEG and G4
    // take one or three channels (converted to grey); G4 pixels below 125 are black.
    bool AddPage(const cv::Mat& image, int mode);
    // Appends one page, without PageNumber or page marking, to the TIFF file at tiffPath (created when
    // missing). The pages so far and the new one go to a copy beside it, which replaces the file only
    // when complete. False, the file as it was, for an unknown mode, an unsuitable image, or a file that
    // cannot be read or written.
    bool AppendPage(const cv::Mat& image, const std::string& tiffPath, int mode);
    // Reads imagePath as a BGR image and appends it with AppendPage.
    bool AppendImageFile(const std::string& tiffPath, const std::string& imagePath, int mode);
    // Ends the open file: when at least one page went in through AddPage and every write succeeded, the
    // file takes the place of the path given to Open and the result is true. Otherwise nothing at that
    // path changes (pages appended to it by path stay its pages) and the result is false, also when no
    // file was open.
    bool Close();
    // Ends the open file without writing anything to the path given to Open.
    void Discard();

    // The errno of the last failure to make or write the open file (Open, AddPage or Close: ENOSPC, EROFS,
    // ...); 0 when none, or when the failure was not the writing (an unsuitable page).
    int WriteError() const { return writeError_; }

    int CurrentPage() const { return currentPage_; }
    bool IsOpen() const { return file_ != nullptr; }

private:
    bool WritePage(imaging::TiffFile& file, const cv::Mat& image, int mode) const;

    int xDpi_;
    int yDpi_;
    int pageCount_;
    int currentPage_;
    int quality_;
    std::unique_ptr<imaging::TiffFile> file_;
    int writeError_ = 0;
};
