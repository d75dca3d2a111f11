#pragma once
// The merge dialog: two captures combined into one page. In merge mode the capture command creates it
// after the first capture (SetSettings, AddImage for each written file, SetBaseName, OnInitDialog, show)
// and adds later captures to the open dialog. Two thumbnail slots (ids 0 and 1) show the files; the user
// swaps them (1020), switches between one above the other and side by side (1025), empties or opens a
// slot through menu 147, prints the combined page (1152), confirms (1) or cancels (2).
//
// The dialog is its own owner: once its window is destroyed (OK, Cancel or the close box) it posts
// WM_MERGE_DONE (wParam the dialog, lParam 0) to its owner and deletes itself at the next turn of the
// event loop, so the owner keeps only a QPointer. OK writes the combined file and hands its path to the
// owner (SetPendingMergeFile); with SRC off the two source files are deleted, but only once the combined
// file exists, and never the combined file itself. A picture that does not read whole (cut short,
// corrupt) is named in a message box and nothing is combined or printed; a merge that writes nothing is
// reported in a message box (error icon); either way the dialog stays open with both pictures. Cancel
// hands an empty path.
// GUI thread only.
#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "CSystemInfo.h"
#include "ICaptureDialogOwner.h"
#include "controls/CThumbItem.h"
#include "dialogs/capture/CaptureDialogServices.h"
#include "save/ImageSaver.h"

class QPushButton;

class CShowImageDlg : public QDialog, public IThumbOwner {
    Q_OBJECT
public:
    // Control and menu numbers.
    enum {
        kOk = 1,
        kCancel = 2,
        kSwap = 1020,
        kDirection = 1025,
        kPrint = 1152,
        kMenu = 147,
        kDeleteFile = 32771,
        kBrowseFile = 32773
    };

    // stacked: 1 one above the other, 0 side by side. owner (not owned) receives WM_MERGE_DONE.
    CShowImageDlg(int stacked, ICaptureDialogOwner* owner, int language, CaptureDialogServices services = {});
    ~CShowImageDlg() override;

    void SetSettings(const CSystemInfo& settings) { settings_ = settings; }
    const CSystemInfo& Settings() const { return settings_; }
    void SetBaseName(const std::string& baseName) { baseName_ = baseName; }
    // Shows one more captured file (UTF-8 path): the first empty slot, else the next slot to replace.
    void AddImage(const std::string& file);
    void LoadTexts(int language);
    // The dialog face of the language at the largest size at which every button's text fits its button,
    // the direction button's both texts included.
    void FitFace();
    // Sizes the window and places the slots (only with both slot boxes set). Where the window opens is
    // its parent's business: a dialog opens centred over its parent (see DialogPlacement.h).
    void Layout();
    bool OnInitDialog();

    // Handlers (public so tests drive them).
    void OnCommand(int id);
    void OnThumbNotify(uintptr_t id, intptr_t code);
    void OnOK();
    void OnCancel();
    void OnPrint();
    void OnSwap();
    void OnDirection();
    // Posts WM_MERGE_DONE to the owner once and lets the dialog delete itself.
    void DestroyWindow();

    // --- IThumbOwner ---
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void InvalidateArea(const IntRect& area) override;
    void ShowHandCursor() override;
    ILinkOpener& Opener() override;

    // State (read by tests).
    const CThumbItem& Slot(int i) const { return *slots_[i]; }
    int Stacked() const { return stacked_; }
    int Order() const { return order_; }
    int Count() const { return count_; }
    int NextSlot() const { return nextSlot_; }
    const std::string& MergedFile() const { return mergedFile_; }
    const IntRect& SlotBox() const { return box_; }
    QPushButton* Button(int id) const;
    const QString& SideBySideText() const { return sideBySideText_; }
    const QString& StackedText() const { return stackedText_; }
    const QString& NeedTwoText() const { return needTwoText_; }
    const QString& MergeFailedText() const { return mergeFailedText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

public:
    // Escape and the close box: Cancel.
    void reject() override;

private:
    bool BothFilled() const;
    // Why a merge wrote nothing, in a message box: the files that do not read whole (with their sizes
    // where too large), a page too large, or the failed write.
    void ShowMergeFailure(const CImageSaver::MergeFailure& failure);
    void FilesInOrder(std::string* first, std::string* second) const;

    std::string baseName_;
    int language_;
    QString sideBySideText_;
    QString stackedText_;
    QString needTwoText_;
    QString mergeFailedText_;
    QString unreadableText_;
    std::array<std::unique_ptr<CThumbItem>, 2> slots_;
    CSystemInfo settings_;
    ICaptureDialogOwner* owner_;
    IntRect box_{};
    int stacked_;
    int order_ = 1;
    int count_ = 0;
    int nextSlot_ = 0;
    int contextSlot_ = -1;
    std::string mergedFile_;
    int baseSize_ = 320;
    QPoint lastMouse_;
    bool destroyed_ = false;
    DesktopServices services_;
    std::array<QPushButton*, 5> buttons_{};
};
