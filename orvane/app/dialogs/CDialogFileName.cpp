/*
 * Edits the prefix list as a single text. OnInitDialog fills the edit from a copy of the main
 * window's settings each time exec runs. OnOK checks the text with AcceptPrefixList and, only if
 * it passes, updates the main window, saves and accepts.
 */
#include "dialogs/CDialogFileName.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "dialogs/DialogButtons.h"
#include "dialogs/FileNaming.h"

CDialogFileName::CDialogFileName(QWidget* parent, int language, IMainWindow& mainWindow,
                                 imaging::MessageNotifier& boxes)
    : QDialog(parent), language_(language), mainWindow_(mainWindow), boxes_(boxes) {
    setWindowTitle(QStringLiteral("编辑"));
    auto* layout = new QVBoxLayout(this);
    edit_ = Named(new QPlainTextEdit(this), 1159);
    layout->addWidget(edit_);
    layout->addWidget(new QLabel(QStringLiteral("    文件名前缀之间用 '|' 字符分割。"), this));
    AddOkCancel(this, layout, QStringLiteral("确定"), QStringLiteral("取消"), [this] { OnOK(); });
}

int CDialogFileName::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDialogFileName::OnInitDialog() {
    CSystemInfo copy;
    mainWindow_.GetSystemInfo(copy);
    edit_->setPlainText(QString::fromStdString(copy.prefixList));
}

void CDialogFileName::OnOK() {
    const std::string text = edit_->toPlainText().toStdString();
    std::vector<std::string> pieces;
    FreeNameCheck why = FreeNameCheck::Ok;
    if (!AcceptPrefixList(text, pieces, &why)) {
        // a prefix refused as a free name would be is refused with the free name's reason
        const FreeNameMessages messages = FreeNameMessagesFor(language_);
        // Only LeadingDot and TooLong take the free name's messages; any other value of why, Ok
        // included, shows the general prefix-list text.
        const std::string message = why == FreeNameCheck::LeadingDot ? messages.leadingDot
                                    : why == FreeNameCheck::TooLong  ? messages.tooLong
                                                                     : PrefixListErrorText(language_);
        boxes_.ShowMessage(message, std::string(), imaging::MessageIcon::Error);
        return;
    }
    prefixes = std::move(pieces);
    // For the text a|b, prefixes becomes a, b and "...".
    prefixes.push_back("...");
    // The list is set before the copy is taken, so the saved copy holds the new text.
    mainWindow_.SetPrefixList(text);
    CSystemInfo copy;
    mainWindow_.GetSystemInfo(copy);
    copy.Save();
    accept();
}
