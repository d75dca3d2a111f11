#pragma once
// Tessivo's about box, shown modally by the main window's about button; "确定" and the close picture
// close it.
#include "TessivoBox.h"

class QPushButton;

class TAboutBox : public TessivoBox {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);

    void SB_closeClick();
    void I_closeClick();

    QLabel* Lab_Product = nullptr;
    QPushButton* SB_close = nullptr;
};
