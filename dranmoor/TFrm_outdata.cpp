/*
 * Drives a RecordExporter from a frameless window. On its first showing it joins the message bus,
 * takes the export job from the job file and initialises the exporter, keeping the reason for any
 * failure. prcouttabdata then exports page by page, moving the gauge and pumping events so that a
 * close request can cancel. The button text "完成" marks the end: from then on closing asks nothing
 * and Enter presses the button. Until the export ends the exit status stays kExitFailed.
 */
#include "TFrm_outdata.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "ButtonPictures.h"
#include "files/FileHelpers.h"
#include "settings/InOutJob.h"
#include "settings/SettingsFileFault.h"
#include "TFrm_MessageT.h"
#include "TImageBtn.h"
#include "TImageTitle.h"

namespace {

// The box runs modally over the window; any answer but OK counts as no.
bool AskWithBox(QWidget* parent, const QString& question) {
    dranmoor::TFrm_MessageT box(parent);
    box.Lab_Caption->setText(question);
    return box.exec() == QDialog::Accepted;
}

}  // namespace

TFrm_outdata::TFrm_outdata(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(380, 170);
    setObjectName(QStringLiteral("Frm_outdata"));
    setStyleSheet(QStringLiteral("#Frm_outdata { border: 1px solid #2f5d8c; }"));

    Title = new TImageTitle(this);
    Title->setText(QStringLiteral("  ") + QString::fromUtf8(kCaption));
    Title->setFixedHeight(28);
    Title->setAutoFillBackground(true);
    Title->setStyleSheet(QStringLiteral("background: #2f5d8c; color: white; font-weight: bold;"));
    ImageBtn1 = new TImageBtn(Title);
    SetButtonPictures(*ImageBtn1, ButtonGlyph::Minimise);
    IMG_Exit = new TImageBtn(Title);
    SetButtonPictures(*IMG_Exit, ButtonGlyph::Close);
    auto* titleRow = new QHBoxLayout(Title);
    titleRow->setContentsMargins(0, 0, 4, 0);
    titleRow->setSpacing(2);
    titleRow->addStretch();
    titleRow->addWidget(ImageBtn1);
    titleRow->addWidget(IMG_Exit);

    Lab_Note = new QLabel(this);
    Lab_Note->setTextFormat(Qt::PlainText);  // file names and system messages, shown as they are
    Lab_Note->setWordWrap(true);
    Lab_Note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Gauge = new QProgressBar(this);
    // A range of 0 to 1 at 0 shows an empty bar until the first progress call sets the real page
    // count.
    Gauge->setRange(0, 1);
    Gauge->setValue(0);
    But_cancel = new QPushButton(QStringLiteral("取消"), this);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(But_cancel);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 10, 16, 12);
    content->addWidget(Lab_Note);
    content->addWidget(Gauge);
    content->addStretch();
    content->addLayout(buttonRow);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(1, 1, 1, 1);
    body->setSpacing(0);
    body->addWidget(Title);
    body->addLayout(content, 1);

    connect(But_cancel, &QPushButton::clicked, this, &TFrm_outdata::But_cancelClick);
    connect(IMG_Exit, &TImageBtn::clicked, this, &TFrm_outdata::IMG_ExitClick);
    connect(ImageBtn1, &TImageBtn::clicked, this, &TFrm_outdata::ImageBtn1Click);
    // These are the defaults; setConfirm and setLog replace them, so a question can be answered
    // without a modal loop.
    confirm_ = [this](const QString& q) { return AskWithBox(this, q); };
    log_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}

TFrm_outdata::~TFrm_outdata() = default;  // FormDestroy: the exporter closes its connection

