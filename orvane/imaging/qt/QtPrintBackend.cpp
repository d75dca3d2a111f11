#include "QtPrintBackend.h"

#include <algorithm>

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>

namespace {

// Printing to a file offers print.pdf in the user's documents folder (the home folder when there is
// none). Qt's dialog offers the current directory, which may be a program's hidden working folder.
void OfferDocumentsFolder(QPrintDialog& dialog) {
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!file) return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    file->setText(QDir(folder).filePath(QStringLiteral("print.pdf")));
}

// Moves a shown window in from the screen edges it crosses (its frame included), so the whole of it is on
// its screen; a window larger than the screen keeps its top left corner on it. A frame the window system
// has not reported yet is taken to be as thick as the owner's.
void KeepOnScreen(QWidget& window, const QWidget* owner) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    if (frame == window.geometry() && owner) {
        const QWidget* ownerWindow = owner->window();
        const QRect ownerFrame = ownerWindow->frameGeometry();
        const QRect ownerClient = ownerWindow->geometry();
        frame.adjust(ownerFrame.left() - ownerClient.left(), ownerFrame.top() - ownerClient.top(),
                     ownerFrame.right() - ownerClient.right(), ownerFrame.bottom() - ownerClient.bottom());
    }
    QPoint shift;
    if (frame.right() > room.right()) shift.setX(room.right() - frame.right());
    if (frame.bottom() > room.bottom()) shift.setY(room.bottom() - frame.bottom());
    if (frame.left() + shift.x() < room.left()) shift.setX(room.left() - frame.left());
    if (frame.top() + shift.y() < room.top()) shift.setY(room.top() - frame.top());
    if (!shift.isNull()) window.move(window.pos() + shift);
}

// Keeps the printer dialog on the screen once it is shown with its final size (Qt's dialog places itself
// before its size is settled, and the desktop's frame adds to it), and again whenever it grows while shown
// (its options opened below it).
class OnScreenKeeper : public QObject {
public:
    OnScreenKeeper(QWidget& dialog, const QWidget* owner) : QObject(&dialog), owner_(owner) {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool grown = event->type() == QEvent::Resize && static_cast<QWidget*>(watched)->isVisible();
        if (event->type() == QEvent::Show || grown) {
            QPointer<QWidget> window(static_cast<QWidget*>(watched));
            QPointer<const QWidget> owner(owner_);
            QMetaObject::invokeMethod(
                this,
                [window, owner] {
                    if (window && window->isVisible()) KeepOnScreen(*window, owner.data());
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget* owner_;
};

}  // namespace

QtPrintBackend::QtPrintBackend(QWidget* parent, platform::PrintSystem* printSystem)
    : parent_(parent), printSystem_(printSystem ? *printSystem : cups_) {}

QtPrintBackend::~QtPrintBackend() {
    ReleasePrinter();
}

bool QtPrintBackend::ShowPrintDialog(const imaging::PrintDialogOptions& options,
                                     imaging::PrintDialogResult* result) {
    ReleasePrinter();
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setCopyCount(options.copies);
    QPrintDialog dialog(printer_.get(), parent_);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, options.allowSelection);
    dialog.setMinMax(options.minPage, options.maxPage);
    OfferDocumentsFolder(dialog);
    new OnScreenKeeper(dialog, parent_);  // owned by the dialog
    if (!ExecDialog(dialog)) {
        printer_.reset();
        result->cancelled = true;
        return false;
    }
    result->copies = std::max(1, printer_->copyCount());
    result->driverMakesCopies = options.driverCopies && printer_->supportsMultipleCopies();
    if (!result->driverMakesCopies) printer_->setCopyCount(1);  // the module repeats the document itself
    return true;
}

bool QtPrintBackend::ExecDialog(QPrintDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

std::string QtPrintBackend::ChosenQueue() const {
    if (!printer_ || printer_->outputFormat() != QPrinter::NativeFormat) return {};
    return printer_->printerName().toStdString();
}

int QtPrintBackend::StartDocument(const std::string& name) {
    refusal_ = {};
    if (!printer_ || painter_) return 0;
    queue_ = ChosenQueue();
    if (!queue_.empty()) {
        refusal_ = platform::CheckPrinter(printSystem_, queue_);
        if (!refusal_.Ok()) return 0;
    }
    printer_->setDocName(QString::fromStdString(name));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        return 0;
    }
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return 1;
}

void QtPrintBackend::EndDocument() {
    if (!painter_) return;
    painter_->end();
    painter_.reset();
    // Ending the painter handed the document to the print system.
    if (!queue_.empty()) refusal_ = platform::CheckSubmission(printSystem_, queue_);
}

void QtPrintBackend::AbortDocument() {
    if (printer_ && painter_) printer_->abort();
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
}

int QtPrintBackend::PrintableWidth() const {
    return printer_ ? printer_->width() : 0;
}

int QtPrintBackend::PrintableHeight() const {
    return printer_ ? printer_->height() : 0;
}

int QtPrintBackend::DpiX() const {
    return printer_ ? printer_->logicalDpiX() : 0;
}

int QtPrintBackend::DpiY() const {
    return printer_ ? printer_->logicalDpiY() : 0;
}

void QtPrintBackend::DrawImage(const cv::Mat& image, const cv::Rect& target) {
    if (!painter_ || image.empty() || image.depth() != CV_8U) return;
    QImage::Format format;
    if (image.channels() == 3) {
        format = QImage::Format_BGR888;
    } else if (image.channels() == 1) {
        format = QImage::Format_Grayscale8;
    } else {
        return;
    }
    const QImage view(image.data, image.cols, image.rows, static_cast<qsizetype>(image.step), format);
    painter_->drawImage(QRect(target.x, target.y, target.width, target.height), view,
                        QRect(0, 0, image.cols, image.rows));
}

void QtPrintBackend::ReleasePrinter() {
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    printer_.reset();
}

void QtPrintBackend::ShowErrorMessage(const std::string& text) {
    QMessageBox::critical(parent_, QString(), QString::fromStdString(text));
}
