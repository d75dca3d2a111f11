/*
 * Builds the one-button message box: a message label filling the body and OK as the default
 * button. OK, the close picture and Enter (through the default button) all set Result to 1 before
 * closing.
 */
#include "TFrm_MessageO.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BoxParts.h"
#include "TImageBtn.h"

TFrm_MessageO::TFrm_MessageO(QWidget* parent)
    : TessivoBox(parent, QStringLiteral("提示窗口"), QSize(300, 150)) {
    Lab_Caption = NewMessageLabel(this);
    SB_OK = new QPushButton(QStringLiteral("确定"), this);
    SB_OK->setDefault(true);
    Body()->addWidget(Lab_Caption, 1);
    Body()->addLayout(CentredRow({SB_OK}));
    connect(SB_OK, &QPushButton::clicked, this, &TFrm_MessageO::SB_OKClick);
    connect(I_close, &TImageBtn::clicked, this, &TFrm_MessageO::SB_OKClick);
}

void TFrm_MessageO::SB_OKClick() {
    Result = 1;
    close();
}
