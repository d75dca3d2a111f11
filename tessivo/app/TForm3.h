#pragma once
// The print settings dialog "打印设置": the card face to print ([print] Face), the print scale in percent
// ([print] proportion) and where the caption band goes ([Sys] Postion "UP" or "DOWN"), in Quillet.ini.
// "确定" saves and says "配置成功"; a save that could not be written says why (kNotSaved) and keeps the
// dialog open with its choices. "取消" and the close picture close without saving. GUI thread only.
#include "TessivoBox.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class MessageBoxes;

class TForm3 : public TessivoBox {
    Q_OBJECT

public:
    // %1 why the settings could not be saved, %2 the settings file.
    static constexpr const char* kNotSaved = "打印设置未能保存(%1):\n%2\n设置未改变。";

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
