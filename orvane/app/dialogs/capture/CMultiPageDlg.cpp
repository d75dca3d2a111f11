/*
 * Collects picture files that captures add one at a time, and shows them in a column of slots a
 * few pages at a time. The user can page through them, delete or reorder them from a right-click
 * menu, and combine them into one PDF or multi-page TIFF named fileName_. Slots exist only between
 * OnInitDialog and CloseWindow; until then, added pages are only recorded. Closing tells the owner
 * with WM_MULTIPAGE_CLOSED; while uncombined pages remain, Escape and the close box ask first. The
 * destructor deletes the page files unless keepOriginals is set. A page's companion JPEG is
 * deleted only when it is still the file that was found when the page came.
 */
#include "dialogs/capture/CMultiPageDlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "OrvaneMessages.h"
#include "files/MultiPageTiffWriter.h"
#include "files/PdfWriter.h"
#include "files/QuietImageRead.h"
#include "main/MainLayout.h"
#include "main/SaveFailure.h"

namespace {

// Slot layout in pixels: the first slot's top, each slot's size, and the gap below each slot.
constexpr int kSlotY = 30;
constexpr int kSlotWidth = 129;
constexpr int kSlotHeight = 146;
constexpr int kSlotGap = 5;

struct ButtonPlace {
    int id;
    const char* text;
    int x, y, width;  // dialog units, 14 high
};
// The four paging buttons share the top row. Combine and Cancel have a nonzero y and are moved
// below the slots in the constructor.
const std::array<ButtonPlace, 6> kButtons{{{CMultiPageDlg::kFirstFour, "<<", 0, 0, 23},
                                           {CMultiPageDlg::kPrevious, "<", 27, 0, 23},
                                           {CMultiPageDlg::kNext, ">", 70, 0, 23},
                                           {CMultiPageDlg::kNextFour, ">>", 97, 0, 23},
                                           {CMultiPageDlg::kCombine, "合并图像", 0, 395, 50},
                                           {CMultiPageDlg::kCancel, "取消", 70, 395, 50}}};

void RemoveFile(const std::string& path) {
    // Errors go to the error code, so a page that is already gone is skipped without throwing.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(path), ec);
}

// The JPEG a TGA or Sun raster capture writes beside its file (the picture the strips show); empty for
// every other page.
std::string CompanionOf(const std::string& page) {
    // The extension check is case-sensitive: "a.tga" gives "a.jpg", but "a.TGA" gives nothing.
    if (page.size() < 4) return {};
    const std::string extension = page.substr(page.size() - 4);
    if (extension != ".tga" && extension != ".ras") return {};
    return page.substr(0, page.size() - 4) + ".jpg";
}

// A page as the capture wrote it: grey pages (also 1-bit TIFF pages) one channel, colour pages three;
// empty when the file cannot be read as an 8-bit picture.
cv::Mat LoadPage(const std::string& path) {
    try {
        // The file is read unchanged, so grey pages stay one channel; pictures deeper than 8 bits
        // are refused.
        cv::Mat image = imaging::ReadImageQuietly(path, cv::IMREAD_UNCHANGED);
        if (image.empty() || image.depth() != CV_8U) return {};
        // An alpha channel is dropped so that colour pages always reach the writers as three
        // channels.
        if (image.channels() == 4) cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
        if (image.channels() != 1 && image.channels() != 3) return {};
        return image;
    } catch (const cv::Exception&) {
    } catch (const std::exception&) {
    }
    // A failed read or any exception turns into an empty picture, which Combine reports as
    // skipped.
    return {};
}

}  // namespace

CMultiPageDlg::CMultiPageDlg(ICaptureDialogOwner* owner, int mode, int language,
                             CaptureDialogServices services)
    : CMultiPageDlg(owner, mode, language, std::move(services), Variant{}) {}

