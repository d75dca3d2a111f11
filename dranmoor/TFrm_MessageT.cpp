/*
 * Builds a fixed 300 by 150 frameless modal question box: a coloured title strip holding a close
 * picture button, the caller's message label, and OK and Cancel buttons centred below. OK ends the
 * modal run with accept; Cancel and the close picture end it with reject, so exec() returns
 * Accepted only for OK. The caller sets the text of Lab_Caption before the modal call.
 */
#include "TFrm_MessageT.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BoxParts.h"
#include "ButtonPictures.h"
#include "TImageBtn.h"
#include "TImageTitle.h"

namespace dranmoor {

TFrm_MessageT::TFrm_MessageT(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("提示信息"));
    setModal(true);
    setFixedSize(300, 150);
    // Without a window frame, this border is the box's only outline.
    setStyleSheet(QStringLiteral("TFrm_MessageT { border: 1px solid #2f5d8c; }"));

    Title = new TImageTitle(this);
    Title->setText(QStringLiteral("  提  示"));
    Title->setFixedHeight(26);
    Title->setAutoFillBackground(true);
    Title->setStyleSheet(QStringLiteral("background: #2f5d8c; color: white; font-weight: bold;"));
    // The close picture is a child of the title, so the title row's stretch pushes it to the right
    // edge.
    IMG_Exit = new TImageBtn(Title);
    SetButtonPictures(*IMG_Exit, ButtonGlyph::Close);
    auto* titleRow = new QHBoxLayout(Title);
    titleRow->setContentsMargins(0, 0, 4, 0);
    titleRow->addStretch();
    titleRow->addWidget(IMG_Exit);

    Lab_Caption = NewMessageLabel(this);
    SB_OK = new QPushButton(QStringLiteral("确定"), this);
    SB_Cancel = new QPushButton(QStringLiteral("取消"), this);
    // As the default button, OK is pressed by Enter.
    SB_OK->setDefault(true);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(1, 1, 1, 10);
    body->addWidget(Title);
    body->addWidget(Lab_Caption, 1);
    body->addLayout(CentredRow({SB_OK, SB_Cancel}));

    connect(SB_OK, &QPushButton::clicked, this, &TFrm_MessageT::SB_OKClick);
    connect(SB_Cancel, &QPushButton::clicked, this, &TFrm_MessageT::SB_CancelClick);
    connect(IMG_Exit, &TImageBtn::clicked, this, &TFrm_MessageT::IMG_ExitClick);
}

void TFrm_MessageT::SB_OKClick() {
    accept();
}

void TFrm_MessageT::SB_CancelClick() {
    reject();
}

// Closing by the picture rejects just as Cancel does, so any ending but OK reads as Rejected.
void TFrm_MessageT::IMG_ExitClick() {
    reject();
}

}  // namespace dranmoor
