#pragma once
// The free file-name dialog of naming mode 2: asks for a name each time. OK refuses a name holding any of
// \ / : * ? < > | (message, the edit emptied), an empty name (message), a name starting with '.' (a hidden
// file; message, the name stays) and a name too long for a file name (message, the name stays); the
// messages have an error icon and an empty caption. The messages, the label and the buttons follow the
// language. GUI thread only.
#include <QDialog>
#include <string>

#include "CSystemInfo.h"
#include "save/MessageNotifier.h"

class QLineEdit;

class CCustomFileNameDlg : public QDialog {
    Q_OBJECT
public:
    CCustomFileNameDlg(QWidget* parent, int language, imaging::MessageNotifier& boxes);

    void OnInitDialog();
    void OnOK();
    int exec() override;
    // The entered name (UTF-8).
    std::string GetName() const { return name_; }

    // The asker the settings record's GetOutputName takes: runs this dialog modally over parent.
    static CSystemInfo::FileNameAsker Asker(QWidget* parent, imaging::MessageNotifier& boxes);

private:
    void SetMessages(int language);

    int language_;
    imaging::MessageNotifier& boxes_;
    std::string name_;
    std::string forbiddenMessage_;
    std::string emptyMessage_;
    std::string leadingDotMessage_;
    std::string tooLongMessage_;
    QLineEdit* edit_ = nullptr;
};
