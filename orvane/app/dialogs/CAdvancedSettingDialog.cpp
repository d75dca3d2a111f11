/*
 * Builds the advanced settings page. It has a storage-folder group with a read-only path, a change
 * button and a date-folder option, and a group of processing checkboxes with a noise-size field
 * and a language combo. Load copies a CSystemInfo into member fields and pushes them into the
 * widgets through DoDataExchange. Store pulls them back, refusing when the exchange fails, and
 * writes the settings with the effective folder computed for today. Controls carry numeric ids
 * that the caption table and FindControl use, and SetTexts switches captions between the three
 * languages.
 */
#include "dialogs/CAdvancedSettingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <ctime>

#include "ControlIds.h"
#include "dialogs/SettingsRules.h"

namespace {

// Each row pairs a control id with its caption in the order the language combo lists them:
// simplified Chinese, traditional Chinese, English.
const std::vector<ControlText>& Texts() {
    static const std::vector<ControlText> texts = {
        {1121, "存储位置", "儲存位置", "Storage Path"},
        {1017, "更改", "修改設定", "Change Path"},
        {1097, "生成时间戳子文件夹", "儲存到日期資料夾", "Save in date folder"},
        {1123, "其他设置", "其他設定", "Other Settings"},
        {1087, "去阴影", "淡化光影", "Shadow removal"},
        {1113, "多目标自动切边", "識別多個物件", "Multi-object capture"},
        {1107, "将读码信息保存到.txt中", "將條碼符號儲存到.txt", "Scan barcode to TXT"},
        {1105, "文档方向检测", "檔案方向檢驗", "Auto rotate screen"},
        {1093, "保留生成多页文件的每张图片", "儲存原始檔", "Reserve images for merging"},
        {1119, "噪点尺寸判定线：", "噪聲點尺寸判定線：", "Max noise point:"},
        {1120, "语言设置：", "語言設定：", "Language:"},
        {1088, "文档形变处理", "修正檔案形狀", "Repair Doc. deformation"},
        {1143, "英文OCR", "英文文字辨識", "OCR for english file"},
        {1145, "根据读码信息生成子文件夹", "儲存到條碼訊息資料夾", "Save in barcode folder"},
    };
    return texts;
}

QString ChooseWithDesktopDialog(const QString& title, const QString& start) {
    // Default folder chooser; it returns an empty string when the user cancels, which
    // OnChangeFolder treats as no change.
    return QFileDialog::getExistingDirectory(nullptr, title, start, QFileDialog::ShowDirsOnly);
}

std::tm Today() {
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    // localtime_r fills this local std::tm instead of the static buffer std::localtime shares.
    localtime_r(&now, &day);
    return day;
}

}  // namespace

CAdvancedSettingDialog::CAdvancedSettingDialog(QWidget* parent, imaging::MessageNotifier& boxes,
                                               FolderChooser chooser)
    : CSettingsPage(parent, boxes), chooser_(std::move(chooser)) {
    // An empty chooser falls back to the desktop dialog, so OnChangeFolder can always call
    // chooser_.
    if (!chooser_) chooser_ = ChooseWithDesktopDialog;
    auto* layout = new QVBoxLayout(this);

    auto* storage = Named(new QGroupBox(this), 1121);
    auto* storageGrid = new QGridLayout(storage);
    pathEdit_ = Named(new QLineEdit(storage), 1016);
    // The path changes only through the change button.
    pathEdit_->setReadOnly(true);
    storageGrid->addWidget(pathEdit_, 0, 0);
    auto* change = Named(new QPushButton(storage), 1017);
    storageGrid->addWidget(change, 0, 1);
    storageGrid->addWidget(dateFolderCheck_ = Named(new QCheckBox(storage), 1097), 1, 0, 1, 2);
    layout->addWidget(storage);

    auto* other = Named(new QGroupBox(this), 1123);
    auto* grid = new QGridLayout(other);
    int row = 0;
    // Each checkbox gets its own row spanning both columns, in this order; the noise and language
    // rows take the next free rows.
    for (auto [box, id] : {std::pair{&shadowCheck_, 1087}, std::pair{&deformationCheck_, 1088},
                           std::pair{&multiDocumentCheck_, 1113}, std::pair{&barcodeToFileCheck_, 1107},
                           std::pair{&orientationCheckBox_, 1105}, std::pair{&keepOriginalsCheck_, 1093},
                           std::pair{&barcodeFoldersCheck_, 1145}, std::pair{&englishOcrCheck_, 1143}}) {
        *box = Named(new QCheckBox(other), id);
        grid->addWidget(*box, row++, 0, 1, 2);
    }
    grid->addWidget(Named(new QLabel(other), 1119), row, 0);
    grid->addWidget(noiseEdit_ = Named(new QLineEdit(other), 1062), row++, 1);
    grid->addWidget(Named(new QLabel(other), 1120), row, 0);
    grid->addWidget(languageBox_ = Named(new QComboBox(other), 1118), row++, 1);
    languageBox_->addItems(
        {QStringLiteral("中文(简体)"), QStringLiteral("中文(繁體)"), QStringLiteral("English")});
    layout->addWidget(other);
    layout->addStretch();
    // Captions start in language 0; SetTexts applies the others later.
    ApplyControlTexts(this, Texts(), 0);
    connect(change, &QPushButton::clicked, this, &CAdvancedSettingDialog::OnChangeFolder);
}

