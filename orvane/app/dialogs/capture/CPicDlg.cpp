/*
 * Keeps three things in step: row i of the list widget is files_[i], and its TIFF page mode is
 * pageModes_[i]. Each add or remove touches all three. The buttons and the right-click menu both
 * end in OnCommand. Combine reads settings_ and fileName_ only when OK is pressed, so both must be
 * set before then. The thumbnail size must be set before OnInitDialog and before any AddFile.
 */
#include "dialogs/capture/CPicDlg.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "OrvaneMessages.h"
#include "files/MultiPageTiffWriter.h"
#include "files/PdfWriter.h"

CPicDlg::CPicDlg(ICaptureDialogOwner* owner, int mode, CaptureDialogServices services)
    : mode_(mode), owner_(owner), services_(std::move(services), this) {
    auto* layout = new QVBoxLayout(this);
    counter_ = new QLabel(QStringLiteral("当前已经拍摄 0 张"), this);
    list_ = new QListWidget(this);
    list_->setViewMode(QListView::IconMode);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(counter_);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("合并图像"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnCommand(kOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCommand(kCancel); });
    // itemAt gives null for a click on empty space, and that opens no menu.
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QListWidgetItem* item = list_->itemAt(pos)) OnItemRightClick(list_->row(item));
    });
}

CPicDlg::~CPicDlg() = default;

bool CPicDlg::OnInitDialog() {
    counter_->setText(QStringLiteral("当前已经拍摄 0 张"));
    // The list's one column is the file name.
    list_->setToolTip(QStringLiteral("文件名"));
    // A zero width or height leaves the list's own icon size in place.
    if (thumbnail_.width() != 0 && thumbnail_.height() != 0) list_->setIconSize(thumbnail_);
    setWindowTitle(QStringLiteral("存为:%1").arg(QString::fromStdString(fileName_)));
    return true;
}

void CPicDlg::AddFile(const std::string& path, int pageMode) {
    // Paths are not checked against the list, so the same capture added twice becomes two pages.
    files_.push_back(path);
    pageModes_.push_back(pageMode);
    const QString name = QString::fromStdString(path);
    auto* item = new QListWidgetItem(QFileInfo(name).fileName(), list_);
    QImage picture(name);
    // An unreadable picture, or an unset thumbnail size, still lists the file but without an icon.
    // KeepAspectRatio fits the picture inside the box: for example 800 x 600 into 100 x 100 gives
    // 100 x 75.
    if (!picture.isNull() && thumbnail_.isValid() && !thumbnail_.isEmpty())
        item->setIcon(QPixmap::fromImage(picture.scaled(thumbnail_, Qt::KeepAspectRatio)));
    ShowCount();
    list_->scrollToItem(item);
}

QString CPicDlg::CounterText() const {
    return counter_->text();
}

void CPicDlg::ShowCount() {
    counter_->setText(QStringLiteral("当前已经拍摄 %1 张").arg(files_.size()));
}

void CPicDlg::OnItemRightClick(int item) {
    // A row outside files_ opens no menu.
    if (item < 0 || item >= static_cast<int>(files_.size())) return;
    contextItem_ = item;
    const std::vector<MenuEntry> entries{{kRemove, QStringLiteral("删除文件"), {}},
                                         {kOpen, QStringLiteral("浏览文件"), {}}};
    const int chosen = services_.PopupMenu(kMenu, entries, QCursor::pos());
    // A dismissed menu returns 0, which runs no command.
    if (chosen != 0) OnCommand(chosen);
}

void CPicDlg::OnCommand(int id) {
    // Taken before the switch, because the remove and open cases check contextItem_ against it.
    const int n = static_cast<int>(files_.size());
    switch (id) {
        case kOk:
            // Combine has already shown the failure; returning here keeps the dialog and its list
            // open.
            if (!Combine()) return;
            if (owner_) owner_->Post(WM_MULTIPAGE_CLOSED, 0, 0);
            return;
        case kCancel:
            if (owner_) owner_->Post(WM_MULTIPAGE_CLOSED, 0, 0);
            return;
        case kRemove:
            if (contextItem_ >= 0 && contextItem_ < n) {
                // takeItem hands the row's item over, so it is deleted here. Only the list entry
                // goes; no file is removed.
                delete list_->takeItem(contextItem_);
                files_.erase(files_.begin() + contextItem_);
                pageModes_.erase(pageModes_.begin() + contextItem_);
                ShowCount();
                if (list_->count() > 0) list_->scrollToItem(list_->item(list_->count() - 1));
            }
            // Reset so that a command arriving without a fresh right click touches no row.
            contextItem_ = -1;
            return;
        case kOpen:
            if (contextItem_ >= 0 && contextItem_ < n) services_.Opener().Open(files_[contextItem_]);
            contextItem_ = -1;
            return;
        default:
            return;
    }
}

bool CPicDlg::Combine() {
    bool ok = true;
    if (mode_ == kPdf) {
        CPdfWriter writer;
        writer.SetFileName(fileName_);
        writer.SetDpi(settings_.xDpi, settings_.yDpi);
        // The PDF writer reports success as 0.
        ok = writer.WriteImages(files_) == 0;
    } else if (mode_ == kTiff && !files_.empty()) {
        // the output name changes only when every page is in (see CMultiPageTiffWriter::Open)
        CMultiPageTiffWriter writer;
        // When Open fails, the loop writes no page and the writer is discarded.
        ok = writer.Open(fileName_, static_cast<int>(files_.size()));
        writer.SetDpi(settings_.xDpi, settings_.yDpi);
        writer.SetQuality(settings_.jpegQuality);
        // Pages are written in list order, and writing stops at the first page that fails.
        for (size_t i = 0; ok && i < files_.size(); ++i) ok = writer.AddImageFile(files_[i], pageModes_[i]);
        if (ok) {
            ok = writer.Close();
        } else {
            writer.Discard();
        }
    }
    // An empty TIFF list leaves ok true, so nothing is written and no message shows.
    if (!ok)
        services_.Boxes().ShowMessage(
            QStringLiteral("无法写入文件：%1").arg(QString::fromStdString(fileName_)).toStdString(), {},
            imaging::MessageIcon::Error);
    return ok;
}

void CPicDlg::reject() {
    // Escape and the close box act as Cancel: nothing is written.
    OnCommand(kCancel);
}
