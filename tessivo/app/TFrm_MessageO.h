#pragma once
// Tessivo's one-button message box "提示窗口": the caller fills Lab_Caption and runs it modally; "确定"
// or the close picture set Result to 1 and close it.
#include "TessivoBox.h"

class QPushButton;

class TFrm_MessageO : public TessivoBox {
    Q_OBJECT

public:
    explicit TFrm_MessageO(QWidget* parent = nullptr);

    void SB_OKClick();

    QLabel* Lab_Caption = nullptr;
    QPushButton* SB_OK = nullptr;
    int Result = 0;
};
