#pragma once
// The multi-page dialog: collects the captures that become one multi-page PDF or TIFF file. A strip of
// four thumbnail slots (ids 0..3) with paging buttons "<<" (1164), "<" (1161), ">" (1092), ">>" (1094),
// Combine (1153) and Cancel (1155); a right press on a slot showing a page opens menu 212: delete the page
// (32786, its file too) or move it before page k (32786 + k).
//
// The capture commands create it in PDF (mode 0) or TIFF (mode 1) mode, set the settings and the output
// file name, call OnInitDialog, show it and add every written capture with AddFile. Closing (Combine,
// Cancel, the close box) posts WM_MULTIPAGE_CLOSED (0, 0) to the owner once, which then deletes the
// dialog. The destructor deletes every page file still listed unless SRC (keepOriginals) is on, with the
// JPEG a TGA or Sun raster page came with (the same file as when it was added, not one put there since).
// Escape, the close box (also close() from the owner that ends) and, when the page files would be deleted
// (SRC off), Cancel first ask whether to combine the pages, discard them or go back to the dialog, which
// keeps everything; with SRC on Cancel discards at once (the files stay). The dialog shows without taking the
// focus from the main window.
//
// Combine writes the readable pages in list order, each TIFF page through one open file: when any page
// has three channels every page is a colour JPEG page (grey pages expanded), otherwise every page is a
// CCITT G4 page. Unreadable pages are left out and named in a message. When nothing could be written the
// failure is shown (the file, and for a failed write the folder and the reason as for still captures), no
// output is left behind, the dialog stays open and the page files stay. With no page
// left at all, Combine writes nothing and closes.
// GUI thread only.
#include <QDialog>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CSystemInfo.h"
#include "ICaptureDialogOwner.h"
#include "controls/CThumbItem.h"
#include "dialogs/capture/CaptureDialogServices.h"

class QPushButton;

class CMultiPageDlg : public QDialog, public IThumbOwner {
    Q_OBJECT
public:
    enum { kPdf = 0, kTiff = 1 };
    enum {
        kFirstFour = 1164,
        kPrevious = 1161,
        kNext = 1092,
        kNextFour = 1094,
        kCombine = 1153,
        kCancel = 1155,
        kMenu = 212,
        kDelete = 32786,
        kInsertFirst = 32787
    };
    static constexpr int kSlots = 4;
    static constexpr int kPlaceholderBitmap = 165;

    CMultiPageDlg(ICaptureDialogOwner* owner, int mode, int language, CaptureDialogServices services = {});
    ~CMultiPageDlg() override;

    void SetSettings(const CSystemInfo& settings) { settings_ = settings; }
    // The output file: a ".pdf" name in PDF mode, the TIFF path in TIFF mode (UTF-8).
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }
    // Appends a page unless the path is listed already, then shows the last pages.
    void AddFile(const std::string& path);
    // Fills the slots from page first, or with the last pages when first is negative.
    void ShowPages(int first);
    void LoadTexts(int language);
    bool OnInitDialog();

    void OnCommand(int id);
    void OnThumbNotify(uintptr_t id, intptr_t code);
    // Writes the output file; true when it was written, or when there was no page to write.
    bool Combine();
    // Reports the end to the owner (once) and drops the slots.
    void CloseWindow();

    // --- IThumbOwner ---
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void InvalidateArea(const IntRect& area) override;
    void ShowHandCursor() override;
    ILinkOpener& Opener() override;

    // State (read by tests).
    const std::vector<std::string>& Pages() const { return pages_; }
    // The page shown in slot i (-1: none, or the slots are gone).
    int ShownPage(int i) const;
    const CThumbItem* Slot(int i) const { return slots_[i].get(); }
    QPushButton* Button(int id) const;
    int Mode() const { return mode_; }

    // Escape, the close box: asks what becomes of the pages (CloseAsked), and closes unless the user
    // goes back.
    void reject() override;
    // With pages listed, asks whether to combine them (a failed write is shown and keeps the dialog),
    // discard them, or go back; then closes. True when the dialog is closed (also when it was already);
    // false when it stays with its pages.
    bool CloseAsked();

protected:
    // How a sibling collecting dialog differs.
    struct Variant {
        int slotX = 25;
        bool groupPaging = true;           // "<<" and ">>" page by four
        bool languageTexts = true;         // texts follow the language
        bool colourTiffPages = false;      // every TIFF page a colour JPEG page
        bool tiffQuality = false;          // TIFF pages with the settings' JPEG quality
        bool captionWithFileName = false;  // caption "存为:%s" with the output name
    };
    CMultiPageDlg(ICaptureDialogOwner* owner, int mode, int language, CaptureDialogServices services,
                  const Variant& variant);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Write the output file; a failure leaves its cause, in the user's words, in *cause (for TIFF only a
    // failed write: the folder and why).
    bool CombinePdf(const std::vector<std::string>& pages, std::string* cause);
    bool CombineTiff(const std::vector<std::string>& pages, std::string* cause);
    bool anyColourPage_ = false;  // Combine found a colour page among the readable ones
    // The language of the dialog's texts.
    int TextLanguage() const;
    void ShowMenu(int slot);

    Variant variant_;
    int language_;
    QString caption_;
    std::array<QString, 4> tips_;
    std::array<std::unique_ptr<CThumbItem>, kSlots> slots_;
    std::vector<std::string> pages_;
    // The JPEG a TGA or Sun raster page came with (the capture writes one beside it), as it was found
    // when the page was added (a descriptor of it held open, O_PATH): it goes with its page while its name
    // still leads to that file.
    struct Companion {
        std::string path;
        int fd;
    };
    std::map<std::string, Companion> companions_;
    // Deletes a page's file and its companion JPEG.
    void RemovePage(const std::string& page);
    QPoint lastRightPress_;
    int contextSlot_ = 0;
    CSystemInfo settings_;
    std::string fileName_;
    int mode_;
    ICaptureDialogOwner* owner_;
    bool closed_ = false;
    QString skippedText_;
    std::array<QString, 2> closeTexts_;  // the question before the pages go: files deleted, files kept
    QString discardText_;
    QString goBackText_;
    DesktopServices services_;
    std::vector<std::pair<int, QPushButton*>> buttons_;
};
