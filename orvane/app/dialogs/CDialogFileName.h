#pragma once
// The prefix-list editor: one multi-line edit holding the prefixes separated by '|'. OK accepts a list
// that splits without an empty piece (and holds no control character or '/'): the pieces followed by
// "..." go to prefixes, the text becomes the main window's prefix list and a copy of the main window's
// settings is saved (Sys.ini); the dialog closes with Accepted. A refused list shows the language's
// message (error icon, empty caption) and the dialog stays open. GUI thread only.
#include <QDialog>
#include <string>
#include <vector>

#include "IMainWindow.h"
#include "save/MessageNotifier.h"

class QPlainTextEdit;

class CDialogFileName : public QDialog {
    Q_OBJECT
public:
    CDialogFileName(QWidget* parent, int language, IMainWindow& mainWindow, imaging::MessageNotifier& boxes);

    // The edit shows the prefix list of a copy of the main window's settings.
    void OnInitDialog();
    void OnOK();
    int exec() override;

    // After Accepted: the new prefixes, then "...".
    std::vector<std::string> prefixes;

private:
    int language_;
    IMainWindow& mainWindow_;
    imaging::MessageNotifier& boxes_;
    QPlainTextEdit* edit_ = nullptr;
};
