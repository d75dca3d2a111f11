/*
 * Builds the free-name dialog as a labelled edit over OK and Cancel, with OK running OnOK. exec
 * applies the language's texts and messages through OnInitDialog, then runs the dialog modally.
 * OnOK sorts the entered text with CheckFreeFileName and either shows that case's message, keeping
 * the dialog open, or accepts. Asker wraps one such round trip into the callback the settings
 * record takes.
 */
#include "dialogs/CCustomFileNameDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "dialogs/DialogButtons.h"
#include "dialogs/FileNaming.h"

CCustomFileNameDlg::CCustomFileNameDlg(QWidget* parent, int language, imaging::MessageNotifier& boxes)
    : QDialog(parent), language_(language), boxes_(boxes) {
    // Language 0's messages are loaded here so OnOK has a text for any language; OnInitDialog
    // replaces them only for languages 1 and 2.
    SetMessages(0);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(Named(new QLabel(this), 1162));
    edit_ = Named(new QLineEdit(this), 1090);
    row->addWidget(edit_);
    layout->addLayout(row);
    AddOkCancel(this, layout, QStringLiteral("确定"), QStringLiteral("取消"), [this] { OnOK(); });
}

// OnInitDialog runs before each modal loop, so every exec shows the texts of language_.
int CCustomFileNameDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CCustomFileNameDlg::SetMessages(int language) {
    const FreeNameMessages messages = FreeNameMessagesFor(language);
    forbiddenMessage_ = messages.forbidden;
    emptyMessage_ = messages.empty;
    leadingDotMessage_ = messages.leadingDot;
    tooLongMessage_ = messages.tooLong;
}

void CCustomFileNameDlg::OnInitDialog() {
    if (language_ == 1 || language_ == 2) SetMessages(language_);
    const FreeNameDialogTexts texts = FreeNameDialogTextsFor(language_);
    FindControl<QLabel>(this, 1162)->setText(QString::fromUtf8(texts.label));
    FindControl<QPushButton>(this, kIdOk)->setText(QString::fromUtf8(texts.ok));
    FindControl<QPushButton>(this, kIdCancel)->setText(QString::fromUtf8(texts.cancel));
    edit_->setFocus();
}

void CCustomFileNameDlg::OnOK() {
    // name_ takes the text on every press, refused or not; only an accepted one reaches Asker's
    // caller.
    name_ = edit_->text().toStdString();
    switch (CheckFreeFileName(name_)) {
        case FreeNameCheck::ForbiddenCharacter:
            boxes_.ShowMessage(forbiddenMessage_, std::string(), imaging::MessageIcon::Error);
            // Only a forbidden character empties the edit; every other refusal leaves the text in
            // place.
            edit_->clear();
            return;
        case FreeNameCheck::Empty:
            boxes_.ShowMessage(emptyMessage_, std::string(), imaging::MessageIcon::Error);
            return;
        case FreeNameCheck::LeadingDot:
            // the name stays for the user to mend
            boxes_.ShowMessage(leadingDotMessage_, std::string(), imaging::MessageIcon::Error);
            return;
        case FreeNameCheck::TooLong:
            // the name stays for the user to shorten
            boxes_.ShowMessage(tooLongMessage_, std::string(), imaging::MessageIcon::Error);
            return;
        case FreeNameCheck::Ok:
            accept();
            return;
    }
}

CSystemInfo::FileNameAsker CCustomFileNameDlg::Asker(QWidget* parent, imaging::MessageNotifier& boxes) {
    // parent is copied and boxes is held by reference, so the notifier must outlive the returned
    // asker. Each call builds a fresh dialog; on Cancel it returns false and leaves name as it
    // was.
    return [parent, &boxes](int language, std::string& name) {
        CCustomFileNameDlg dialog(parent, language, boxes);
        if (dialog.exec() != QDialog::Accepted) return false;
        name = dialog.GetName();
        return true;
    };
}
