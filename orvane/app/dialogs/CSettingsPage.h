#pragma once
// The base of the four settings pages: a page widget whose values live in members, exchanged with its
// controls by UpdateData (see DataExchange). GUI thread only.
#include <QWidget>

#include "CSystemInfo.h"
#include "save/MessageNotifier.h"
#include "dialogs/DataExchange.h"

class CSettingsPage : public QWidget {
    Q_OBJECT
public:
    CSettingsPage(QWidget* parent, imaging::MessageNotifier& boxes) : QWidget(parent), boxes_(boxes) {}

    // save false: members into controls; true: controls into members. False when a value was refused.
    bool UpdateData(bool save) {
        DataExchange dx(save, boxes_, language_);
        DoDataExchange(dx);
        return !dx.Failed();
    }
    int Language() const { return language_; }

protected:
    virtual void DoDataExchange(DataExchange& dx) = 0;

    imaging::MessageNotifier& boxes_;
    int language_ = 0;
};
