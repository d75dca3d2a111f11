#pragma once
// The photo export's progress dialog: the inputs are set before it is shown; when first shown it exports
// every row of the query with a progress bar, letting the window process its events once per row, then
// shows what it wrote (and what it skipped or failed) and the button reads "完成". Closing it while the
// export runs asks "  是否确定退出?"; OK lets the export finish its last row and then closes the dialog.
// The question goes through the confirm callback. GUI thread only.
#include <QDialog>
#include <functional>
#include <string>

#include "PhotoExport.h"

class QLabel;
class QProgressBar;
class QPushButton;
class SqlDatabase;
class WltDecoder;

class TOutFileFrm : public QDialog {
    Q_OBJECT

public:
    using Confirm = std::function<bool(const QString& question)>;

    static constexpr const char* kExporting = "正在导出数据...";
    static constexpr const char* kFinished = "完成";
    static constexpr const char* kAskLeave = "  是否确定退出?";

    // db and decoder must outlive the dialog.
    TOutFileFrm(SqlDatabase& db, WltDecoder& decoder, QWidget* parent = nullptr);

    // Inputs: the record query S, the output folder and the photo type.
    void SetJob(std::string s, std::string folder, PhotoType type);
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    void FormShow();
    void ExportPhotos();
    // Shows text in the note, making the dialog tall enough for all of it.
    void ShowNote(const QString& text);
    bool FormCloseQuery();
    void But_cancelClick();

    const PhotoExportResult& Result() const { return result_; }
    bool Running() const { return running_; }

    QLabel* Lab_Note = nullptr;
    QProgressBar* Gauge = nullptr;
    QPushButton* But_cancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    static constexpr int kMinimumWidth = 380;

    SqlDatabase& db_;
    WltDecoder& decoder_;
    std::string s_, folder_;
    PhotoType type_ = PhotoType::Bmp;
    Confirm confirm_;
    PhotoExportResult result_;
    bool started_ = false;
    bool running_ = false;
    bool closeWhenDone_ = false;
};
