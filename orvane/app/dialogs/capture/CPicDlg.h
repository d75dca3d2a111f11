#pragma once
// The timed-shooting list: collects captures in a list with thumbnails and writes them into one PDF
// (mode 2) or TIFF (mode 3) file; nothing in the program opens it. Captures come in through AddFile with
// the TIFF page mode of each. A right click on an item opens menu 147: remove it from the list (the file
// stays, 32771) or open it (32773). OK (1) writes the file and posts WM_MULTIPAGE_CLOSED (0, 0) to the
// owner, which deletes the dialog; a write that fails is shown and the dialog stays. Cancel (2) only
// posts WM_MULTIPAGE_CLOSED. GUI thread only.
#include <QDialog>
#include <QSize>
#include <string>
#include <vector>

#include "CSystemInfo.h"
#include "ICaptureDialogOwner.h"
#include "dialogs/capture/CaptureDialogServices.h"

class QLabel;
class QListWidget;

class CPicDlg : public QDialog {
    Q_OBJECT
public:
    enum { kPdf = 2, kTiff = 3 };
    enum { kOk = 1, kCancel = 2, kCounter = 1064, kList = 1066, kMenu = 147, kRemove = 32771, kOpen = 32773 };

    CPicDlg(ICaptureDialogOwner* owner, int mode, CaptureDialogServices services = {});
    ~CPicDlg() override;

    void SetSettings(const CSystemInfo& settings) { settings_ = settings; }
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }
    // The thumbnail size of the list's pictures (set before OnInitDialog).
    void SetThumbnailSize(int width, int height) { thumbnail_ = QSize(width, height); }
    bool OnInitDialog();
    // Lists one more capture with its TIFF page mode (CMultiPageTiffWriter's).
    void AddFile(const std::string& path, int pageMode);

    void OnItemRightClick(int item);
    void OnCommand(int id);
    bool Combine();

    const std::vector<std::string>& Files() const { return files_; }
    QString CounterText() const;

    void reject() override;

private:
    void ShowCount();

    CSystemInfo settings_;
    QListWidget* list_ = nullptr;
    QLabel* counter_ = nullptr;
    std::string fileName_;
    std::vector<std::string> files_;
    std::vector<int> pageModes_;
    int contextItem_ = -1;
    QSize thumbnail_;
    int mode_;
    ICaptureDialogOwner* owner_;
    DesktopServices services_;
};
