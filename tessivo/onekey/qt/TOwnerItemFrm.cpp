#include "TOwnerItemFrm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "WindowTitle.h"
#include "OneKeySettings.h"
#include "TItemSetFrm.h"

namespace {
const char* const kNumerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
}  // namespace

TOwnerItemFrm::TOwnerItemFrm(std::string file, QWidget* parent) : QDialog(parent), file_(std::move(file)) {
    setWindowTitle("自动录入设置");
    openItemSettings = [this](int n) {
        TItemSetFrm dialog(n, file_, this);
        dialog.exec();
    };
    auto* grid = new QGridLayout;
    for (int n = 1; n <= kItemSectionCount; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        checkBoxes_[i] = new QCheckBox(this);
        labels_[i] = new QLabel(this);
        labels_[i]->setTextFormat(Qt::PlainText);  // the item's key text, as OneKeyInput.ini holds it
        buttons_[i] = new QPushButton("设置", this);
        checkBoxes_[i]->setObjectName(QString("CheckBox%1").arg(n));
        labels_[i]->setObjectName(QString("Label%1").arg(n));
        buttons_[i]->setObjectName(QString("Button%1").arg(n));
        grid->addWidget(checkBoxes_[i], n - 1, 0);
        grid->addWidget(labels_[i], n - 1, 1);
        grid->addWidget(buttons_[i], n - 1, 2);
        connect(checkBoxes_[i], &QCheckBox::clicked, this, [this, n] { CheckBoxClick(n); });
        connect(buttons_[i], &QPushButton::clicked, this, [this, n] { ButtonClick(n); });
    }
    auto* close = new QPushButton("关闭", this);
    close->setObjectName("SpeedButton10");
    connect(close, &QPushButton::clicked, this, &TOwnerItemFrm::SpeedButton10Click);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(close, 0, Qt::AlignRight);
    ReserveTitleBarWidth(*this);
}

void TOwnerItemFrm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

void TOwnerItemFrm::ShowRow(int n) {
    const OneKeyItemSettings s = ReadOneKeyItem(n, file_);
    CheckBox(n)->setChecked(s.Enabled());
    CheckBox(n)->setText(s.name.empty() ? QString("自定义") + kNumerals[n - 1]
                                        : QString::fromStdString(s.name));
    KeyLabel(n)->setText(s.key.empty() ? QString("热键无") : QString::fromStdString(s.key));
}

void TOwnerItemFrm::FormShow() {
    for (int n = 1; n <= kItemSectionCount; ++n) ShowRow(n);
}

void TOwnerItemFrm::CheckBoxClick(int n) {
    WriteOneKeyItemValue(n, onekeyini::kEnable, CheckBox(n)->isChecked() ? "1" : "0", file_);
}

void TOwnerItemFrm::ButtonClick(int n) {
    if (openItemSettings) openItemSettings(n);
    ShowRow(n);
}

void TOwnerItemFrm::SpeedButton10Click() {
    reject();
}
