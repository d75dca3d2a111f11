#pragma once
// The OCR job dialog: a small modal dialog with a progress bar and a status line that runs one
// recognition job on a worker thread (OcrJobWorker) and, when the job has written its result, opens the
// file with the desktop's handler.
//
// Use (GUI thread):
//     COCRProgressDlg dlg(parent, language, mode, opener);
//     dlg.SetImage(page); dlg.SetSettings(settings); dlg.SetFilePath(base + ".doc");
//     dlg.exec();                       // the worker starts when the dialog is first shown
//     if (dlg.GetState() == ocr::kOcrWriting) dlg.GetFilePath(&path);  // ".doc", or ".txt" after the
//     fallback
//
// The dialog never closes while its worker runs: a close request (the stop button, the close box,
// Escape, OK) asks the worker to stop (OK excepted) and is carried out when the worker's thread has
// ended, so the GUI never waits on the worker and the worker never outlives the dialog. The worker's
// notices arrive as queued calls of OnRecognizeProgress, each with its status text; any still queued
// when the dialog goes are dropped. Widgets are named "control_<id>" after their control ids. GUI thread
// only.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "CAutoWord.h"
#include "CSystemInfo.h"
#include "ILinkOpener.h"
#include "OcrJobWorker.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

class COCRProgressDlg : public QDialog, private ocr::IOcrProgressSink {
    Q_OBJECT
public:
    // language: 0 simplified Chinese, 1 traditional Chinese (recognition not offered), 2 English, any
    // other as 0. mode is kept for the caller. opener opens the written file; it must outlive the dialog.
    COCRProgressDlg(QWidget* parent, int language, int mode, ILinkOpener& opener);
    // Asks a still running worker to stop and waits for it (only when the dialog goes without closing).
    ~COCRProgressDlg() override;

    // The job's input and output, set before the dialog is shown; the image's pixels are shared.
    void SetImage(const cv::Mat& image) { job_.SetImage(image); }
    void GetImage(cv::Mat* out) const { *out = job_.GetImage(); }
    void SetSettings(const CSystemInfo& settings) { settings_ = settings; }
    void SetFilePath(const std::string& path) { job_.SetFilePath(path); }
    void GetFilePath(std::string* out) const { *out = job_.GetFilePath(); }
    // ocr::OcrJobState; kOcrWriting after the dialog ends means the file at GetFilePath holds the text.
    int GetState() const { return job_.GetState(); }
    void SetState(int state) { job_.SetState(state); }
    int Mode() const { return mode_; }
    // The status of a job whose result could not be written: the text for the output path and the errno
    // of the failed write (the owner names the folder and the reason). Unset: the failure's plain text.
    using WriteFailureText = std::function<QString(const std::string& path, int error)>;
    void SetWriteFailureText(WriteFailureText text) { writeFailureText_ = std::move(text); }
    // The recogniser of the job (default: the page recogniser); set before the dialog is shown.
    void SetRecognizerFactory(ocr::PageRecognizerFactory factory) {
        job_.SetRecognizerFactory(std::move(factory));
    }

    // Texts, button states and progress; starts the worker (not in language 1). Runs once, at the first
    // show.
    void OnInitDialog();
    // WM_OCR_PROGRESS: wParam 0-100 moves the bar; ocr::kOcrFinished ends the job with result lParam (the
    // written file opened for kOcrWritten, the output file deleted and the bar back at 0 for every other
    // result, OK enabled, stop disabled). The status line shows status, or the result's text for the final
    // notice: for kOcrWritten followed by the written file's full path ("OCR 完成：/home/.../IMG00001.doc"),
    // for a result that could not be written the write-failure text, for a template that is there but did
    // not load "OCR 库文件已损坏或无法读取" (damaged or unreadable) instead of the missing text.
    void OnRecognizeProgress(int wParam, int lParam, const QString& status);
    // Stop button: a queued close.
    void OnBnClickedStop();
    // OK button: closes with Accepted.
    void OnBnClickedOk();
    // True from the worker's start until its thread's finished signal has been handled.
    bool WorkerRunning() const { return worker_ != nullptr; }

    // Every way of ending the dialog comes here: a rejection (close, stop, Escape) first asks the worker
    // to stop; while the worker runs, the end is held back until its thread has finished.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PostOcrProgress(int wParam, int lParam, const std::string& status) override;
    void OnWorkerFinished();
    void SetTexts();

    ILinkOpener& opener_;
    int language_;
    int mode_;
    CSystemInfo settings_;  // kept for the caller; the job does not read it
    QString resultTexts_[5];
    QString templateDamagedText_;
    WriteFailureText writeFailureText_;
    ocr::CAutoWord word_;
    ocr::OcrJobWorker job_{*this, word_};
    QThread* worker_ = nullptr;
    bool initialised_ = false;
    bool endPending_ = false;
    int pendingResult_ = QDialog::Rejected;

    QProgressBar* progress_ = nullptr;   // 1095
    QLabel* progressCaption_ = nullptr;  // 1096
    QLabel* statusCaption_ = nullptr;    // 1098
    QLabel* status_ = nullptr;           // 1086
    QPushButton* ok_ = nullptr;          // 1
    QPushButton* stop_ = nullptr;        // 1163
};
