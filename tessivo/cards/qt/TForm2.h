#pragma once
// "查询结果": the wanted person a compare found, one list-view row under the BlackData column captions,
// and "退出". The values are the compare's split list (GBK). GUI thread only.
#include <QDialog>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    // The values shown by FormShow.
    void SetValues(std::vector<std::string> values) { values_ = std::move(values); }

    void FormCreate();
    void FormShow();      // one row: the first value as caption, the next ones as sub-items
    void Button1Click();  // clears the rows and closes

    QTreeWidget* ListView1 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::vector<std::string> values_;
};
