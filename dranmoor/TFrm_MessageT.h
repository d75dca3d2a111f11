#pragma once
// Dranmoor's two-button question box: caption "提示信息", a picture title bar "提  示" that drags the box,
// the question in Lab_Caption (set by the caller before the modal call), "确定" ending the modal call
// with Accepted, and "取消" or the close picture IMG_Exit ending it with Rejected. The caller tests the
// modal result. GUI thread only.
#include <QDialog>

class QLabel;
class QPushButton;
class TImageBtn;
class TImageTitle;

namespace dranmoor {

class TFrm_MessageT : public QDialog {
    Q_OBJECT

public:
    explicit TFrm_MessageT(QWidget* parent = nullptr);

    void SB_OKClick();
    void SB_CancelClick();
    void IMG_ExitClick();

    QLabel* Lab_Caption = nullptr;
    TImageTitle* Title = nullptr;
    TImageBtn* IMG_Exit = nullptr;
    QPushButton* SB_OK = nullptr;
    QPushButton* SB_Cancel = nullptr;
};

}  // namespace dranmoor