void CAdvancedSettingDialog::DoDataExchange(DataExchange& dx) {
    // UpdateData(false) copies these fields into the widgets and UpdateData(true) copies them
    // back. The English OCR box is left out here and handled directly in Load, Store and Defaults.
    dx.Text(pathEdit_, path_);
    dx.Check(dateFolderCheck_, dateFolder_);
    dx.Check(shadowCheck_, removeShadow_);
    dx.Check(deformationCheck_, repairDeformation_);
    dx.Check(multiDocumentCheck_, multiDocument_);
    dx.Check(barcodeToFileCheck_, barcodeToFile_);
    dx.Check(orientationCheckBox_, orientationCheck_);
    dx.Check(keepOriginalsCheck_, keepOriginals_);
    dx.Check(barcodeFoldersCheck_, barcodeFolders_);
    // The noise size is bounded by kMinNoiseSize and kMaxNoiseSize.
    dx.IntInRange(noiseEdit_, noiseSize_, kMinNoiseSize, kMaxNoiseSize);
    dx.ComboIndex(languageBox_, languageItem_);
}

bool CAdvancedSettingDialog::Load(CSystemInfo settings) {
    // The language row and the English OCR box are hidden, though Store still writes their values
    // back.
    FindControl<QLabel>(this, 1120)->hide();
    languageBox_->hide();
    englishOcrCheck_->hide();
    path_ = settings.folderPath;
    dateFolder_ = settings.dateFolder != 0;
    removeShadow_ = settings.removeShadow != 0;
    repairDeformation_ = settings.repairDeformation != 0;
    // multiDocument is tested for truth rather than compared with 0, and Store turns it back into
    // a bool.
    multiDocument_ = settings.multiDocument ? 1 : 0;
    barcodeToFile_ = settings.barcodeToFile != 0;
    orientationCheck_ = settings.orientationCheck != 0;
    keepOriginals_ = settings.keepOriginals != 0;
    barcodeFolders_ = settings.barcodeFolders != 0;
    noiseSize_ = settings.noiseSize;
    languageItem_ = LanguageItem(settings.language);
    // The fields must be set before UpdateData(false) pushes them into the controls; SetTexts then
    // re-captions the page and sets the language combo again.
    UpdateData(false);
    SetTexts(settings.language);
    englishOcrCheck_->setChecked(settings.englishOcr != 0);
    return true;
}

void CAdvancedSettingDialog::OnChangeFolder() {
    // The current path is the chooser's starting folder.
    const QString chosen = chooser_(QStringLiteral("选择图像存储文件夹"), pathEdit_->text());
    if (!chosen.isEmpty()) {
        const std::string folder = chosen.toStdString();
        // A refused folder keeps path_ and shows an error in the language from the last SetTexts.
        if (IsStorableFolder(folder)) {
            path_ = folder;
        } else {
            boxes_.ShowMessage(FolderRefusedMessage(language_), std::string(), imaging::MessageIcon::Error);
        }
    }
    // The edit is rewritten in every case because Store's UpdateData(true) reads path_ back from
    // it; a stale edit would undo the change.
    pathEdit_->setText(QString::fromStdString(path_));
}

bool CAdvancedSettingDialog::Store(CSystemInfo& settings) {
    // If the exchange fails, settings are left untouched and false tells the caller the page is
    // not accepted.
    if (!UpdateData(true)) return false;
    settings.dateFolder = dateFolder_;
    settings.folderPath = path_;
    // The effective folder is derived from the chosen path, the date-folder flag as 0 or 1, and
    // today's local date.
    settings.effectiveFolder = EffectiveFolderOf(path_, dateFolder_ == 1 ? 1 : 0, Today());
    settings.removeShadow = removeShadow_;
    settings.repairDeformation = repairDeformation_;
    settings.multiDocument = multiDocument_ == 1;
    settings.barcodeToFile = barcodeToFile_;
    settings.orientationCheck = orientationCheck_;
    settings.keepOriginals = keepOriginals_;
    settings.barcodeFolders = barcodeFolders_;
    settings.noiseSize = noiseSize_;
    settings.language = languageItem_;
    // The English OCR choice is read straight from its checkbox.
    settings.englishOcr = englishOcrCheck_->isChecked() ? 1 : 0;
    return true;
}

bool CAdvancedSettingDialog::Defaults() {
    // Every option is switched off, the folder is reset and the noise size is set to 5 before the
    // values are pushed to the widgets.
    dateFolder_ = removeShadow_ = repairDeformation_ = multiDocument_ = 0;
    barcodeToFile_ = orientationCheck_ = keepOriginals_ = barcodeFolders_ = 0;
    englishOcrCheck_->setChecked(false);
    path_ = GetDefaultImageFolder();
    noiseSize_ = 5;
    UpdateData(false);
    return true;
}

void CAdvancedSettingDialog::SetTexts(int language) {
    // language_ is kept for the folder refusal message.
    language_ = language;
    languageBox_->setCurrentIndex(LanguageItem(language));
    // Language 0's captions are the ones the constructor applied, so only 1 and 2 are applied
    // here.
    if (language == 1 || language == 2) ApplyControlTexts(this, Texts(), language);
}
