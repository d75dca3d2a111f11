#pragma once
// The content of the main window's "black" page: the grid DBGridEh1 over BlackData (26 columns with
// their widths) and the buttons "删除" and "删除全部". Open it when the page is shown (SpeedButton2Click).
// Questions go through the confirm callback (the two-button box). GUI thread only; the connection must
// outlive the widget.
#include <QWidget>
#include <functional>
#include <string>

#include "BlackPage.h"

class QPushButton;
class QTableWidget;
class SqlDatabase;

class BlackPageWidget : public QWidget {
    Q_OBJECT

public:
    explicit BlackPageWidget(SqlDatabase& db, QWidget* parent = nullptr);

    void setConfirm(BlackPage::Confirm confirm) { confirm_ = std::move(confirm); }

    // setcolumn2 and the query: fills the grid with the rows of BlackData.
    void Open();
    void setcolumn2();
    void Button1Click();  // "删除": the current row
    void Button2Click();  // "删除全部"

    const BlackPage& Page() const { return page_; }

    QTableWidget* DBGridEh1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void Fill();

    BlackPage page_;
    BlackPage::Confirm confirm_;
};
