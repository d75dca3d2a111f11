/*
 * Qt page that lists BlackData rows in a read-only grid with two delete buttons. The constructor
 * builds the grid and buttons, sets up confirm_ to ask the user with an Ok/Cancel box, and lays
 * out the columns. Open reloads the page's query and refills the grid. Each delete goes through
 * BlackPage with confirm_, and the grid is refilled only when BlackPage reports a change.
 */
#include "BlackPageWidget.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ButtonRow.h"

BlackPageWidget::BlackPageWidget(SqlDatabase& db, QWidget* parent) : QWidget(parent), page_(db) {
    DBGridEh1 = new QTableWidget(this);
    // The grid is not editable and selects one whole row at a time, so currentRow names one
    // record.
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    Button1 = new QPushButton(QStringLiteral("删除"), this);
    Button2 = new QPushButton(QStringLiteral("删除全部"), this);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(DBGridEh1);
    body->addLayout(ButtonRow({Button1, Button2}));
    connect(Button1, &QPushButton::clicked, this, &BlackPageWidget::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &BlackPageWidget::Button2Click);
    // BlackPage calls this before deleting; it is true only when the user clicks Ok.
    confirm_ = [this](const std::string& q) {
        return QMessageBox::question(this, QString(), QString::fromStdString(q),
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // Columns are set here so the headers show before the first Open.
    setcolumn2();
}

void BlackPageWidget::setcolumn2() {
    DBGridEh1->setColumnCount(BlackPage::kColumnCount);
    QStringList captions;
    for (const char* c : BlackPage::kColumns) captions << QString::fromUtf8(c);
    DBGridEh1->setHorizontalHeaderLabels(captions);
    // Widths are taken from kWidths by column index.
    for (int i = 0; i < BlackPage::kColumnCount; ++i) DBGridEh1->setColumnWidth(i, BlackPage::kWidths[i]);
}

void BlackPageWidget::Open() {
    setcolumn2();
    page_.Open();
    Fill();
}

void BlackPageWidget::Fill() {
    const SqlTable& rows = page_.Rows();
    DBGridEh1->setRowCount(static_cast<int>(rows.rows.size()));
    for (int c = 0; c < BlackPage::kColumnCount; ++c) {
        // Each column is looked up by name in the result; a column missing from the result gives
        // empty cells.
        const int source = rows.ColumnIndex(BlackPage::kColumns[c]);
        for (int r = 0; r < DBGridEh1->rowCount(); ++r) {
            const QString text =
                source < 0 ? QString()
                           : QString::fromStdString(rows.rows[static_cast<size_t>(r)][source].AsText());
            // The table takes ownership of each new item and replaces whatever item stood in that
            // cell.
            DBGridEh1->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    // Selecting the first cell gives the delete button a current row.
    if (DBGridEh1->rowCount() > 0) DBGridEh1->setCurrentCell(0, 0);
}

void BlackPageWidget::Button1Click() {
    // With no current row, the first row is used.
    const int row = DBGridEh1->currentRow() < 0 ? 0 : DBGridEh1->currentRow();
    // The grid is refilled only when DeleteRow reports that a row was removed.
    if (page_.DeleteRow(page_.RowId(row), confirm_)) Fill();
}

void BlackPageWidget::Button2Click() {
    if (page_.DeleteAll(confirm_)) Fill();
}
