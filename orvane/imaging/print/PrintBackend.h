#pragma once
// The printer seen by the print module: the printer dialog, one document at a time, and drawing. The
// desktop implementation is Qt PrintSupport over CUPS (orvane_imaging_qt); tests use a fake. All calls
// come from the GUI thread.
#include <string>

#include <opencv2/core.hpp>

#include "PrintSystem.h"

namespace imaging {

struct PrintDialogOptions {
    int fromPage = 1;
    int toPage = 1;
    int minPage = 1;
    int maxPage = 65535;
    int copies = 1;
    bool allowSelection = false;  // no "selection" choice
    bool driverCopies = true;     // let the driver make copies and collate where it can
};

struct PrintDialogResult {
    int copies = 1;                  // copies the user asked for
    bool driverMakesCopies = false;  // true: print once, the driver repeats it
    bool cancelled = false;          // no printer chosen because the user closed the dialog: no failure
};

class PrintBackend {
public:
    virtual ~PrintBackend() = default;

    // Shows the printer dialog. False when no printer was chosen: the user cancelled (result->cancelled)
    // or the dialog failed.
    virtual bool ShowPrintDialog(const PrintDialogOptions& options, PrintDialogResult* result) = 0;
    // Starts a document named name on the chosen printer: a positive value when it started, else 0 or
    // below. The document's one page begins with it.
    virtual int StartDocument(const std::string& name) = 0;
    // Finishes the started document (its page included) and hands it to the spooler.
    virtual void EndDocument() = 0;
    // Why the print system would not take the document StartDocument did not start, or did not take the
    // one EndDocument handed over; Ok otherwise (and for a printer that is no queue of the print system).
    virtual platform::PrintCheck Refusal() const { return {}; }
    // Discards the document in progress, if any.
    virtual void AbortDocument() = 0;

    // The printable area in printer pixels, and the printer's pixels per inch.
    virtual int PrintableWidth() const = 0;
    virtual int PrintableHeight() const = 0;
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;

    // Stretches image (8-bit BGR or grey) into target (printer pixels, origin at the printable area's
    // top-left) with a plain copy, no smoothing.
    virtual void DrawImage(const cv::Mat& image, const cv::Rect& target) = 0;

    // Lets go of the printer chosen by the dialog.
    virtual void ReleasePrinter() = 0;
    // Shows text in an error message box with an empty title.
    virtual void ShowErrorMessage(const std::string& text) = 0;
};

}  // namespace imaging
