#pragma once
// The base of the four settings pages: a page widget whose values live in members, exchanged with its
// controls by UpdateData (see DataExchange). GUI thread only.
#include <QLineEdit>
#include <QWidget>

#include "CSystemInfo.h"
#include "save/MessageNotifier.h"
#include "dialogs/DataExchange.h"

class CSettingsPage : public QWidget {
    Q_OBJECT
public:
    CSettingsPage(QWidget* parent, imaging::MessageNotifier& boxes) : QWidget(parent), boxes_(boxes) {}

    // save false: members into controls; true: controls into members. False when a value was refused:
    // the range message has been shown and the members from the refused one on keep their values.
    bool UpdateData(bool save) {
        DataExchange dx(save, boxes_, language_);
        DoDataExchange(dx);
        refused_ = dx.FailedControl();
        return !dx.Failed();
    }
    int Language() const { return language_; }
    // The edit whose value the last UpdateData refused (null when it refused none).
    QLineEdit* RefusedControl() const { return refused_; }

protected:
    virtual void DoDataExchange(DataExchange& dx) = 0;

    imaging::MessageNotifier& boxes_;
    int language_ = 0;

private:
    QLineEdit* refused_ = nullptr;
};
