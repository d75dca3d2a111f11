/*
 * Drives one print or PDF command. Print gets a printer from the backend and reads the image once.
 * It then repeats start, draw, and end (or abort) for each document, checks the backend's Refusal
 * after each one, and releases the printer at the end. DrawLoaded logs the image's measurements
 * and places it with Placement, then shifts the result by the page origin. Placement depends only
 * on sizes and DPIs, so it needs no printer. SaveImageAsPdf clears pdfFailure_ first, so the field
 * describes only the latest attempt.
 */
#include "print/PrintModule.h"

#include <algorithm>
#include <cstdint>

#include "CSystemInfo.h"
#include "files/ImageFiles.h"
#include "files/PdfWriter.h"
#include "TextLog.h"

namespace {

struct PrintTexts {
    const char* noPrinter;
    const char* printFailure;
};

// Indexed by the constructor's language, which is checked to lie in 0..2.
const PrintTexts kTexts[] = {
    {"没有找到打印机", "打印失败"},
    {"沒有找到印表機", "列印失敗"},
    {"Could not find the printer", "Print failure"},
};

}  // namespace

PrintSettings PrintSettings::From(const CSystemInfo& info) {
    return {info.printType, info.viewMode, info.xDpi, info.yDpi};
}

CPrintModule::CPrintModule(int language, imaging::PrintBackend* backend)
    : log_(std::make_unique<CTextLog>()), language_(language), backend_(backend) {
    log_->Open("log.log");
    log_->SetTimeStamp(true);
    if (language >= 0 && language <= 2) {
        noPrinterText_ = kTexts[language].noPrinter;
        printFailureText_ = kTexts[language].printFailure;
    }
}

CPrintModule::~CPrintModule() = default;

cv::Rect CPrintModule::Placement(int imageWidth, int imageHeight, int pageWidth, int pageHeight,
                                 bool realSize, int printerDpiX, int printerDpiY, int imageDpiX,
                                 int imageDpiY) {
    if (imageWidth <= 0 || imageHeight <= 0) return {};
    int64_t width;
    int64_t height;
    if (realSize && imageDpiX > 0 && imageDpiY > 0 && printerDpiX > 0 && printerDpiY > 0) {
        // The products are formed in 64 bits. For example, 1000 image pixels at 96 DPI on a 600
        // DPI printer give 1000·600/96 = 6250 printer pixels.
        width = static_cast<int64_t>(imageWidth) * printerDpiX / imageDpiX;
        height = static_cast<int64_t>(imageHeight) * printerDpiY / imageDpiY;
        // larger than the printable area: scaled down to fit it in its real-size proportions, so no part of
        // the picture is cut off
        if ((width > pageWidth || height > pageHeight) && pageWidth > 0 && pageHeight > 0) {
            // For example, 6250×8000 on a 4800×6600 page gives s = min(0.768, 0.825) = 0.768,
            // which yields 4800×6144. The min with the page size keeps floating-point rounding
            // from exceeding it.
            const double s = std::min(static_cast<double>(pageWidth) / static_cast<double>(width),
                                      static_cast<double>(pageHeight) / static_cast<double>(height));
            width = std::min<int64_t>(pageWidth, static_cast<int64_t>(static_cast<double>(width) * s));
            height = std::min<int64_t>(pageHeight, static_cast<int64_t>(static_cast<double>(height) * s));
        }
    } else {
        // Also taken for real size when any DPI is 0 or below. For example, 2000×1500 on 4800×6600
        // gives s = min(2.4, 4.4) = 2.4, so the image becomes 4800×3600 at y = (6600 − 3600) / 2 =
        // 1500.
        const float sx = static_cast<float>(pageWidth) / static_cast<float>(imageWidth);
        const float sy = static_cast<float>(pageHeight) / static_cast<float>(imageHeight);
        const float s = std::min(sx, sy);
        width = static_cast<int64_t>(s * static_cast<float>(imageWidth));
        height = static_cast<int64_t>(s * static_cast<float>(imageHeight));
    }
    // Negative sizes, which come from non-positive page sizes, become 0, and DrawLoaded rejects
    // them. The upper bound keeps the int casts and the centring subtraction within int.
    width = std::clamp<int64_t>(width, 0, INT32_MAX / 2);
    height = std::clamp<int64_t>(height, 0, INT32_MAX / 2);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    return {(pageWidth - w) / 2, (pageHeight - h) / 2, w, h};
}

