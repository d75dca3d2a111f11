#include "QtPrintBackend.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace pennalo {

namespace {

class QtPrintJob : public PrintJob {
public:
    explicit QtPrintJob(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}
    ~QtPrintJob() override {
        if (painter_.isActive()) {
            printer_->abort();
            painter_.end();
        }
    }

    bool Begin() { return painter_.begin(printer_.get()); }
    int DpiX() const override { return printer_->logicalDpiX(); }
    int DpiY() const override { return printer_->logicalDpiY(); }
    QSize PrintableSize() const override { return {printer_->width(), printer_->height()}; }
    void DrawImage(const QRect& target, const QImage& image, const QRect& source) override {
        painter_.drawImage(target, image, source);
    }
    bool Finish() override {
        if (!painter_.isActive()) return false;
        const bool ended = painter_.end();
        const QPrinter::PrinterState state = printer_->printerState();
        return ended && state != QPrinter::Error && state != QPrinter::Aborted;
    }

private:
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
};

}  // namespace

QtPrintBackend::QtPrintBackend(std::string pdfPath, int pdfResolution)
    : pdfPath_(std::move(pdfPath)), pdfResolution_(pdfResolution) {}

std::vector<std::string> QtPrintBackend::PrinterNames() {
    std::vector<std::string> names;
    if (!pdfPath_.empty()) return names;
    for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
    return names;
}

std::unique_ptr<PrintJob> QtPrintBackend::StartJob(const std::string& printer, const std::string& docName) {
    std::unique_ptr<QPrinter> device;
    if (!pdfPath_.empty()) {
        device = std::make_unique<QPrinter>(QPrinter::HighResolution);
        device->setOutputFormat(QPrinter::PdfFormat);
        device->setOutputFileName(QString::fromStdString(pdfPath_));
        device->setResolution(pdfResolution_);
        device->setFullPage(true);
    } else {
        const QPrinterInfo info = printer.empty()
                                      ? QPrinterInfo::defaultPrinter()
                                      : QPrinterInfo::printerInfo(QString::fromStdString(printer));
        if (info.isNull()) return nullptr;
        device = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        if (device->outputFormat() != QPrinter::NativeFormat) return nullptr;
    }
    device->setDocName(QString::fromStdString(docName));
    auto job = std::make_unique<QtPrintJob>(std::move(device));
    if (!job->Begin()) return nullptr;
    return job;
}

}  // namespace pennalo
