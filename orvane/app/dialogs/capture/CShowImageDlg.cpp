/*
 * Shows two captures in two thumbnail slots and merges them into one file through CImageSaver,
 * side by side or stacked; it can also print the merged pair. AddImage fills the slots. Layout
 * places them using box_, order_ and stacked_, then fixes the dialog size; Swap and the direction
 * button flip those values and lay out again. A right press on a slot comes back as a queued
 * WM_THUMB_NOTIFY through Post and opens a menu whose choice runs through OnCommand. OK gives the
 * owner the merged name and Cancel clears it; both end in DestroyWindow.
 */
#include "dialogs/capture/CShowImageDlg.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "OrvaneMessages.h"
#include "controls/TextFit.h"
#include "main/MainLayout.h"
#include "main/SaveFailure.h"
#include "print/PrintModule.h"
#include "save/ImageSaver.h"

namespace {

// One button of the top row: its id and its left edge.
struct ButtonPlace {
    int id;
    int x;  // dialog units; every button is 37 x 14
};
// Left edges are 39 units apart: a 37-unit button plus a 2-unit gap. The array order is also the
// index into buttons_, so buttons_[4] is OK.
constexpr std::array<ButtonPlace, 5> kButtons{{{CShowImageDlg::kPrint, 7},
                                               {CShowImageDlg::kDirection, 46},
                                               {CShowImageDlg::kSwap, 85},
                                               {CShowImageDlg::kCancel, 124},
                                               {CShowImageDlg::kOk, 163}}};

// The print road's temporary base name, in the current directory.
constexpr const char* kPrintBaseName = "PTmp.bmp";

// Errors stay in ec, so a file that is already gone is simply left as it is.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(path), ec);
}

// Only a regular file counts, and an empty path is never one. Paths are UTF-8, hence u8path.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

}  // namespace

CShowImageDlg::CShowImageDlg(int stacked, ICaptureDialogOwner* owner, int language,
                             CaptureDialogServices services)
    : language_(language),
      sideBySideText_(QStringLiteral("左右合并")),
      stackedText_(QStringLiteral("上下合并")),
      needTwoText_(QStringLiteral("需要2张图片才能合并")),
      mergeFailedText_(QStringLiteral("图像合并失败，没有写入合并后的文件。")),
      unreadableText_(QStringLiteral("以下图像无法读取，没有合并：%1")),
      owner_(owner),
      stacked_(stacked),
      services_(std::move(services), this) {
    // Simplified Chinese texts are the defaults; LoadTexts replaces them for languages 1 and 2.
    setWindowTitle(QStringLiteral("图像合并"));
    const DialogBaseUnits units;
    // The direction button starts blank; Layout gives it its text.
    const std::array<QString, 5> texts{QStringLiteral("打印"), QString(), QStringLiteral("交换位置"),
                                       QStringLiteral("取消"), QStringLiteral("确定")};
    for (size_t i = 0; i < kButtons.size(); ++i) {
        auto* button = new QPushButton(texts[i], this);
        // Every button sits on one row 4 units from the top, converted to pixels with the dialog's
        // base units.
        const IntRect r = DialogUnitsToPixels(kButtons[i].x, 4, 37, 14, units);
        button->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        const int id = kButtons[i].id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        buttons_[i] = button;
    }
    // OK, the last entry of kButtons, is the default button.
    buttons_[4]->setDefault(true);
    // Both slots start with an empty rectangle. The first picture gives them a size in AddImage,
    // and Layout places them.
    for (int i = 0; i < 2; ++i) {
        slots_[i] = std::make_unique<CThumbItem>(i);
        slots_[i]->Init(static_cast<int>(WM_THUMB_NOTIFY), i, 0, 0, 0, 0, this, true);
    }
    // Mouse tracking lets mouseMoveEvent keep lastMouse_ current even when no button is held.
    setMouseTracking(true);
}

CShowImageDlg::~CShowImageDlg() = default;

QPushButton* CShowImageDlg::Button(int id) const {
    // Searches the five entries in turn; an unknown id gives nullptr.
    for (size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].id == id) return buttons_[i];
    return nullptr;
}