bool CPrintModule::DrawLoaded(imaging::PrintBackend& printer, const cv::Rect& page, const cv::Mat& image) {
    const int bw = image.cols;
    const int bh = image.rows;
    log_->Write("Print模块pPpPicture:H=%d,W=%d", bh, bw);
    log_->Write("Print模块hBitmap:%X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.data)));
    log_->Write("Print模块bitmap:H=%d,W=%d", bh, bw);
    // Used only for the log; the guard keeps an empty image from dividing by zero.
    const double scale = bw > 0 ? static_cast<double>(page.width) / bw : 0.0;
    log_->Write("Print模块pPpPicture:dScale=%f,nScaledHeight=%d", scale, static_cast<int>(bh * scale));
    // The measurements are logged before this check, so an unreadable image still leaves a record.
    if (image.empty()) return false;

    // Real size applies only to print type 0 in view mode 0; every other combination is fitted.
    const bool realSize = settings_.printType == 0 && settings_.viewMode == 0;
    cv::Rect target = Placement(bw, bh, page.width, page.height, realSize, printer.DpiX(), printer.DpiY(),
                                settings_.xDpi, settings_.yDpi);
    // A zero-size placement, for example from a printer reporting no printable area, draws
    // nothing, and Print then aborts the document.
    if (target.width <= 0 || target.height <= 0) return false;
    // Placement works relative to the page, so the page origin is added here.
    target.x += page.x;
    target.y += page.y;
    printer.DrawImage(image, target);
    return true;
}

bool CPrintModule::DrawImage(imaging::PrintBackend& printer, const cv::Rect& page,
                             const std::string& imageFile) {
    return DrawLoaded(printer, page, imaging::ReadImageFile(imageFile));
}

bool CPrintModule::Print(const std::string& imageFile) {
    if (!backend_) return false;
    imaging::PrintDialogOptions options;
    imaging::PrintDialogResult chosen;
    if (!backend_->ShowPrintDialog(options, &chosen)) {
        // a dialog the user closed is no failure
        if (!chosen.cancelled) backend_->ShowErrorMessage(printFailureText_);
        return false;
    }
    // The image is read once, after a printer is chosen, and is shared by every copy. An
    // unreadable image releases the printer without a message box.
    const cv::Mat image = imaging::ReadImageFile(imageFile);
    if (image.empty()) {
        backend_->ReleasePrinter();
        return false;
    }
    // For example, when the driver makes the copies there is 1 document; otherwise 3 copies give 3
    // documents, and 0 copies still give 1.
    const int documents = chosen.driverMakesCopies ? 1 : std::max(1, chosen.copies);
    bool allStarted = true;
    for (int copy = 0; copy < documents; ++copy) {
        const int started = backend_->StartDocument(imageFile);
        log_->Write("开始打印任务状态：%d", started);
        const cv::Rect page(0, 0, backend_->PrintableWidth(), backend_->PrintableHeight());
        if (started > 0 && DrawLoaded(*backend_, page, image)) {
            backend_->EndDocument();
            log_->Write("打印任务结束");
        } else {
            // A document that did not start or could not be drawn is discarded, and the loop goes
            // on to the next copy unless the print system refused it.
            backend_->AbortDocument();
            log_->Write("打印任务中断");
            allStarted = false;
        }
        // This is checked after both the end and the abort paths, so a refusal found before the
        // start also stops the remaining copies.
        const platform::PrintCheck refusal = backend_->Refusal();
        if (!refusal.Ok()) {
            const std::string cause = platform::PrintProblemText(refusal, language_);
            log_->Write("打印系统拒绝打印任务：%s", cause.c_str());
            backend_->ShowErrorMessage(cause);
            allStarted = false;
            break;
        }
    }
    // Reached on every path once a printer was chosen and the image was read.
    backend_->ReleasePrinter();
    return allStarted;
}

int CPrintModule::SaveImageAsPdf(const std::string& imageFile) {
    pdfFailure_ = {};
    CPdfWriter writer;
    writer.SetFileName(imageFile);
    writer.SetDpi(settings_.xDpi, settings_.yDpi);
    // A zero result from WriteImages counts as written, giving 1.
    if (writer.WriteImages({imageFile}) == 0) return 1;
    pdfFailure_ = writer.Failure();
    return 0;
}
