#pragma once
// Print back end over Qt PrintSupport (CUPS on Linux): QPrinterInfo for the printer list, a
// high-resolution QPrinter per job. Constructed with a PDF path, every job instead goes to that PDF file
// as a whole page without margins at the given resolution, and the printer list is empty.
// Needs a QGuiApplication; use from the GUI thread.
#include <string>

#include "PrintBackend.h"

namespace pennalo {

class QtPrintBackend : public PrintBackend {
public:
    QtPrintBackend() = default;
    QtPrintBackend(std::string pdfPath, int pdfResolution);

    std::vector<std::string> PrinterNames() override;
    std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& docName) override;

private:
    std::string pdfPath_;
    int pdfResolution_ = 600;
};

}  // namespace pennalo