void CShowImageDlg::AddImage(const std::string& file) {
    // Only the first readable picture sizes the box. An unreadable first picture is dropped
    // without being counted, so the next one sizes the box instead.
    if (count_ == 0) {
        const QImage image(QString::fromStdString(file));
        if (image.isNull()) return;
        const int longSide = baseSize_;
        const int shortSide = baseSize_ * 3 / 4;
        // A landscape picture gets the long side as width; any other gets the short side, raised
        // to at least 360. With baseSize_ 400, a landscape capture gives 400 x 300 and a portrait
        // one 360 x 400.
        int width = image.width() > image.height() ? longSide : shortSide;
        const int height = image.width() > image.height() ? shortSide : longSide;
        if (width < 360) width = 360;
        box_ = {0, 0, width, height};
        for (auto& slot : slots_) slot->SetRect(box_);
    }
    ++count_;
    int target;
    // The first empty slot is filled. When both are full the slots take turns, so captures A, B,
    // C, D land in slots 0, 1, 0, 1, and each new one replaces the older of the two.
    if (slots_[0]->GetPath().empty()) {
        target = 0;
        nextSlot_ = 1;
    } else if (slots_[1]->GetPath().empty()) {
        target = 1;
        nextSlot_ = 0;
    } else {
        target = nextSlot_;
        nextSlot_ = 1 - nextSlot_;
    }
    slots_[target]->LoadThumbnail(file);
    slots_[target]->Redraw();
}

void CShowImageDlg::LoadTexts(int language) {
    struct Texts {
        const char* caption;
        const char* ok;
        const char* cancel;
        const char* swap;
        const char* print;
        const char* sideBySide;
        const char* stacked;
        const char* needTwo;
        const char* mergeFailed;
        const char* unreadable;
    };
    static const Texts kTraditional{"圖像合併",
                                    "確認",
                                    "取消",
                                    "交換順序",
                                    "列印",
                                    "左右合併",
                                    "上下合併",
                                    "需要2張圖片才能合併",
                                    "圖像合併失敗，沒有寫入合併後的檔案。",
                                    "以下圖像無法讀取，沒有合併：%1"};
    static const Texts kEnglish{"Image combination",
                                "OK",
                                "Cancel",
                                "Swap",
                                "Print",
                                "Horizontal",
                                "Vertical",
                                "You need 2 pictures for combination",
                                "The images could not be combined: no combined file was written.",
                                "These pictures could not be read, nothing was combined: %1"};
    // Any other language keeps the constructor's Simplified Chinese texts.
    const Texts* t = language == 1 ? &kTraditional : language == 2 ? &kEnglish : nullptr;
    if (!t) return;
    setWindowTitle(QString::fromUtf8(t->caption));
    Button(kOk)->setText(QString::fromUtf8(t->ok));
    Button(kCancel)->setText(QString::fromUtf8(t->cancel));
    Button(kSwap)->setText(QString::fromUtf8(t->swap));
    Button(kPrint)->setText(QString::fromUtf8(t->print));
    // The direction texts reach the button only at the next Layout.
    sideBySideText_ = QString::fromUtf8(t->sideBySide);
    stackedText_ = QString::fromUtf8(t->stacked);
    needTwoText_ = QString::fromUtf8(t->needTwo);
    mergeFailedText_ = QString::fromUtf8(t->mergeFailed);
    unreadableText_ = QString::fromUtf8(t->unreadable);
}

void CShowImageDlg::FitFace() {
    const std::vector<const QWidget*> buttons(buttons_.begin(), buttons_.end());
    // Both direction texts are passed along with the direction button, so the chosen size also
    // allows for the text Layout puts on it.
    setFont(DialogFace(language_, FittingPixelSize(buttons, language_, kDialogFontPixels, kSmallestFacePixels,
                                                   *Button(kDirection), {sideBySideText_, stackedText_})));
}

void CShowImageDlg::Layout() {
    const int w = box_.right - box_.left;
    const int h = box_.bottom - box_.top;
    // Before the first picture box_ is empty, so the dialog keeps its size.
    if (w <= 0 || h <= 0) return;
    const int m = 7;
    const int bh = Button(kOk)->height();
    // order_ 1 puts slot 0 first; any other value puts slot 1 first.
    CThumbItem& first = *slots_[order_ == 1 ? 0 : 1];
    CThumbItem& second = *slots_[order_ == 1 ? 1 : 0];
    // The slots start below the button row, with a 7-pixel margin.
    first.SetRect({m, bh + 2 * m, m + w, bh + 2 * m + h});
    int width, height;
    // With w 400, h 300 and 28-pixel buttons: side by side, the second slot spans x 414..814 and
    // the dialog is 821 x 349. Stacked, the second slot spans y 349..649 and the dialog is 414 x
    // 656.
    if (stacked_) {
        // The button names the arrangement a click switches to.
        Button(kDirection)->setText(sideBySideText_);
        second.SetRect({m, bh + 3 * m + h, m + w, bh + 3 * m + 2 * h});
        width = w + 2 * m;
        height = bh + 2 * h + 4 * m;
    } else {
        Button(kDirection)->setText(stackedText_);
        second.SetRect({2 * m + w, bh + 2 * m, 2 * m + 2 * w, bh + 2 * m + h});
        width = 2 * w + 3 * m;
        height = bh + h + 3 * m;
    }
    setFixedSize(width, height);
}

