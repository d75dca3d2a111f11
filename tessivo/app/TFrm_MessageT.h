#pragma once
// Tessivo's two-button question box "提示窗口": the caller fills Lab_Caption, runs it modally and reads
// Result: "确定" gives 1, "取消" and the close picture give 2. Callers treat 1 as OK and anything else
// as Cancel.
#include "TessivoBox.h"

class QPushButton;

class TFrm_MessageT : public TessivoBox {
    Q_OBJECT

public:
    explicit TFrm_MessageT(QWidget* parent = nullptr);

    void SB_OKClick();
    void SB_CancelClick();

    QLabel* Lab_Caption = nullptr;
    QPushButton* SB_OK = nullptr;
    QPushButton* SB_Cancel = nullptr;
    int Result = 0;
};
