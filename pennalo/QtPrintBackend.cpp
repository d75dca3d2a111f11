/*
 * Implements the print back end with Qt: the printer list comes from QPrinterInfo, and each job is
 * a QPrinter owned by a QtPrintJob whose QPainter is begun in StartJob and ended in Finish. For a
 * real printer, StartJob asks the print system which queue to use and whether it takes jobs before
 * building a native-format QPrinter, and Finish asks again whether the job was taken. In PDF mode
 * the print system is not asked and every job writes the configured file as a full page. A job
 * dropped while its painter is still active is aborted.
 */
#include "QtPrintBackend.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace pennalo {

namespace {

class QtPrintJob : public PrintJob {
public:
    // queue: the print system's queue the job is submitted to; empty for a PDF file.
    QtPrintJob(std::unique_ptr<QPrinter> printer, platform::PrintSystem& system, std::string queue)
        : printer_(std::move(printer)), system_(system), queue_(std::move(queue)) {}
    // A painter still active here means Finish never ran; aborting before end cancels the job
    // instead of submitting the page.
    ~QtPrintJob() override {
        if (painter_.isActive()) {
            printer_->abort();
            painter_.end();
        }
    }

    bool Begin() { return painter_.begin(printer_.get()); }
    int DpiX() const override { return printer_->logicalDpiX(); }
    int DpiY() const override { return printer_->logicalDpiY(); }
    // For the paint device these are sizes in device pixels: the printable area, or the whole page
    // in PDF mode, where full-page output is set.
    QSize PrintableSize() const override { return {printer_->width(), printer_->height()}; }
    void DrawImage(const QRect& target, const QImage& image, const QRect& source) override {
        painter_.drawImage(target, image, source);
    }
    bool Finish() override {
        // A second call finds the painter inactive and returns false, so end never runs twice.
        if (!painter_.isActive()) return false;
        const bool ended = painter_.end();
        // The state is read after end so that a failure while flushing the page is seen.
        const QPrinter::PrinterState state = printer_->printerState();
        // Ending the painter submitted the job; Qt keeps the print system's answer to itself.
        const bool taken = queue_.empty() || platform::CheckSubmission(system_, queue_).Ok();
        return ended && taken && state != QPrinter::Error && state != QPrinter::Aborted;
    }

private:
    std::unique_ptr<QPrinter> printer_;
    platform::PrintSystem& system_;
    std::string queue_;
    QPainter painter_;
};

}  // namespace

// system_ refers to the member cups_, which is declared before it.
QtPrintBackend::QtPrintBackend() : system_(cups_) {}

QtPrintBackend::QtPrintBackend(platform::PrintSystem& system) : system_(system) {}

QtPrintBackend::QtPrintBackend(std::string pdfPath, int pdfResolution)
    : system_(cups_), pdfPath_(std::move(pdfPath)), pdfResolution_(pdfResolution) {}

std::vector<std::string> QtPrintBackend::PrinterNames() {
    std::vector<std::string> names;
    // PDF mode lists no printers, so GetPrintLst returns false and a named print goes to the
    // default job, the PDF file.
    if (!pdfPath_.empty()) return names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

std::unique_ptr<PrintJob> QtPrintBackend::StartJob(const std::string& printer, const std::string& docName) {
    std::unique_ptr<QPrinter> device;
    std::string queue;
    if (!pdfPath_.empty()) {
        // The printer name is ignored in PDF mode; full-page output places the origin at the page
        // corner with no margins.
        device = std::make_unique<QPrinter>(QPrinter::HighResolution);
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(QString::fromStdString(pdfPath_));
        device->setResolution(pdfResolution_);
        device->setFullPage(true);
    } else {
        // CheckPrinter resolves an empty name to the queue the print system picks and checks that
        // it takes jobs; check.printer is the queue name used from then on.
        const platform::PrintCheck check = platform::CheckPrinter(system_, printer);
        if (!check.Ok()) return nullptr;
        queue = check.printer;
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(queue));
        if (info.isNull()) return nullptr;
        device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        // Only native output is accepted, so a printer Qt sets up for file output gives null.
        if (device->outputFormat() != QPrinter::NativeFormat) return nullptr;
    }
    device->setDocName(QString::fromStdString(docName));
    auto job = std::make_unique<QtPrintJob>(std::move(device), system_, std::move(queue));
    // If the painter cannot begin, the job is destroyed inactive, nothing is aborted, and null is
    // returned.
    if (!job->Begin()) return nullptr;
    return job;
}

}  // namespace pennalo