bool CShowImageDlg::OnInitDialog() {
    // Texts come first so FitFace measures the final ones. Layout comes last because it sets the
    // direction text and reads the button height.
    LoadTexts(language_);
    FitFace();
    Layout();
    return true;
}

void CShowImageDlg::OnCommand(int id) {
    switch (id) {
        case kOk:
            OnOK();
            break;
        case kCancel:
            OnCancel();
            break;
        case kSwap:
            OnSwap();
            break;
        case kDirection:
            OnDirection();
            break;
        case kPrint:
            OnPrint();
            break;
        case kDeleteFile:
            // Only a slot chosen from the menu is cleared. An emptied slot is the first one
            // AddImage fills next.
            if (contextSlot_ == 0 || contextSlot_ == 1) {
                slots_[contextSlot_]->Clear();
                slots_[contextSlot_]->Redraw();
            }
            // Reset so that a later command without a fresh menu touches no slot.
            contextSlot_ = -1;
            break;
        case kBrowseFile:
            if ((contextSlot_ == 0 || contextSlot_ == 1) && !slots_[contextSlot_]->GetPath().empty())
                services_.Opener().Open(slots_[contextSlot_]->GetPath());
            contextSlot_ = -1;
            break;
        default:
            break;
    }
}

void CShowImageDlg::OnThumbNotify(uintptr_t id, intptr_t code) {
    // Only notification code 2 opens the slot menu. id is the slot index given to Init.
    if (code != 2) return;
    contextSlot_ = static_cast<int>(id);
    const std::vector<MenuEntry> entries{{kDeleteFile, QStringLiteral("删除文件"), {}},
                                         {kBrowseFile, QStringLiteral("浏览文件"), {}}};
    // lastMouse_ holds the last right press or move, in dialog coordinates.
    const int chosen = services_.PopupMenu(kMenu, entries, mapToGlobal(lastMouse_));
    if (chosen != 0) OnCommand(chosen);
}

bool CShowImageDlg::BothFilled() const {
    return !slots_[0]->GetPath().empty() && !slots_[1]->GetPath().empty();
}

// order_ picks the first slot the same way Layout does, so the merge follows the order on screen.
void CShowImageDlg::FilesInOrder(std::string* first, std::string* second) const {
    *first = slots_[order_ == 1 ? 0 : 1]->GetPath();
    *second = slots_[order_ == 1 ? 1 : 0]->GetPath();
}

void CShowImageDlg::ShowMergeFailure(const CImageSaver::MergeFailure& failure) {
    // Unreadable sources are reported first, then a size over the limit, and only otherwise the
    // plain failure text.
    if (!failure.unreadable.empty()) {
        QStringList unreadable;
        for (const std::string& file : failure.unreadable)
            unreadable << QString::fromStdString(UnreadablePictureName(language_, file));
        services_.Boxes().ShowMessage(
            unreadableText_.arg(unreadable.join(QStringLiteral(", "))).toStdString(), {},
            imaging::MessageIcon::Error);
    } else if (failure.tooLarge) {
        services_.Boxes().ShowMessage(
            MergeTooLargeText(language_, failure.width, failure.height, CImageSaver::kMaxMergePixels), {},
            imaging::MessageIcon::Error);
    } else {
        // nothing was written: say so and keep both pictures for another try or Cancel
        services_.Boxes().ShowMessage(mergeFailedText_.toStdString(), {}, imaging::MessageIcon::Error);
    }
}

