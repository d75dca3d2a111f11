#pragma once
// Prints one image file on a printer chosen in the printer dialog, fitted to the page or at its real
// size (a picture larger than the printable area scaled down to fit it) and centred, logging every print job
// to "log.log" in the current directory; and turns one image file into a one-page PDF beside it. Built per
// command on the GUI thread; throws nothing.
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "files/PdfDocument.h"
#include "print/PrintBackend.h"

class CSystemInfo;
class CTextLog;

// The few settings the print module reads.
struct PrintSettings {
    int printType = 0;  // PRINT TYPE: 0 real size, anything else fit to the page
    int viewMode = 0;   // 0 the document camera alone; other values the combined views (always fitted)
    int xDpi = 96;      // IMAGE XDPI / YDPI: the image's resolution for real-size printing
    int yDpi = 96;

    // The print type, view mode and DPI of a settings record.
    static PrintSettings From(const CSystemInfo& info);
};

class CPrintModule {
public:
    // Texts by language (0 simplified Chinese, 1 traditional Chinese, 2 English; others leave them
    // empty). Opens "log.log" in the current directory with time stamps, removing an older file of that
    // name, so every print module starts a fresh log. backend (not owned) may be null: Print then fails.
    CPrintModule(int language, imaging::PrintBackend* backend);
    ~CPrintModule();
    CPrintModule(const CPrintModule&) = delete;
    CPrintModule& operator=(const CPrintModule&) = delete;

    void SetSettings(const PrintSettings& settings) { settings_ = settings; }
    PrintSettings& Settings() { return settings_; }
    const std::string& NoPrinterText() const { return noPrinterText_; }
    const std::string& PrintFailureText() const { return printFailureText_; }

    // Shows the printer dialog (no selection choice, copies left to the driver where it can, pages 1 of
    // 1..65535, one copy). No printer chosen: false, after the print-failure message box unless the user
    // cancelled the dialog. An unreadable
    // image: false, nothing printed. Otherwise one document named imageFile per copy (one when the
    // driver makes the copies), each drawn by DrawImage over the printable area and ended, or aborted
    // when it did not start. A document the print system refuses (before it starts or once it is handed
    // over) stops the copies and is reported in an error message box with its cause. True when every
    // document started, was drawn and was taken.
    bool Print(const std::string& imageFile);

    // Draws imageFile on the started document of printer within page (printer pixels), logging its
    // measurements. False, with nothing drawn, when the image cannot be read.
    bool DrawImage(imaging::PrintBackend& printer, const cv::Rect& page, const std::string& imageFile);

    // Writes the image as a one-page PDF beside it (the file name's extension replaced by ".pdf"), by
    // the rules of CPdfWriter, the page the picture's size at the settings' DPI. 1 written, 0 not (no
    // file left behind).
    int SaveImageAsPdf(const std::string& imageFile);
    // After SaveImageAsPdf gave 0: why (CPdfWriter::Failure).
    const imaging::PdfFailure& PdfFailure() const { return pdfFailure_; }

    // Where an image of imageWidth × imageHeight goes on a page of pageWidth × pageHeight printer
    // pixels, centred. Real size (realSize with both image and printer DPIs positive): image pixels ×
    // printer DPI / image DPI, and when that is larger than the page, scaled down to fit it (the smaller
    // of the two page-to-size ratios, real-size proportions kept), so nothing is cut off. Otherwise
    // fitted: scaled by the smaller of the two page-to-image ratios, aspect kept.
    // An empty rectangle for an image without pixels.
    static cv::Rect Placement(int imageWidth, int imageHeight, int pageWidth, int pageHeight, bool realSize,
                              int printerDpiX, int printerDpiY, int imageDpiX, int imageDpiY);

private:
    bool DrawLoaded(imaging::PrintBackend& printer, const cv::Rect& page, const cv::Mat& image);

    PrintSettings settings_;
    std::unique_ptr<CTextLog> log_;
    std::string noPrinterText_;
    std::string printFailureText_;
    int language_;
    imaging::PrintBackend* backend_;
    imaging::PdfFailure pdfFailure_;
};
