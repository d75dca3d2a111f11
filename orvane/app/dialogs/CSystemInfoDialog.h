#pragma once
// The settings dialog: four tabs (image, watermark, device, advanced) over the dialog's own copy of the
// settings record. The main window gives it a copy with SetSettings, runs it, and on Accepted reads the
// edited copy back with Settings(). OK stores the pages in the order image, watermark, advanced, device
// and remembers the open tab in lastSettingsTab, on which the next dialog opens. A page refuses a value
// outside its range (with the range message) or a custom watermark without text: the dialog then stays
// open on that page with the refused field focused, and its settings stay as they were. Defaults resets the
// pages by the camera model; a model outside 0..12 (the network scanner and an unidentified camera included)
// changes nothing. Texts follow the copy's language. GUI thread only.
#include <QDialog>

#include "CSystemInfo.h"
#include "save/MessageNotifier.h"
#include "dialogs/CAdvancedSettingDialog.h"
#include "dialogs/SettingsRules.h"

class QTabWidget;
class CImageParaDialog;
class CWaterMarkDialog;
class CDeviceParaDlg;

class CSystemInfoDialog : public QDialog {
    Q_OBJECT
public:
    // probes: the image page's camera probes (empty: the machine's cameras); chooser: the advanced page's
    // folder dialog (empty: the desktop's).
    CSystemInfoDialog(QWidget* parent, imaging::MessageNotifier& boxes, CameraSizeProbeFactory probes = {},
                      CAdvancedSettingDialog::FolderChooser chooser = {});

    // Copies record into the dialog; the first tab is the one shown until OnInitDialog.
    void SetSettings(const CSystemInfo& record);
    const CSystemInfo& Settings() const { return settings_; }

    // Texts, the tab of lastSettingsTab, and each page loaded from a copy of the settings.
    bool OnInitDialog();
    void OnOK();
    void OnDefaults();
    int exec() override;

    QTabWidget* Tabs() const { return tabs_; }
    CImageParaDialog* ImagePage() const { return image_; }
    CWaterMarkDialog* WaterMarkPage() const { return watermark_; }
    CDeviceParaDlg* DevicePage() const { return device_; }
    CAdvancedSettingDialog* AdvancedPage() const { return advanced_; }

private:
    void SetTexts(int language);

    CSystemInfo settings_;
    QTabWidget* tabs_;
    CImageParaDialog* image_;
    CWaterMarkDialog* watermark_;
    CDeviceParaDlg* device_;
    CAdvancedSettingDialog* advanced_;
};
