/*
 * Asks for the photo type with two radio buttons, BMP checked by default. OK accepts and cancel
 * rejects; Type reads the choice after the dialog closes.
 */
#include "TForm1.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "WindowTitle.h"
#include "ButtonRow.h"

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("选择照片类型"));
    RadioButton1 = new QRadioButton(QStringLiteral("BMP类型"), this);
    RadioButton2 = new QRadioButton(QStringLiteral("JPG类型"), this);
    RadioButton1->setChecked(true);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    auto* body = new QVBoxLayout(this);
    body->addWidget(RadioButton1);
    body->addWidget(RadioButton2);
    body->addLayout(ButtonRow({Button1, Button2}));
    ReserveTitleBarWidth(*this);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

void TForm1::Button1Click() {
    accept();
}

void TForm1::Button2Click() {
    reject();
}

PhotoType TForm1::Type() const {
    // Only a checked RadioButton1 gives Bmp; anything else gives Jpg.
    return RadioButton1->isChecked() ? PhotoType::Bmp : PhotoType::Jpg;
}