void TFrm_outdata::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // showEvent fires again after a restore or a later show(), and shown_ keeps the job from being
    // taken a second time.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrm_outdata::FormShow() {
    setWindowTitle(QString::fromUtf8(kCaption));
    // When the bus asks, a minimised window is restored and brought forward.
    bus_.SetBringToFront([this] {
        showNormal();
        raise();
        activateWindow();
    });
    bus_.Register(kCaption);
    InOutJob job;
    initFailure_.clear();
    // a job file that may not be read (a FIFO, a link to a device, another user's file) is named
    if (const auto fault = SettingsFileFault::Find({InOutFilePath()})) {
        initFailure_ = fault->Text();
        return;
    }
    int error = 0;
    // Taken initialises the exporter; NoFreshJob means no unused job; NotCleared means the job's
    // mark could not be cleared, so the job is refused with the errno text and the file.
    switch (TakeExportJob(InOutFilePath(), job, &error)) {
        case ExportJobTake::Taken:
            if (!exporter_.Init(job)) initFailure_ = exporter_.FailureReason();
            break;
        case ExportJobTake::NoFreshJob:
            initFailure_ = kNoFreshJob;
            break;
        case ExportJobTake::NotCleared:
            initFailure_ = JobNotTakenText(error, InOutFilePath());
            break;
    }
    // Files made without a password must still open, but they are plain SQLite files: say so.
    if (!exporter_.InitFailed() && exporter_.Job().dbPass.empty() && log_)
        log_("The database password is empty: " + exporter_.Job().dbName + " is not encrypted.");
}

std::string TFrm_outdata::JobNotTakenText(int error, const std::string& file) {
    return "无法在导出任务文件中取走导出任务(" + ErrnoText(error) + "):\n" + file +
           "\n为免重复导出，未导出。";
}

// After a failed initialisation the button reads "完成" at once, so the window closes without a
// question and the exit status stays kExitFailed.
void TFrm_outdata::prcouttabdata() {
    if (exporter_.InitFailed()) {
        ShowFailure(kInitFailed, initFailure_);
        But_cancel->setText(QString::fromUtf8(kFinished));
        return;
    }
    cancel_ = false;
    Lab_Note->setText(QString::fromUtf8(kExporting));
    ExportPages();
}

void TFrm_outdata::ExportPages() {
    // The first call, page 0, sets the range; 0 pages would make the range 0 to 0, which Qt shows
    // as a busy bar, so 1 is used instead. For example, 150 rows give a maximum of 5. Returning
    // false stops the export after the current page.
    const auto result = exporter_.ExportPages([this](int page, int pages) {
        if (page == 0) Gauge->setRange(0, pages > 0 ? pages : 1);
        Gauge->setValue(page);
        // The only point where a click (and so a cancel) can arrive.
        QCoreApplication::processEvents();
        return !cancel_;
    });
    // Set for every result, so that a later close needs no question.
    But_cancel->setText(QString::fromUtf8(kFinished));
    switch (result) {
        case RecordExporter::Result::Done:
            exitStatus_ = 0;
            Lab_Note->setText(QString::fromUtf8(kExported));
            break;
        case RecordExporter::Result::Failed:
            exitStatus_ = kExitFailed;
            ShowFailure(kExportFailed, exporter_.FailureReason());
            break;
        // A cancel leaves the note as it was; the window has already closed.
        case RecordExporter::Result::Cancelled:
            exitStatus_ = kExitCancelled;
            break;
    }
}

void TFrm_outdata::ShowFailure(const char* outcome, const std::string& reason) {
    const QString text = QString::fromUtf8(outcome) + QLatin1Char('\n') + QString::fromStdString(reason);
    Lab_Note->setText(text);
    // a long path may not fit the window: the whole text stays readable in the tip and the log
    Lab_Note->setToolTip(Qt::convertFromPlainText(text));
    if (log_) log_(std::string(outcome) + " " + reason);
}

bool TFrm_outdata::FormCloseQuery() {
    // While the export runs, a missing callback or a "no" refuses the close; an OK sets cancel_ so
    // the export stops at its next progress call.
    if (But_cancel->text() == QString::fromUtf8(kFinished)) return true;
    if (!confirm_ || !confirm_(QString::fromUtf8(kAskLeave))) return false;
    cancel_ = true;
    return true;
}

void TFrm_outdata::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

void TFrm_outdata::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Before the end, Enter gets the base class's handling.
    if (enter && But_cancel->text() == QString::fromUtf8(kFinished)) {
        But_cancel->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Goes through close(), so FormCloseQuery decides.
void TFrm_outdata::But_cancelClick() {
    close();
}

void TFrm_outdata::IMG_ExitClick() {
    close();
}

void TFrm_outdata::ImageBtn1Click() {
    showMinimized();
}
