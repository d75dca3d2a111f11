#pragma once
// "自定义项设置": edits one section of OneKeyInput.ini: the item's caption, its hot key (captured), the
// sex and nation forms, the date format, the validity joiner, and the sequence of item names built from
// the list of the sixteen names (add, remove, move up and down). Save writes the section; close leaves.
#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class HotKeyCaptureEdit;

class TItemSetFrm : public QDialog {
    Q_OBJECT
public:
    // Section n (1-9) of file. FormShow runs when the dialog is shown (tests may call it directly).
    TItemSetFrm(int n, std::string file, QWidget* parent = nullptr);

    // Shows an information message (QMessageBox by default; tests replace it).
    std::function<void(const QString&)> showMessage;

    void FormShow();
    void Button1Click();  // add
    void Button2Click();  // remove
    void Button3Click();  // move up
    void Button4Click();  // move down
    void Button5Click();  // save (buttons sb_SimpleTest and SpeedButton2)
    void Button6Click();  // close

    int Section() const { return n_; }
    QListWidget* ListBox1() const { return listBox1_; }  // the sixteen item names
    QListWidget* ListBox2() const { return listBox2_; }  // the item's sequence
    QLineEdit* Edit1() const { return edit1_; }          // caption
    HotKeyCaptureEdit* Edit2() const { return edit2_; }  // hot key
    QComboBox* SexType() const { return sexType_; }
    QComboBox* NationType() const { return nationType_; }
    QComboBox* DateType() const { return dateType_; }
    QComboBox* LimitChar() const { return limitChar_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    int n_;
    std::string file_;
    QListWidget* listBox1_;
    QListWidget* listBox2_;
    QLineEdit* edit1_;
    HotKeyCaptureEdit* edit2_;
    QComboBox* sexType_;
    QComboBox* nationType_;
    QComboBox* dateType_;
    QComboBox* limitChar_;
};
