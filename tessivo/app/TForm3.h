#pragma once
// The print settings dialog "打印设置": the card face to print ([print] Face), the print scale in percent
// ([print] proportion) and where the caption band goes ([Sys] Postion "UP" or "DOWN"), in Quillet.ini.
// "确定" saves and says "配置成功"; "取消" and the close picture close without saving. GUI thread only.
#include "TessivoBox.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class MessageBoxes;

class TForm3 : public TessivoBox {
    Q_OBJECT

public:
    TForm3(MessageBoxes& boxes, QWidget* parent = nullptr);

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();

    QComboBox* CB_Face = nullptr;
    QLineEdit* E_Scale = nullptr;
    QComboBox* CB_Postion = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // OK
    QPushButton* SpeedButton2 = nullptr;  // cancel

protected:
    void showEvent(QShowEvent* e) override;

private:
    MessageBoxes& boxes_;
};
