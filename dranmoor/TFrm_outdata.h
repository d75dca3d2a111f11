#pragma once
// Dranmoor's main window "XML数据导出": takes the job from InOut.ini beside the executable when first
// shown (FormShow), runs the export with a progress bar (prcouttabdata, before the message loop), and
// shows the outcome in its note label, a failure with its reason on a second line. Only a job that
// Tessivo's export command wrote and no earlier run has taken is exported (TakeExportJob): started
// without one, the window says so and writes nothing; a job file that may not be read (SettingsFileFault)
// is named with the reason instead. Leaving while the export runs asks "  是否确定退出?" in the two-button
// box; OK stops the export after the current page and leaves no new file: a file the output name already
// had stays as it was. Once the button reads "完成" the window closes without a question. The question goes
// through the confirm callback, so tests answer it without a modal loop. The export itself is
// RecordExporter; this window only drives it. From its first showing the window is on the message bus under
// its caption, so Tessivo finds a running export and brings it to the front instead of starting another. GUI
// thread only.
#include <QWidget>
#include <functional>
#include <string>

#include "BusWindow.h"
#include "export/RecordExporter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TImageBtn;
class TImageTitle;

class TFrm_outdata : public QWidget {
    Q_OBJECT

public:
    // Texts of the window.
    static constexpr const char* kCaption = "XML数据导出";
    static constexpr const char* kInitFailed = "数据初始化失败...";
    static constexpr const char* kExporting = "正在导出数据...";
    static constexpr const char* kExported = "导出数据成功";
    static constexpr const char* kExportFailed = "导出数据失败";
    static constexpr const char* kNoFreshJob =
        "没有新的导出任务：导出须从读卡程序的查询页面(备份数据)开始。未写入任何文件。";
    // The job could not be taken from the job file (its mark could not be cleared), so it is not run:
    // the cause (errno value error) and the file.
    static std::string JobNotTakenText(int error, const std::string& file);
    static constexpr const char* kAskLeave = "  是否确定退出?";
    static constexpr const char* kFinished = "完成";

    // Asks a question; true is OK.
    using Confirm = std::function<bool(const QString& question)>;

    explicit TFrm_outdata(QWidget* parent = nullptr);
    ~TFrm_outdata() override;

    // Replaces the two-button box (TFrm_MessageT) that asks the question.
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    // Writes one line of the program's log (by default to the standard error).
    using Log = std::function<void(const std::string& line)>;
    void setLog(Log log) { log_ = std::move(log); }

    void FormShow();
    void prcouttabdata();
    void ExportPages();
    // Whether the window may close now (asks while the export runs).
    bool FormCloseQuery();
    void But_cancelClick();
    void IMG_ExitClick();
    void ImageBtn1Click();

    bool InitFailed() const { return exporter_.InitFailed(); }
    // Why the job could not be started (empty when it could).
    const std::string& InitFailure() const { return initFailure_; }
    bool Cancelled() const { return cancel_; }

    // The program's exit status for what happened: 0 exported (also a query without rows),
    // kExitFailed when the job was refused or the export failed, kExitCancelled when the user left
    // during the export; kExitFailed before prcouttabdata has run.
    static constexpr int kExitFailed = 1;
    static constexpr int kExitCancelled = 2;
    int ExitStatus() const { return exitStatus_; }

    TImageTitle* Title = nullptr;
    TImageBtn* ImageBtn1 = nullptr;  // minimise
    TImageBtn* IMG_Exit = nullptr;   // close
    QLabel* Lab_Note = nullptr;
    QProgressBar* Gauge = nullptr;
    QPushButton* But_cancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Enter and Return press the button once it reads "完成".
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The note "outcome" with the reason on a second line, also as its tip and in the log.
    void ShowFailure(const char* outcome, const std::string& reason);

    RecordExporter exporter_;
    platform::winmsg::BusWindow bus_;
    Confirm confirm_;
    Log log_;
    std::string initFailure_;
    bool shown_ = false;
    bool cancel_ = false;
    int exitStatus_ = kExitFailed;
};
