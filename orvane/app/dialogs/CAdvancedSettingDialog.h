#pragma once
// The advanced page of the settings dialog: the storage folder (chosen with a folder dialog), the date
// sub-folder, the processing and barcode switches, the noise size, and the UI language, whose combobox
// is never shown (OK keeps the language; any number other than 1 and 2 is stored as 0). A chosen folder
// longer than 259 characters or holding control characters is refused with a message (Sys.ini could not
// hold it). GUI thread only.
#include <QString>
#include <functional>
#include <string>

#include "dialogs/CSettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CAdvancedSettingDialog : public CSettingsPage {
    Q_OBJECT
public:
    // Asks for a folder: the dialog title and the folder to start in; an empty result is Cancel.
    using FolderChooser = std::function<QString(const QString& title, const QString& start)>;

    // chooser empty: the desktop's folder dialog.
    CAdvancedSettingDialog(QWidget* parent, imaging::MessageNotifier& boxes, FolderChooser chooser = {});

    bool Load(CSystemInfo settings);
    bool Store(CSystemInfo& settings);
    bool Defaults();
    void SetTexts(int language);

    // Button 1017: choose the storage folder.
    void OnChangeFolder();

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    FolderChooser chooser_;
    std::string path_;
    int dateFolder_ = 0;
    int removeShadow_ = 0;
    int repairDeformation_ = 0;
    int multiDocument_ = 0;
    int barcodeToFile_ = 0;
    int orientationCheck_ = 0;
    int keepOriginals_ = 0;
    int barcodeFolders_ = 0;
    int englishOcr_ = 0;
    int noiseSize_ = 1;
    int languageItem_ = 0;

    QLineEdit* pathEdit_;
    QCheckBox* dateFolderCheck_;
    QCheckBox* shadowCheck_;
    QCheckBox* deformationCheck_;
    QCheckBox* multiDocumentCheck_;
    QCheckBox* barcodeToFileCheck_;
    QCheckBox* orientationCheckBox_;
    QCheckBox* keepOriginalsCheck_;
    QCheckBox* barcodeFoldersCheck_;
    QCheckBox* englishOcrCheck_;
    QLineEdit* noiseEdit_;
    QComboBox* languageBox_;
};