CMultiPageDlg::CMultiPageDlg(ICaptureDialogOwner* owner, int mode, int language,
                             CaptureDialogServices services, const Variant& variant)
    : variant_(variant),
      language_(language),
      caption_(QStringLiteral("存为多页文件")),
      tips_{QStringLiteral("前一组"), QStringLiteral("前一张"), QStringLiteral("后一张"),
            QStringLiteral("后一组")},
      mode_(mode),
      owner_(owner),
      skippedText_(QStringLiteral("以下图像无法读取，已跳过：%1")),
      closeTexts_{
          QStringLiteral(
              "已收集的 %1 页还没有合并到 %2。\n现在合并，还是放弃这些页面（它们的图像文件将被删除）？"),
          QStringLiteral(
              "已收集的 %1 页还没有合并到 %2。\n现在合并，还是放弃这些页面（它们的图像文件保留）？")},
      discardText_(QStringLiteral("放弃")),
      goBackText_(QStringLiteral("返回")),
      services_(std::move(services), this) {
    // The focus stays where it is, in the main window, whose capture keys bring the next pages.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Button places are in dialog units and are turned into pixels with the current font's base
    // units.
    const DialogBaseUnits units;
    int bottom = 0;
    for (const ButtonPlace& place : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(place.text), this);
        IntRect r = DialogUnitsToPixels(place.x, place.y, place.width, 14, units);
        if (place.y > 0) {
            // Below the four slots, whatever the font's dialog units make of the resource's row.
            const int top = kSlotY + kSlots * (kSlotHeight + kSlotGap);
            // The lower buttons keep their converted height and left and right edges but get a new
            // top; with four slots that top is 30 + 4 × (146 + 5) = 634.
            r = {r.left, top, r.right, top + (r.bottom - r.top)};
            bottom = std::max(bottom, r.bottom);
        }
        button->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        const int id = place.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        buttons_.emplace_back(id, button);
    }
    // The dialog's height comes from the lower buttons alone; its width is the slot width plus the
    // slot's x offset on both sides.
    setFixedSize(variant_.slotX * 2 + kSlotWidth, bottom + kSlotGap);
}

CMultiPageDlg::~CMultiPageDlg() {
    // The pages' files go with the dialog unless the settings keep them; companion entries that
    // are still open are closed either way.
    if (!settings_.keepOriginals)
        for (const std::string& page : pages_) RemovePage(page);
    for (const auto& entry : companions_) ::close(entry.second.fd);
}

