/*
 * Builds the two-button question box: a message label filling the body, OK as the default button
 * and Cancel beside it. OK sets Result to 1, while Cancel and the close picture set 2. Escape
 * closes it through QDialog's reject without touching Result, which then stays 0.
 */
#include "TFrm_MessageT.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BoxParts.h"
#include "TImageBtn.h"

TFrm_MessageT::TFrm_MessageT(QWidget* parent)
    : TessivoBox(parent, QStringLiteral("提示窗口"), QSize(300, 150)) {
    Lab_Caption = NewMessageLabel(this);
    SB_OK = new QPushButton(QStringLiteral("确定"), this);
    SB_Cancel = new QPushButton(QStringLiteral("取消"), this);
    SB_OK->setDefault(true);
    Body()->addWidget(Lab_Caption, 1);
    Body()->addLayout(CentredRow({SB_OK, SB_Cancel}));
    connect(SB_OK, &QPushButton::clicked, this, &TFrm_MessageT::SB_OKClick);
    connect(SB_Cancel, &QPushButton::clicked, this, &TFrm_MessageT::SB_CancelClick);
    connect(I_close, &TImageBtn::clicked, this, &TFrm_MessageT::SB_CancelClick);
}

void TFrm_MessageT::SB_OKClick() {
    Result = 1;
    close();
}

void TFrm_MessageT::SB_CancelClick() {
    Result = 2;
    close();
}
