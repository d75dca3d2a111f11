/*
 * Lays out the device page: a print-type group of two radio buttons, and a device group of three
 * checks and the middle-key combobox. Each control is tagged with the id its texts are found by.
 * Load enables or hides controls by DevicePageRulesOf, copies the record into members and pushes
 * them into the controls. Store pulls the controls back and writes the record, and Defaults resets
 * every member but the sound. DoDataExchange pairs each member with its control in both
 * directions.
 */
#include "dialogs/CDeviceParaDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ControlIds.h"
#include "dialogs/SettingsRules.h"

namespace {

// Each entry names a control by the id Named gave it, followed by its text in each language.
const std::vector<ControlText>& Texts() {
    static const std::vector<ControlText> texts = {
        {1122, "打印设置", "列印設定", "Printing Setting"},
        {1079, "原比例打印", "同比例列印", "1:1 print"},
        {1080, "缩放打印", "適合比例列印", "Scaled print"},
        {1148, "设备设置", "裝置設定", "Device Setting"},
        {1147, "中间按键功能设置", "中間按鈕功能設定", "Middle Key Function Setting"},
        {1055, "播放拍摄音", "通知音", "Shutter Sound"},
        {1116, "开启高速模式", "高速模式", "Start device with high-speed mode"},
        {1142, "开启画中画模式", "畫中畫預覽", "PIP Mode"},
    };
    return texts;
}

// The first field is the item's index, which is the middleKeyFunction value stored, since the
// combobox index is what gets exchanged: 1 means barcode recognition.
const std::vector<ControlText>& MiddleKeyItems() {
    static const std::vector<ControlText> items = {
        {0, "打印", "列印", "Print"},
        {1, "识别条形码/二维码", "辨識條碼符號/二維碼", "Recognize Barcode"},
    };
    return items;
}

}  // namespace

CDeviceParaDlg::CDeviceParaDlg(QWidget* parent, imaging::MessageNotifier& boxes)
    : CSettingsPage(parent, boxes) {
    auto* layout = new QVBoxLayout(this);
    auto* printing = Named(new QGroupBox(this), 1122);
    auto* printLayout = new QVBoxLayout(printing);
    // The vector's order is the order dx.Radio uses for printType_.
    for (int id : {1079, 1080}) {
        printTypes_.push_back(Named(new QRadioButton(printing), id));
        printLayout->addWidget(printTypes_.back());
    }
    layout->addWidget(printing);

    auto* device = Named(new QGroupBox(this), 1148);
    auto* grid = new QGridLayout(device);
    grid->addWidget(sound_ = Named(new QCheckBox(device), 1055), 0, 0, 1, 2);
    grid->addWidget(highSpeedCheck_ = Named(new QCheckBox(device), 1116), 1, 0, 1, 2);
    grid->addWidget(pipCheck_ = Named(new QCheckBox(device), 1142), 2, 0, 1, 2);
    grid->addWidget(Named(new QLabel(device), 1147), 3, 0);
    grid->addWidget(middleKeyBox_ = Named(new QComboBox(device), 1146), 3, 1);
    layout->addWidget(device);
    layout->addStretch();
    SetComboItems(middleKeyBox_, MiddleKeyItems(), 0);
    ApplyControlTexts(this, Texts(), 0);
}

void CDeviceParaDlg::DoDataExchange(DataExchange& dx) {
    dx.Radio(printTypes_, printType_);
    dx.Check(sound_, playSound_);
    dx.Check(highSpeedCheck_, highSpeed_);
    dx.Check(pipCheck_, pip_);
    dx.ComboIndex(middleKeyBox_, middleKey_);
}

bool CDeviceParaDlg::Load(CSystemInfo settings) {
    const DevicePageRules rules = DevicePageRulesOf(settings);
    highSpeedCheck_->setEnabled(rules.highSpeedEnabled);
    pipCheck_->setHidden(rules.pipHidden);
    // One check stands for two fields: mjpgMode 0 with stillCapture true loads as checked, and
    // Store then writes mjpgMode 1 and stillCapture true.
    highSpeed_ = settings.mjpgMode != 0 || settings.stillCapture ? 1 : 0;
    printType_ = settings.printType;
    playSound_ = settings.playSound != 0;
    pip_ = settings.pipPreview != 0;
    middleKey_ = settings.middleKeyFunction;
    // Texts come first so that the middle-key index is pushed into the combobox after
    // SetComboItems has set its items.
    SetTexts(settings.language);
    UpdateData(false);
    return true;
}

bool CDeviceParaDlg::Store(CSystemInfo& settings) {
    // A refusal returns before anything is written, so the record keeps all its device values.
    if (!UpdateData(true)) return false;
    settings.printType = printType_;
    settings.mjpgMode = highSpeed_;
    settings.stillCapture = highSpeed_ != 0;
    settings.pipPreview = pip_;
    settings.middleKeyFunction = middleKey_;
    settings.playSound = playSound_;
    return true;
}

bool CDeviceParaDlg::Defaults() {
    // the sound check stays as it stands
    playSound_ = sound_->isChecked() ? 1 : 0;
    pip_ = 1;
    printType_ = 0;
    highSpeed_ = 0;
    middleKey_ = 0;
    UpdateData(false);
    return true;
}

void CDeviceParaDlg::SetTexts(int language) {
    language_ = language;
    // Any language but 1 and 2 keeps the texts already shown, which are language 0's after
    // construction.
    if (language != 1 && language != 2) return;
    ApplyControlTexts(this, Texts(), language);
    SetComboItems(middleKeyBox_, MiddleKeyItems(), language);
}
