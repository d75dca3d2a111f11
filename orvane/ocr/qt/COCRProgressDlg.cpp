/*
 * Runs an OCR job on a worker thread behind a progress dialog. The constructor builds the widgets,
 * and the first show starts a QThread that runs job_.RecognizeThreadProc. The worker reports
 * through PostOcrProgress, which queues OnRecognizeProgress onto the dialog's thread; the
 * finishing report shows the result, then opens the written file or removes the path. Ending the
 * dialog is held in done() while the worker runs and finished by OnWorkerFinished, and the
 * destructor requests a stop and waits for the thread.
 */
#include "COCRProgressDlg.h"

#include <QFileInfo>
#include <QLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace {

// Texts of one language; results is indexed by the finishing report's lParam, from 0 to 4.
struct DialogTexts {
    const char* progressCaption;  // 1096
    const char* statusCaption;    // 1098
    const char* ok;               // 1
    const char* stop;             // 1163
    const char* results[5];       // status of the final notice, by result
    const char* templateDamaged;  // result 2 when something stands at the template's name
};

// SetTexts uses entry 1 or 2 when language_ is 1 or 2, and entry 0 for any other value (language_
// 5 gives entry 0).
const DialogTexts kTexts[3] = {
    {"       识别进度：",
     "       进度反馈：",
     "确定",
     "停止识别",
     {"OCR 初始化失败", "没有采集到图像", "OCR 库文件丢失", "OCR 完成", "OCR 失败或者被停止"},
     "OCR 库文件已损坏或无法读取"},
    {"      識別進度：",
     "      進度反饋：",
     "確認",
     "停止",
     {"OCR 初始化失敗", "沒有採集到圖像", "OCR 庫文件丟失", "OCR 完成", "OCR 失敗或者被停止"},
     "OCR 庫文件已損壞或無法讀取"},
    {"Identification progress",
     "Progress feedback:",
     "OK",
     "Stop",
     {"OCR Initialization failed", "No images for OCR", "OCR library files are missing", "OCR is completed",
      "OCR failure or OCR stopped"},
     "The OCR library file is damaged or cannot be read"},
};

const char kNotOffered[] = "目前版本不支持文本識別功能";

}  // namespace

// Every widget has the dialog as its parent, so Qt deletes them with it; opener is kept by
// reference and must outlive the dialog.
COCRProgressDlg::COCRProgressDlg(QWidget* parent, int language, int mode, ILinkOpener& opener)
    : QDialog(parent), opener_(opener), language_(language), mode_(mode) {
    progressCaption_ = new QLabel(this);
    progressCaption_->setObjectName("control_1096");
    progress_ = new QProgressBar(this);
    progress_->setObjectName("control_1095");
    statusCaption_ = new QLabel(this);
    statusCaption_->setObjectName("control_1098");
    status_ = new QLabel(this);
    status_->setObjectName("control_1086");
    // a final status with a path or a reason may take more than one line
    status_->setWordWrap(true);
    ok_ = new QPushButton(this);
    ok_->setObjectName("control_1");
    stop_ = new QPushButton(this);
    stop_->setObjectName("control_1163");
    // no default button while the job runs: Enter neither stops it nor ends the dialog; OK becomes the
    // default with the final notice
    ok_->setAutoDefault(false);
    stop_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(progressCaption_, 0, 0);
    grid->addWidget(progress_, 0, 1);
    grid->addWidget(statusCaption_, 1, 0);
    grid->addWidget(status_, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(ok_, &QPushButton::clicked, this, &COCRProgressDlg::OnBnClickedOk);
    connect(stop_, &QPushButton::clicked, this, &COCRProgressDlg::OnBnClickedStop);
    SetTexts();
}

COCRProgressDlg::~COCRProgressDlg() {
    if (worker_) {
        // Disconnecting first keeps OnWorkerFinished from running on a dialog being destroyed;
        // waiting keeps the thread's lambda, which uses this and job_, from outliving them.
        worker_->disconnect(this);
        job_.RequestStop();
        worker_->wait();
        delete worker_;
    }
}

void COCRProgressDlg::SetTexts() {
    const DialogTexts& texts = kTexts[language_ == 1 || language_ == 2 ? language_ : 0];
    progressCaption_->setText(QString::fromUtf8(texts.progressCaption));
    statusCaption_->setText(QString::fromUtf8(texts.statusCaption));
    ok_->setText(QString::fromUtf8(texts.ok));
    stop_->setText(QString::fromUtf8(texts.stop));
    for (int i = 0; i < 5; ++i) resultTexts_[i] = QString::fromUtf8(texts.results[i]);
    templateDamagedText_ = QString::fromUtf8(texts.templateDamaged);
}

void COCRProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initialised_) OnInitDialog();
}