void CMultiPageDlg::RemovePage(const std::string& page) {
    RemoveFile(page);
    const auto companion = companions_.find(page);
    if (companion == companions_.end()) return;
    // Only the very file found beside the page when it came: one put under that name since stays. The
    // descriptor held since then keeps its inode from being reused by such a file.
    struct stat own {};
    struct stat named {};
    const std::string& jpeg = companion->second.path;
    const int fd = companion->second.fd;
    // The descriptor came from O_PATH, and lstat does not follow a link. The JPEG is deleted only
    // if the path now names a regular file on the same device and inode; otherwise it stays, and
    // its descriptor is closed in either case.
    if (::fstat(fd, &own) == 0 && ::lstat(jpeg.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        own.st_dev == named.st_dev && own.st_ino == named.st_ino)
        ::unlink(jpeg.c_str());
    ::close(fd);
    companions_.erase(companion);
}

QPushButton* CMultiPageDlg::Button(int id) const {
    // Linear search over the six buttons; it returns null for an id that has none.
    for (const auto& [buttonId, button] : buttons_)
        if (buttonId == id) return button;
    return nullptr;
}

void CMultiPageDlg::LoadTexts(int language) {
    struct Texts {
        const char* caption;
        const char* combine;
        const char* cancel;
        std::array<const char*, 4> tips;
        const char* skipped;
        std::array<const char*, 2> close;  // the pages' files deleted, kept
        const char* discard;
        const char* goBack;
    };
    static const Texts kTraditional{
        "儲存到多頁文件",
        "組合圖像",
        "取消",
        {"前四張", "前一張", "後一張", "后四張"},
        "以下圖像無法讀取，已略過：%1",
        {"已收集的 %1 頁還沒有組合到 %2。\n現在組合，還是放棄這些頁面（它們的圖像檔案將被刪除）？",
         "已收集的 %1 頁還沒有組合到 %2。\n現在組合，還是放棄這些頁面（它們的圖像檔案保留）？"},
        "放棄",
        "返回"};
    static const Texts kEnglish{
        "Save in MultiPage File",
        "Combine",
        "Cancel",
        {"Last Four", "Last One", "Next One", "Next Four"},
        "These pictures could not be read and were left out: %1",
        {"The collected pages (%1) are not combined into %2 yet.\nCombine them now, or discard them (their "
         "picture files are deleted)?",
         "The collected pages (%1) are not combined into %2 yet.\nCombine them now, or discard them (their "
         "picture files stay)?"},
        "Discard",
        "Go Back"};
    // Language 1 takes the traditional texts and 2 the English ones; any other value keeps the
    // texts set in the constructor.
    const Texts* t = language == 1 ? &kTraditional : language == 2 ? &kEnglish : nullptr;
    if (!t) return;
    caption_ = QString::fromUtf8(t->caption);
    Button(kCombine)->setText(QString::fromUtf8(t->combine));
    Button(kCancel)->setText(QString::fromUtf8(t->cancel));
    for (size_t i = 0; i < tips_.size(); ++i) tips_[i] = QString::fromUtf8(t->tips[i]);
    skippedText_ = QString::fromUtf8(t->skipped);
    // Both close questions are loaded: the first for when the page files would be deleted, the
    // second for when they are kept.
    for (size_t i = 0; i < closeTexts_.size(); ++i) closeTexts_[i] = QString::fromUtf8(t->close[i]);
    discardText_ = QString::fromUtf8(t->discard);
    goBackText_ = QString::fromUtf8(t->goBack);
}

bool CMultiPageDlg::OnInitDialog() {
    if (variant_.languageTexts) LoadTexts(language_);
    if (variant_.captionWithFileName)
        setWindowTitle(QStringLiteral("存为:%1").arg(QString::fromStdString(fileName_)));
    else
        setWindowTitle(caption_);
    Button(kFirstFour)->setToolTip(tips_[0]);
    Button(kPrevious)->setToolTip(tips_[1]);
    Button(kNext)->setToolTip(tips_[2]);
    Button(kNextFour)->setToolTip(tips_[3]);
    setWindowOpacity(240.0 / 255.0);
    // The slots are created here, not in the constructor, and thumbnail notices come back through
    // Post.
    for (int i = 0; i < kSlots; ++i) {
        slots_[i] = std::make_unique<CThumbItem>(i);
        const int top = kSlotY + i * (kSlotHeight + kSlotGap);
        slots_[i]->Init(static_cast<int>(WM_THUMB_NOTIFY), i, variant_.slotX, top,
                        variant_.slotX + kSlotWidth, top + kSlotHeight, this, true);
    }
    return true;
}

void CMultiPageDlg::AddFile(const std::string& path) {
    // A path already collected is not added again, but the last pages are still shown.
    if (std::find(pages_.begin(), pages_.end(), path) == pages_.end()) {
        pages_.push_back(path);
        const std::string jpeg = CompanionOf(path);
        // The companion is opened at the time the page is added. O_NOFOLLOW together with O_PATH
        // opens a link itself, so the regular-file check below drops links as well as other
        // non-regular files.
        const int fd = jpeg.empty() ? -1 : ::open(jpeg.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            companions_[path] = Companion{jpeg, fd};
        else if (fd >= 0)
            ::close(fd);
    }
    ShowPages(-1);
}

int CMultiPageDlg::ShownPage(int i) const {
    // A slot that is gone, after CloseWindow or before OnInitDialog, reports -1.
    return slots_[i] ? slots_[i]->GetIndex() : -1;
}

void CMultiPageDlg::ShowPages(int first) {
    if (!slots_[0]) return;
    const int n = static_cast<int>(pages_.size());
    // A first page past the end is ignored; the current slots stay.
    if (first >= 0 && first >= n) return;
    for (auto& slot : slots_) {
        slot->Clear();
        slot->LoadFromResource(kPlaceholderBitmap);
    }
    int start = first;
    // A negative first shows the last pages: with 6 pages and 4 slots, the slots show pages 2 to
    // 5.
    if (first < 0) start = n > kSlots ? n - kSlots : 0;
    // Slots without a page keep the placeholder picture they were given above.
    for (int k = 0; k < kSlots && start + k < n; ++k) {
        slots_[k]->SetIndex(start + k);
        slots_[k]->LoadThumbnail(pages_[start + k]);
    }
    update();
}

void CMultiPageDlg::OnCommand(int id) {
    const int n = static_cast<int>(pages_.size());
    const int f = ShownPage(0);
    switch (id) {
        case kPrevious:
            if (n > kSlots && f > 0) ShowPages(f - 1);
            return;
        case kNext:
            // Next moves by one page only while the last page is not yet shown.
            if (n > kSlots && ShownPage(kSlots - 1) != n - 1) ShowPages(f + 1);
            return;
        case kFirstFour:
            if (variant_.groupPaging && n > kSlots && f > 0) ShowPages(std::max(f - kSlots, 0));
            return;
        case kNextFour:
            if (variant_.groupPaging && n > kSlots && f < n - kSlots)
                ShowPages(std::min(f + kSlots, n - kSlots));
            return;
        case kCombine:
            // The dialog closes only when the combine wrote the file, so after a failure the pages
            // stay for another try.
            if (Combine()) CloseWindow();
            return;
        case kCancel:
            // pages whose files would go with the dialog: the question Escape and the close box ask
            if (!settings_.keepOriginals) {
                reject();
                return;
            }
            // With the page files kept, there is nothing to lose, so Cancel closes without asking.
            CloseWindow();
            QDialog::done(Rejected);
            return;
        default:
            break;
    }
    // The menu's page is the one shown in the right-clicked slot; it is -1 when no slot was
    // recorded.
    const int p = contextSlot_ >= 0 && contextSlot_ < kSlots ? ShownPage(contextSlot_) : -1;
    if (id == kDelete) {
        if (p >= 0 && p < n) {
            RemovePage(pages_[p]);
            pages_.erase(pages_.begin() + p);
        }
        contextSlot_ = -1;
        ShowPages(-1);
    } else if (id >= kInsertFirst && id <= kDelete + n) {
        // The page is taken out first and then inserted at index t of the shortened list, or at
        // its end if t is past it.
        const int t = id - kInsertFirst;
        if (p >= 0 && p < n && p != t) {
            const std::string page = pages_[p];
            pages_.erase(pages_.begin() + p);
            pages_.insert(pages_.begin() + std::min(t, static_cast<int>(pages_.size())), page);
        }
        // The slot is forgotten after each menu command, so a later command without a new
        // right-click does nothing.
        contextSlot_ = -1;
        ShowPages(-1);
    }
}

void CMultiPageDlg::OnThumbNotify(uintptr_t id, intptr_t code) {
    const int n = static_cast<int>(pages_.size());
    // Only code 2 opens the menu; a slot whose number is at or past the page count has no page, so
    // it opens nothing.
    if (code != 2 || static_cast<int>(id) > n - 1) return;
    ShowMenu(static_cast<int>(id));
}

void CMultiPageDlg::ShowMenu(int slot) {
    contextSlot_ = slot;
    const int n = static_cast<int>(pages_.size());
    MenuEntry insert{0, QStringLiteral("插入"), {}};
    insert.sub.push_back({kInsertFirst, QStringLiteral("1之前"), {}});
    for (int k = 2; k <= n; ++k) insert.sub.push_back({kDelete + k, QStringLiteral("%1之前").arg(k), {}});
    const std::vector<MenuEntry> entries{{kDelete, QStringLiteral("删除"), {}}, insert};
    // A return of 0 means nothing was chosen; any other value is handled as a command.
    const int chosen = services_.PopupMenu(kMenu, entries, mapToGlobal(lastRightPress_));
    if (chosen != 0) OnCommand(chosen);
}

bool CMultiPageDlg::Combine() {
    // With no pages, the close goes ahead as if the write had succeeded.
    if (pages_.empty()) return true;  // nothing to write, nothing failed
    std::vector<std::string> readable;
    QStringList skipped;
    // Reset before each combine, so CombineTiff sees only this run's pages.
    anyColourPage_ = false;
    for (const std::string& page : pages_) {
        const cv::Mat picture = LoadPage(page);
        if (picture.empty()) {
            // Unreadable pages are listed and left out; the rest are still combined.
            skipped << QString::fromStdString(UnreadablePictureName(TextLanguage(), page));
        } else {
            readable.push_back(page);
            anyColourPage_ = anyColourPage_ || picture.channels() == 3;
        }
    }
    if (!skipped.isEmpty())
        services_.Boxes().ShowMessage(skippedText_.arg(skipped.join(QStringLiteral(", "))).toStdString(), {},
                                      imaging::MessageIcon::Warning);
    bool written = false;
    std::string cause;  // why nothing was written, in the user's words
    if (!readable.empty()) {
        if (mode_ == kPdf)
            written = CombinePdf(readable, &cause);
        else if (mode_ == kTiff)
            written = CombineTiff(readable, &cause);
    }
    // No readable page, a mode other than PDF or TIFF, or a failed write all lead to the same
    // error message, with the cause added when one is known.
    if (!written) {
        std::string text = FileNotWrittenText(TextLanguage(), fileName_);
        if (!cause.empty()) text += "\n" + cause;
        services_.Boxes().ShowMessage(text, {}, imaging::MessageIcon::Error);
    }
    return written;
}

int CMultiPageDlg::TextLanguage() const {
    // Without language texts, messages use language 0, matching the dialog's default texts.
    return variant_.languageTexts ? language_ : 0;
}

bool CMultiPageDlg::CombinePdf(const std::vector<std::string>& pages, std::string* cause) {
    CPdfWriter writer;
    writer.SetFileName(fileName_);
    writer.SetDpi(settings_.xDpi, settings_.yDpi);
    // The PDF writer returns 0 on success; anything else is reported with the writer's own
    // failure.
    if (writer.WriteImages(pages) == 0) return true;
    *cause = PdfFailureText(TextLanguage(), writer.GetFileName(), writer.Failure());
    return false;
}

bool CMultiPageDlg::CombineTiff(const std::vector<std::string>& pages, std::string* cause) {
    // colour pages when any page is in colour, as Combine found them; the pages are then read and written
    // one at a time, so the collection holds one picture whatever its length
    const bool anyColour = anyColourPage_ || variant_.colourTiffPages;
    // A single colour page makes every page colour JPEG; an all-grey set is written as G4.
    const int pageMode = anyColour ? CMultiPageTiffWriter::kColorJpeg : CMultiPageTiffWriter::kG4;
    // The pages go to a file beside the output, which takes its place only when every page is in: a
    // failure leaves the output name as it was (a file the user named included).
    CMultiPageTiffWriter writer;
    bool ok = writer.Open(fileName_, static_cast<int>(pages.size()));
    writer.SetDpi(settings_.xDpi, settings_.yDpi);
    if (variant_.tiffQuality) writer.SetQuality(settings_.jpegQuality);
    for (size_t i = 0; ok && i < pages.size(); ++i) {
        cv::Mat page = LoadPage(pages[i]);
        // A page that can no longer be read, or that has turned colour in a grey set, ends the
        // write.
        if (page.empty() || (!anyColour && page.channels() == 3)) {
            ok = false;  // changed since it was checked
            break;
        }
        if (anyColour && page.channels() == 1) cv::cvtColor(page, page, cv::COLOR_GRAY2BGR);
        ok = writer.AddPage(page, pageMode);
    }
    if (ok)
        ok = writer.Close();
    else
        writer.Discard();
    // a write that failed: the folder and why, as for still captures
    if (!ok && writer.WriteError() != 0)
        *cause = SaveFailureText(TextLanguage(), SaveFailureFolder(fileName_),
                                 DiagnoseSaveFailure(fileName_, writer.WriteError()));
    return ok;
}

void CMultiPageDlg::CloseWindow() {
    // Repeated calls do nothing, so the owner gets WM_MULTIPAGE_CLOSED only once.
    if (closed_) return;
    closed_ = true;
    hide();
    if (owner_) owner_->Post(WM_MULTIPAGE_CLOSED, 0, 0);
    // With the slots reset, painting, mouse input and ShowPages skip them; the pages and their
    // files stay until the destructor.
    for (auto& slot : slots_) slot.reset();
}

bool CMultiPageDlg::CloseAsked() {
    if (closed_) return true;
    if (!pages_.empty()) {
        enum { kCombineAnswer, kDiscardAnswer };
        // The question names the page count and the output's file name; the version chosen tells
        // whether the files will be deleted.
        const QString text = closeTexts_[settings_.keepOriginals ? 1 : 0].arg(
            QString::number(pages_.size()), QFileInfo(QString::fromStdString(fileName_)).fileName());
        const int answer = services_.Ask(text, {Button(kCombine)->text(), discardText_, goBackText_});
        if (answer == kCombineAnswer) {
            // If Combine returns false, the failure has already been shown and the dialog stays
            // open with its pages.
            if (!Combine()) return false;  // the failure was shown; the dialog and its pages stay
        } else if (answer != kDiscardAnswer) {
            return false;
        }
    }
    CloseWindow();
    return true;
}

void CMultiPageDlg::reject() {
    // The dialog ends only when the close was allowed.
    if (CloseAsked()) QDialog::done(Rejected);
}

void CMultiPageDlg::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Queued, so a notice sent from a slot's own handler runs after that handler returns. Any
    // message other than the thumbnail notice is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam, lParam] {
            if (message == WM_THUMB_NOTIFY) OnThumbNotify(wParam, lParam);
        },
        Qt::QueuedConnection);
}

