#pragma once
// The watermark page of the settings dialog: date-and-time and custom text marks, position, size,
// colour and transparency. The custom text's edit is enabled while the custom check is ticked: on load
// and on every click on the check. OK refuses a ticked custom mark with an empty text (message, error
// icon, empty caption) and a size outside kMinMarkSize..kMaxMarkSize. Colours map to the five items red,
// green, blue, white, black; any other stored colour shows and stores as red. GUI thread only.
#include <string>

#include "dialogs/CSettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

class CWaterMarkDialog : public CSettingsPage {
    Q_OBJECT
public:
    CWaterMarkDialog(QWidget* parent, imaging::MessageNotifier& boxes);

    bool Load(CSystemInfo settings);
    bool Store(CSystemInfo& settings);
    bool Defaults();
    void SetTexts(int language);

    // Click on the custom check.
    void OnCustomClicked();
    // The slider was released: the edit shows its value.
    void OnTransparencyReleased();

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    std::string emptyMessage_;
    std::string markText_;
    int dateMark_ = 0;
    int customMark_ = 0;
    int position_ = 4;
    int size_ = 0;
    int colourItem_ = 0;
    int transparency_ = 0;
    int transparencyMirror_ = 0;

    QCheckBox* date_;
    QCheckBox* custom_;
    QLineEdit* text_;
    QComboBox* positionBox_;
    QLineEdit* sizeEdit_;
    QComboBox* colour_;
    QSlider* slider_;
    QLineEdit* mirror_;
};
