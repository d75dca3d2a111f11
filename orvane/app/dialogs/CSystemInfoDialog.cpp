/*
 * Puts the four settings pages in tabs over OK, Cancel and a defaults button. SetSettings hands in
 * the record, and exec loads every page from it through OnInitDialog. OnOK has each page store
 * into a copy in turn, keeping the copy and the shown tab only when every page accepts. OnDefaults
 * asks the pages for their defaults and stops at the first that refuses.
 */
#include "dialogs/CSystemInfoDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "ControlIds.h"
#include "dialogs/CDeviceParaDlg.h"
#include "dialogs/CImageParaDialog.h"
#include "dialogs/CWaterMarkDialog.h"
#include "dialogs/DialogButtons.h"

namespace {

const ControlText kCaption{0, "设置系统参数", "系統參數設定", "Preference"};
// Tab titles by index, in the same order the pages are added.
const ControlText kTabs[] = {
    {0, "图像参数", "圖像參數", "Image"},
    {1, "水印参数", "浮水印參數", "Watermark"},
    {2, "设备参数", "裝置參數", "Device"},
    {3, "高级功能", "高階設定", "Advanced"},
};
const std::vector<ControlText>& ButtonTexts() {
    static const std::vector<ControlText> texts = {
        {1150, "默认值", "預設值", "Defaults"},
        {kIdOk, "确定", "確認", "Confirm"},
        {kIdCancel, "取消", "取消", "Cancel"},
    };
    return texts;
}

}  // namespace

CSystemInfoDialog::CSystemInfoDialog(QWidget* parent, imaging::MessageNotifier& boxes,
                                     CameraSizeProbeFactory probes,
                                     CAdvancedSettingDialog::FolderChooser chooser)
    : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    tabs_ = Named(new QTabWidget(this), 1117);
    // The probe factory and folder chooser go on to the pages that use them, each of which falls
    // back to its own when given an empty one.
    image_ = new CImageParaDialog(tabs_, boxes, std::move(probes));
    watermark_ = new CWaterMarkDialog(tabs_, boxes);
    device_ = new CDeviceParaDlg(tabs_, boxes);
    advanced_ = new CAdvancedSettingDialog(tabs_, boxes, std::move(chooser));
    tabs_->addTab(image_, QString());
    tabs_->addTab(watermark_, QString());
    tabs_->addTab(device_, QString());
    tabs_->addTab(advanced_, QString());
    layout->addWidget(tabs_);
    QDialogButtonBox* buttons = AddOkCancel(this, layout, QString(), QString(), [this] { OnOK(); });
    auto* defaults = Named(buttons->addButton(QString(), QDialogButtonBox::ResetRole), 1150);
    connect(defaults, &QPushButton::clicked, this, &CSystemInfoDialog::OnDefaults);
    // Texts are language 0's until OnInitDialog applies the record's language.
    SetTexts(0);
}

// Must come before exec, which loads the pages from settings_.
void CSystemInfoDialog::SetSettings(const CSystemInfo& record) {
    settings_ = record;
    tabs_->setCurrentIndex(0);
}

int CSystemInfoDialog::exec() {
    if (!OnInitDialog()) return QDialog::Rejected;
    return QDialog::exec();
}

bool CSystemInfoDialog::OnInitDialog() {
    SetTexts(settings_.language);
    const int tab = settings_.lastSettingsTab;
    // A remembered tab outside the range, such as 7 with four tabs, opens the first tab.
    tabs_->setCurrentIndex(tab >= 0 && tab < tabs_->count() ? tab : 0);
    // the pages' results are not looked at: an image page without camera sizes shows itself disabled
    image_->Load(settings_);
    watermark_->Load(settings_);
    device_->Load(settings_);
    advanced_->Load(settings_);
    return true;
}

void CSystemInfoDialog::OnOK() {
    // The pages store into a copy: a refused value leaves the dialog's settings as they were. Each page
    // is shown while it stores, so a refusal's message appears over its page, which then stays open
    // with the refused field focused.
    CSystemInfo edited = settings_;
    const int shown = tabs_->currentIndex();
    // Pages store in this order, not the tab order, and the first refusal ends OK.
    const std::pair<CSettingsPage*, std::function<bool()>> stores[] = {
        {image_, [&] { return image_->Store(edited); }},
        {watermark_, [&] { return watermark_->Store(edited); }},
        {advanced_, [&] { return advanced_->Store(edited); }},
        {device_, [&] { return device_->Store(edited); }},
    };
    for (const auto& [page, store] : stores) {
        tabs_->setCurrentWidget(page);
        if (!store()) {
            // A refusal without a refused edit leaves its page shown but moves no focus.
            if (QLineEdit* field = page->RefusedControl()) {
                field->setFocus();
                field->selectAll();
            }
            return;
        }
    }
    // The tab shown before OK is restored and remembered, not the device page the loop ended on.
    tabs_->setCurrentIndex(shown);
    settings_ = edited;
    settings_.lastSettingsTab = shown;
    accept();
}

void CSystemInfoDialog::OnDefaults() {
    // A refusal from any page stops the chain: a camera model the image page does not know resets
    // nothing. The device page's result is not looked at.
    if (!image_->Defaults(settings_.cameraModel)) return;
    if (!watermark_->Defaults()) return;
    if (!advanced_->Defaults()) return;
    device_->Defaults();
}

void CSystemInfoDialog::SetTexts(int language) {
    setWindowTitle(TextIn(kCaption, language));
    for (int i = 0; i < 4; ++i) tabs_->setTabText(i, TextIn(kTabs[i], language));
    ApplyControlTexts(this, ButtonTexts(), language);
}
