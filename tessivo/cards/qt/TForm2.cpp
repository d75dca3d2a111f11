/*
 * Shows a compare match as one list-view row whose columns are BlackPage's column captions.
 * FormCreate sets the captions and widths once, at construction. Each show adds a row from the
 * stored GBK values converted to UTF-8, and the exit button clears the rows and closes.
 */
#include "TForm2.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "WindowTitle.h"
#include "BlackPage.h"
#include "ButtonRow.h"
#include "TextCodec.h"

namespace {

// List-view widths of the columns that have one of their own; the rest get kOtherWidth.
struct ColumnWidth {
    const char* column;
    int width;
};
constexpr ColumnWidth kWidths[] = {{"在逃人员编号", 110}, {"别名绰号", 70},  {"起始出生日期", 100},
                                   {"截止出生日期", 100}, {"身份证号", 70},  {"户籍地区划", 80},
                                   {"户籍地址", 60},      {"现住址区划", 80}};
constexpr int kOtherWidth = 60;

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("查询结果"));
    resize(720, 200);
    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    Button1 = new QPushButton(QStringLiteral("退出"), this);
    auto* body = new QVBoxLayout(this);
    body->addWidget(ListView1);
    body->addLayout(ButtonRow({Button1}));
    ReserveTitleBarWidth(*this);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    FormCreate();
}

void TForm2::FormCreate() {
    QStringList captions;
    for (const char* c : BlackPage::kColumns) captions << QString::fromUtf8(c);
    ListView1->setHeaderLabels(captions);
    for (int i = 0; i < BlackPage::kColumnCount; ++i) {
        int width = kOtherWidth;
        for (const auto& w : kWidths)
            if (std::string(BlackPage::kColumns[i]) == w.column) width = w.width;
        ListView1->setColumnWidth(i, width);
    }
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TForm2::FormShow() {
    // Without values no row is added at all, not even an empty one.
    if (values_.empty()) return;
    auto* item = new QTreeWidgetItem(ListView1);
    // Values beyond the column count are dropped, and fewer values leave the trailing columns
    // blank.
    const size_t n = std::min<size_t>(values_.size(), BlackPage::kColumnCount);
    for (size_t k = 0; k < n; ++k)
        item->setText(static_cast<int>(k), QString::fromStdString(platform::GbkToUtf8Lossy(values_[k])));
}

void TForm2::Button1Click() {
    // Clearing here keeps a later show from adding a second copy of the row.
    ListView1->clear();
    close();
}
