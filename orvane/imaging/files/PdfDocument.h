#pragma once
// One image-only PDF document through libharu, shared by the PDF writer and the print module: one page
// per image, each page the image's size at the document's resolution (72 DPI, one point per pixel,
// unless set) kept within what PDF allows, the image drawn over the whole page. The first failure is
// kept with its cause; after it every call fails and nothing is saved. GUI thread; throws nothing.
#include <string>

namespace imaging {

// Why a PDF document was not written.
enum class PdfFailureCause {
    None,
    NoName,              // no output file name
    Picture,             // a page's picture cannot be read whole (missing, cut short, corrupt, not a picture)
    UnsupportedPicture,  // the PDF library cannot take the picture (its JPEG coding, colour space or depth)
    PageSize,            // the PDF library refused a page size (outside 3 to 14,400 points)
    Memory,              // not enough memory (the document could not even be created included)
    Library,             // another error of the PDF library: libraryError and libraryDetail say which
    Write,               // the file could not be written: writeError is the errno
};

struct PdfFailure {
    PdfFailureCause cause = PdfFailureCause::None;
    std::string picture;              // the page's file, when a page was being added
    unsigned long libraryError = 0;   // the library's error_no (its HPDF_* error code), 0 when none
    unsigned long libraryDetail = 0;  // its detail_no
    int writeError = 0;               // Write: the errno (ENOSPC, EROFS, ...)
};

// The page of a picture of pixelsWide × pixelsHigh pixels at xDpi × yDpi (values through ImageDpi), in
// whole points: pixels × 72 / DPI when both sides lie within what PDF allows (3 to 14,400 points). Otherwise
// both sides are scaled by the one factor nearest to 1 that brings them within the limits, so the page
// keeps the picture's proportions; a picture too narrow for that (more than 4,800 times as long as wide)
// gets a long side of 14,400 and a short one of 3 points.
struct PdfPageSize {
    float width;
    float height;
};
PdfPageSize PdfPageFor(int pixelsWide, int pixelsHigh, int xDpi, int yDpi);

class PdfDocument {
public:
    // Creates the document with page mode 0 (no outline or thumbnail pane) and compression of text,
    // images and metadata. On failure "error: cannot create PdfDoc object\n" goes to the debug output,
    // ok() is false and the failure is Memory.
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // False once the document could not be created or the library reported an error (its message
    // "ERROR: error_no=%04X, detail_no=%u\n" went to the debug output).
    bool ok() const { return doc_ != nullptr && !failed_; }

    // The resolution of the pages added from now on: a page is PdfPageFor the picture at that resolution,
    // so that it prints at the size the picture was taken at where PDF allows it.
    // Values through ImageDpi (96 for 0 or below).
    void SetResolution(int xDpi, int yDpi);

    // Adds one page for the image file at path: a path ending in ".jpg" (lower case) is embedded as it
    // is once it decodes whole (CheckJpeg); a 1-bit TIFF whose path ends in ".tif" (any case) goes in as
    // raw 1-bit grey built from its pixels (black stays black); any other image that reads whole is
    // re-encoded as JPEG in memory. False for a picture that does not read whole (Picture), one the
    // library cannot take, or another library error.
    bool AddImagePage(const std::string& path);

    // Saves the document to path through a temporary file beside it, which replaces path only when
    // complete. False on any error, with no file left behind.
    bool SaveAs(const std::string& path);
    // The first failure (cause None while nothing failed).
    const PdfFailure& Failure() const { return failure_; }

private:
    static void OnError(unsigned long errorNo, unsigned long detailNo, void* self);
    // Keeps the first failure; the page being added, if any, goes with it.
    void Fail(PdfFailureCause cause);

    void* doc_;
    bool failed_;
    int xDpi_ = 72;
    int yDpi_ = 72;
    std::string page_;  // the file of the page being added
    PdfFailure failure_;
};

}  // namespace imaging
