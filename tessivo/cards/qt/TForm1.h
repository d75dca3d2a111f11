#pragma once
// "选择照片类型": the photo type for decoded card photos in the photo export. GUI thread only.
#include <QDialog>

#include "PhotoExport.h"

class QPushButton;
class QRadioButton;

class TForm1 : public QDialog {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    void Button1Click();  // OK
    void Button2Click();  // cancel
    // 1 (BMP) when "BMP类型" is checked, else -1 (JPG).
    PhotoType Type() const;

    QRadioButton* RadioButton1 = nullptr;  // "BMP类型"
    QRadioButton* RadioButton2 = nullptr;  // "JPG类型"
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
