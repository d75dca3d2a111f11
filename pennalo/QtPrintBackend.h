#pragma once
// Print back end over Qt PrintSupport (CUPS on Linux): QPrinterInfo for the printer list, a
// high-resolution QPrinter per job. The print system is asked which queue a job without a printer name
// goes to (the default, else the only queue), whether that queue takes jobs before the job starts, and
// whether it took the job once it ends (Qt does not report that). Constructed with a PDF path, every job
// instead goes to that PDF file as a whole page without margins at the given resolution, and the printer
// list is empty. Needs a QGuiApplication; use from the GUI thread.
#include <string>

#include "CupsPrintSystem.h"
#include "PrintBackend.h"

namespace pennalo {

class QtPrintBackend : public PrintBackend {
public:
    // Asks CUPS.
    QtPrintBackend();
    // Asks system (not owned; outlives the back end).
    explicit QtPrintBackend(platform::PrintSystem& system);
    QtPrintBackend(std::string pdfPath, int pdfResolution);

    std::vector<std::string> PrinterNames() override;
    std::unique_ptr<PrintJob> StartJob(const std::string& printer, const std::string& docName) override;

private:
    platform::CupsPrintSystem cups_;
    platform::PrintSystem& system_;
    std::string pdfPath_;
    int pdfResolution_ = 600;
};

}  // namespace pennalo
