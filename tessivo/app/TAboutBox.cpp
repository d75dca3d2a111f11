/*
 * Builds the about box on the TessivoBox frame: a centred product label that stretches over the
 * body, with the OK button in a centred row below it. The OK button and the frame's close picture
 * both simply close the box.
 */
#include "TAboutBox.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BoxParts.h"
#include "TImageBtn.h"

TAboutBox::TAboutBox(QWidget* parent) : TessivoBox(parent, QStringLiteral("关于"), QSize(320, 180)) {
    Lab_Product = new QLabel(QStringLiteral("rozuvavadoza\n\n第二代身份证阅读程序 deviriz"), this);
    Lab_Product->setAlignment(Qt::AlignCenter);
    SB_close = new QPushButton(QStringLiteral("确定"), this);
    Body()->addWidget(Lab_Product, 1);
    Body()->addLayout(CentredRow({SB_close}));
    connect(SB_close, &QPushButton::clicked, this, &TAboutBox::SB_closeClick);
    connect(I_close, &TImageBtn::clicked, this, &TAboutBox::I_closeClick);
}

void TAboutBox::SB_closeClick() {
    close();
}

void TAboutBox::I_closeClick() {
    close();
}