void CMultiPageDlg::InvalidateArea(const IntRect& area) {
    // The rectangle's edges become the x, y, width and height that update takes.
    update(area.left, area.top, area.right - area.left, area.bottom - area.top);
}

void CMultiPageDlg::ShowHandCursor() {
    setCursor(Qt::PointingHandCursor);
}

ILinkOpener& CMultiPageDlg::Opener() {
    return services_.Opener();
}

void CMultiPageDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The slots are checked for null because CloseWindow resets them.
    for (auto& slot : slots_)
        if (slot) slot->Draw(painter);
}

void CMultiPageDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    for (auto& slot : slots_) {
        if (!slot) continue;
        if (event->button() == Qt::LeftButton) slot->OnLButtonDown(p.x(), p.y());
        if (event->button() == Qt::RightButton) slot->OnRButtonDown(p.x(), p.y());
    }
    // The point is stored after the slots get the press, and notices reach ShowMenu through the
    // queued Post, so the menu appears at this point.
    if (event->button() == Qt::RightButton) lastRightPress_ = p;
    QDialog::mousePressEvent(event);
}

void CMultiPageDlg::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        for (auto& slot : slots_)
            if (slot) slot->OnLButtonUp(p.x(), p.y());
    QDialog::mouseReleaseEvent(event);
}
