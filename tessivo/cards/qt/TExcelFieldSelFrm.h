#pragma once
// "导出EXCEL": the columns to export (all checked when shown) and, on "确定", the file to write, chosen in
// the save dialog (the chooser callback; cancelling it cancels the dialog). GUI thread only.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TExcelFieldSelFrm : public QDialog {
    Q_OBJECT

public:
    // Returns the chosen file name, empty when cancelled.
    using ChooseFile = std::function<QString(QWidget* parent)>;

    explicit TExcelFieldSelFrm(QWidget* parent = nullptr);

    void setChooseFile(ChooseFile choose) { choose_ = std::move(choose); }

    void FormShow();
    void Button1Click();  // "确定"
    void Button2Click();  // "取消"

    // Results after OK: the file name and the checked column names in list order.
    const std::string& FileName() const { return fileName_; }
    const std::vector<std::string>& Columns() const { return columns_; }

    QListWidget* FieldList = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    ChooseFile choose_;
    std::string fileName_;
    std::vector<std::string> columns_;
};
