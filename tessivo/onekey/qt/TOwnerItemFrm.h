#pragma once
// "自动录入设置": the nine one-key input items of OneKeyInput.ini, one row each: a check box (the item's
// Enable, written at once when clicked) captioned with the item's Name, the item's hot-key text, and a
// button that opens the item's settings (TItemSetFrm) and refreshes the row afterwards.
#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

class TOwnerItemFrm : public QDialog {
    Q_OBJECT
public:
    explicit TOwnerItemFrm(std::string file, QWidget* parent = nullptr);

    // Opens the settings of item n modally (a TItemSetFrm by default; tests may replace it).
    std::function<void(int)> openItemSettings;

    void FormShow();
    // ButtonClick(n) is Button1Click ... Button9Click; CheckBoxClick(n) is CheckBox1Click ... CheckBox9Click.
    void ButtonClick(int n);
    void CheckBoxClick(int n);
    void SpeedButton10Click();  // close

    QCheckBox* CheckBox(int n) const { return checkBoxes_[static_cast<size_t>(n - 1)]; }
    QLabel* KeyLabel(int n) const { return labels_[static_cast<size_t>(n - 1)]; }
    QPushButton* Button(int n) const { return buttons_[static_cast<size_t>(n - 1)]; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShowRow(int n);

    std::string file_;
    std::array<QCheckBox*, 9> checkBoxes_{};
    std::array<QLabel*, 9> labels_{};
    std::array<QPushButton*, 9> buttons_{};
};
