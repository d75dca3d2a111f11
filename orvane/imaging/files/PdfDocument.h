#pragma once
// One image-only PDF document through libharu, shared by the PDF writer and the print module: one page
// per image, each page the image's size at the document's resolution (72 DPI, one point per pixel,
// unless set), the image drawn over the whole page. Errors of the library are kept in a per-document flag;
// after the first one every call fails and nothing is saved. GUI thread; throws nothing.
#include <string>

namespace imaging {

class PdfDocument {
public:
    // Creates the document with page mode 0 (no outline or thumbnail pane) and compression of text,
    // images and metadata. On failure "error: cannot create PdfDoc object\n" goes to the debug output
    // and ok() is false.
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // False once the document could not be created or the library reported an error (its message
    // "ERROR: error_no=%04X, detail_no=%u\n" went to the debug output).
    bool ok() const { return doc_ != nullptr && !failed_; }

    // The resolution of the pages added from now on: a page is width × 72 / xDpi by height × 72 / yDpi
    // points, rounded to whole points, so that it prints at the size the picture was taken at.
    // Values through ImageDpi (96 for 0 or below).
    void SetResolution(int xDpi, int yDpi);

    // Adds one page for the image file at path: a path ending in ".jpg" (lower case) is embedded as it
    // is; a 1-bit TIFF whose path ends in ".tif" (any case) goes in as raw 1-bit grey built from its
    // pixels (black stays black); any other readable image is re-encoded as JPEG in memory. False for an
    // unreadable or unsupported image, or a library error (pages under 3 or over 14,400 points included).
    bool AddImagePage(const std::string& path);

    // Saves the document to path through a temporary file beside it, which replaces path only when
    // complete. False on any error, with no file left behind.
    bool SaveAs(const std::string& path);
    // After a failed SaveAs: the errno of the file write that failed (ENOSPC, EROFS, ...); 0 when the
    // document itself failed or nothing has failed.
    int WriteError() const { return writeError_; }

private:
    static void OnError(unsigned long errorNo, unsigned long detailNo, void* self);

    void* doc_;
    bool failed_;
    int xDpi_ = 72;
    int yDpi_ = 72;
    int writeError_ = 0;
};

}  // namespace imaging
