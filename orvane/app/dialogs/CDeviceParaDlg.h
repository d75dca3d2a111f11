#pragma once
// The device page of the settings dialog: print type, shutter sound, high-speed mode (MJPG or still
// capture), picture-in-picture preview and the middle key's function. The high-speed check works only for
// a document camera that offers MJPG or a still pin, outside views 1, 2 and 5; the picture-in-picture
// check is hidden for still capability codes 1 and 2 (its value is kept). GUI thread only.
#include <vector>

#include "dialogs/CSettingsPage.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

class CDeviceParaDlg : public CSettingsPage {
    Q_OBJECT
public:
    CDeviceParaDlg(QWidget* parent, imaging::MessageNotifier& boxes);

    bool Load(CSystemInfo settings);
    bool Store(CSystemInfo& settings);
    bool Defaults();
    void SetTexts(int language);

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    int printType_ = 0;
    int playSound_ = 0;
    int highSpeed_ = 0;
    int pip_ = 0;
    int middleKey_ = 0;

    std::vector<QRadioButton*> printTypes_;
    QCheckBox* sound_;
    QCheckBox* highSpeedCheck_;
    QCheckBox* pipCheck_;
    QComboBox* middleKeyBox_;
};