void COCRProgressDlg::OnInitDialog() {
    // The guard keeps a second show from starting a second worker.
    if (initialised_) return;
    initialised_ = true;
    SetTexts();
    ok_->setEnabled(false);
    stop_->setEnabled(true);
    status_->clear();
    job_.SetState(ocr::kOcrIdle);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    // Language 1 shows only a notice and starts no worker, so done() ends the dialog at once.
    if (language_ == 1) {
        status_->setText(QString::fromUtf8(kNotOffered));
        return;
    }
    // The lambda captures this, so the thread must end before the dialog goes; done() and the
    // destructor both see to that.
    worker_ = QThread::create([this] { job_.RecognizeThreadProc(); });
    connect(worker_, &QThread::finished, this, &COCRProgressDlg::OnWorkerFinished);
    worker_->start();
}

// Called from the worker thread: the status is turned into a QString before the call is queued,
// and the slot runs on the dialog's thread.
void COCRProgressDlg::PostOcrProgress(int wParam, int lParam, const std::string& status) {
    QMetaObject::invokeMethod(
        this,
        [this, wParam, lParam, text = QString::fromStdString(status)] {
            OnRecognizeProgress(wParam, lParam, text);
        },
        Qt::QueuedConnection);
}

void COCRProgressDlg::OnRecognizeProgress(int wParam, int lParam, const QString& status) {
    // Any report other than kOcrFinished is taken as the bar's value, in the range 0 to 100 set at
    // start.
    if (wParam != ocr::kOcrFinished) {
        progress_->setValue(wParam);
        status_->setText(status);
        return;
    }
    // A result outside 0 to 4 leaves the text empty.
    QString text = lParam >= 0 && lParam < 5 ? resultTexts_[lParam] : QString();
    const std::string path = job_.GetFilePath();
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    // Language 2 joins the path with an ASCII colon; the others use a full-width one.
    if (lParam == ocr::kOcrWritten)
        text += (language_ == 2 ? QStringLiteral(": ") : QStringLiteral("：")) + absolute;
    else if (lParam == ocr::kOcrFailed && job_.WriteError() != 0 && writeFailureText_)
        text = writeFailureText_(path, job_.WriteError());
    else if (lParam == ocr::kOcrTemplateMissing && job_.TemplateDamaged())
        text = templateDamagedText_;
    status_->setText(text);
    // only a written result shows a full bar; a job that wrote nothing shows none of it done
    if (lParam != ocr::kOcrWritten) progress_->setValue(0);
    // the dialog grows to show the whole text: as wide as its longest unbroken piece (a path), as high
    // as its lines
    const QRect needed =
        status_->fontMetrics().boundingRect(QRect(0, 0, status_->width(), 1 << 20), Qt::TextWordWrap, text);
    status_->setMinimumWidth(std::max(status_->width(), needed.width()));
    if (QLayout* grid = layout()) {
        grid->activate();
        const int w = std::max(width(), sizeHint().width());
        const int h = grid->hasHeightForWidth() ? grid->totalHeightForWidth(w) : sizeHint().height();
        resize(w, std::max(height(), h));
    }
    // A written file is opened through the opener; after any other result a file left at the job's
    // path is removed, and a failed removal is ignored through ec.
    if (lParam == ocr::kOcrWritten) {
        opener_.Open(QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded).toStdString());
    } else if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    ok_->setEnabled(true);
    stop_->setEnabled(false);
    ok_->setDefault(true);
}

void COCRProgressDlg::OnBnClickedStop() {
    // Queued so the click handler returns first; closing a dialog rejects it, which reaches done()
    // and requests a stop.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void COCRProgressDlg::OnBnClickedOk() {
    accept();
}

// While the worker runs, the result is kept and the dialog stays open until OnWorkerFinished ends
// it.
void COCRProgressDlg::done(int result) {
    if (result != QDialog::Accepted) job_.RequestStop();  // a state past recognition stays
    if (worker_) {
        endPending_ = true;
        pendingResult_ = result;
        return;
    }
    QDialog::done(result);
}

void COCRProgressDlg::OnWorkerFinished() {
    // Waiting makes sure the thread has returned before it is deleted; deleteLater because this
    // call comes from its finished signal.
    worker_->wait();
    worker_->deleteLater();  // it is the sender of this call
    worker_ = nullptr;
    if (endPending_) {
        endPending_ = false;
        QDialog::done(pendingResult_);
    }
}