void CShowImageDlg::OnOK() {
    // Both slots must hold a file; otherwise a warning shows and the dialog stays.
    if (!BothFilled()) {
        services_.Boxes().ShowMessage(needTwoText_.toStdString(), {}, imaging::MessageIcon::Warning);
        return;
    }
    CImageSaver saver(0);
    saver.SetSettings(settings_);
    if (baseName_.empty()) return;
    std::string file1, file2;
    FilesInOrder(&file1, &file2);
    std::string merged;
    saver.MergeImageFiles(&merged, file1, file2, baseName_, stacked_, 0);
    // An empty name means the merge failed; the dialog stays with both pictures for another try.
    if (merged.empty()) {
        ShowMergeFailure(saver.LastMergeFailure());
        return;
    }
    mergedFile_ = merged;
    // The owner gets the merged name before the dialog goes.
    if (owner_) owner_->SetPendingMergeFile(merged);
    // The sources go only once the combined file is really there, and the combined file never goes with
    // them (a base name can make it one of them).
    if (!settings_.keepOriginals && FileExists(merged)) {
        if (file1 != merged) RemoveFile(file1);
        if (file2 != merged) RemoveFile(file2);
    }
    // done records the result; DestroyWindow then hides the dialog and schedules its deletion.
    QDialog::done(Accepted);
    DestroyWindow();
}

void CShowImageDlg::OnCancel() {
    // Clears any merged name the owner was holding.
    if (owner_) owner_->SetPendingMergeFile({});
    QDialog::done(Rejected);
    DestroyWindow();
}

void CShowImageDlg::reject() {
    OnCancel();
}

void CShowImageDlg::OnPrint() {
    if (!BothFilled()) {
        services_.Boxes().ShowMessage(needTwoText_.toStdString(), {}, imaging::MessageIcon::Warning);
        return;
    }
    settings_.colorMode = 0;
    settings_.jpegQuality = 80;
    CImageSaver saver(0);
    saver.SetSettings(settings_);
    std::string file1, file2;
    FilesInOrder(&file1, &file2);
    std::string printFile;
    // The merge goes to kPrintBaseName in the current directory rather than baseName_, and that
    // file is removed after printing.
    saver.MergeImageFiles(&printFile, file1, file2, kPrintBaseName, stacked_, 10);
    if (printFile.empty()) {
        ShowMergeFailure(saver.LastMergeFailure());
        return;
    }
    CPrintModule printer(settings_.language, services_.Printer());
    // Print settings are taken from the capture settings, with view mode set to 0.
    PrintSettings print = PrintSettings::From(settings_);
    print.viewMode = 0;
    printer.SetSettings(print);
    printer.Print(printFile);
    // Removed once Print returns.
    RemoveFile(printFile);
}

void CShowImageDlg::OnSwap() {
    // Any order_ other than 1 becomes 1.
    order_ = order_ == 1 ? 0 : 1;
    Layout();
    update();
}

void CShowImageDlg::OnDirection() {
    // A nonzero stacked_ becomes 0, and zero becomes 1.
    stacked_ = stacked_ ? 0 : 1;
    Layout();
    update();
}

void CShowImageDlg::DestroyWindow() {
    // OK and Cancel both reach here. The flag makes sure WM_MERGE_DONE is posted and deleteLater
    // runs only once.
    if (destroyed_) return;
    destroyed_ = true;
    hide();
    // wParam carries the dialog's own address, so the owner can tell which dialog ended.
    if (owner_) owner_->Post(WM_MERGE_DONE, reinterpret_cast<uintptr_t>(this), 0);
    deleteLater();
}

void CShowImageDlg::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Queued, so the menu opens only after the slot's mouse handling has returned. Messages other
    // than WM_THUMB_NOTIFY are ignored.
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam, lParam] {
            if (message == WM_THUMB_NOTIFY) OnThumbNotify(wParam, lParam);
        },
        Qt::QueuedConnection);
}

void CShowImageDlg::InvalidateArea(const IntRect& area) {
    // Converts the rectangle's edges to Qt's position, width and height.
    update(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

void CShowImageDlg::ShowHandCursor() {
    setCursor(Qt::PointingHandCursor);
}

ILinkOpener& CShowImageDlg::Opener() {
    return services_.Opener();
}

void CShowImageDlg::paintEvent(QPaintEvent* event) {
    // The base dialog paints first, then each slot draws over it.
    QDialog::paintEvent(event);
    QPainter painter(this);
    for (auto& slot : slots_) slot->Draw(painter);
}

void CShowImageDlg::mouseMoveEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    QDialog::mouseMoveEvent(event);
}

void CShowImageDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Kept so the slot menu opens where the press happened.
        lastMouse_ = event->position().toPoint();
        // Every slot is offered the press; a slot that reacts reports back later through Post.
        for (auto& slot : slots_) slot->OnRButtonDown(lastMouse_.x(), lastMouse_.y());
    }
    QDialog::mousePressEvent(event);
}
