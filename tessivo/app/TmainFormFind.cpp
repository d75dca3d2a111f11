// The main window's find page: the record grid, search, paging, deleting and printing.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimeEdit>

#include "QtText.h"
#include "TmainForm.h"

// The record id comes from the UserRole data that FillGrid puts on column 0. A row out of range or
// without an item gives -1. When the rows had no ID column, the item carries no data and the
// result is 0.
long long TmainForm::RecordIdAt(int row) const {
    if (row < 0 || row >= dbg_ShowInfo->rowCount()) return -1;
    const QTableWidgetItem* item = dbg_ShowInfo->item(row, 0);
    return item != nullptr ? item->data(Qt::UserRole).toLongLong() : -1;
}

// The grid is rebuilt from the pager's current rows. Each grid column is looked up by its name in
// kGridColumns, so the order of columns in the result set does not matter.
void TmainForm::FillGrid() {
    const SqlTable& rows = pager_->Rows();
    const int idColumn = rows.ColumnIndex("ID");
    const int columnCount = static_cast<int>(std::size(RecordPager::kGridColumns));
    // clear() removes items and header labels but keeps the counts, which are set again below.
    dbg_ShowInfo->clear();
    dbg_ShowInfo->setColumnCount(columnCount);
    QStringList headers;
    int totalWidth = 0;
    for (int c = 0; c < columnCount; ++c) {
        headers << QString::fromUtf8(RecordPager::kGridColumns[c]);
        totalWidth += RecordPager::kGridWidths[c];
    }
    dbg_ShowInfo->setHorizontalHeaderLabels(headers);
    // The column widths share the grid's width in the proportions of the grid's design widths.
    QHeaderView* header = dbg_ShowInfo->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Example: a viewport of 800 with design widths 100, 200 and 100 (total 400) gives widths 200,
    // 400 and 200. Integer division rounds down, and the stretched last section takes any
    // remainder.
    const int available = std::max(1, dbg_ShowInfo->viewport()->width());
    for (int c = 0; c < columnCount; ++c)
        dbg_ShowInfo->setColumnWidth(c, available * RecordPager::kGridWidths[c] / totalWidth);
    header->setStretchLastSection(true);

    dbg_ShowInfo->setRowCount(static_cast<int>(rows.rows.size()));
    for (int r = 0; r < static_cast<int>(rows.rows.size()); ++r) {
        const auto& row = rows.rows[static_cast<size_t>(r)];
        for (int c = 0; c < columnCount; ++c) {
            // A grid column missing from the result set shows empty text instead of failing.
            const int index = rows.ColumnIndex(RecordPager::kGridColumns[c]);
            const std::string text = index >= 0 ? row[static_cast<size_t>(index)].AsText() : std::string();
            auto* item = new QTableWidgetItem(Q(text));
            // Only column 0 carries the id, which is why RecordIdAt reads only that column.
            if (c == 0 && idColumn >= 0)
                item->setData(Qt::UserRole, QVariant::fromValue(row[idColumn].AsInt()));
            dbg_ShowInfo->setItem(r, c, item);
        }
    }
    // Making the first row current gives ppmdeleteClick a row to act on right after a refill.
    if (!rows.rows.empty()) dbg_ShowInfo->setCurrentCell(0, 0);
    l_SearchRecCount->setText(Q(pager_->CountLabel()));
    lblCount->setText(Q(pager_->PageLabel()));
    MaskE_page->setText(Q(pager_->PageEdit()));
}

void TmainForm::showdata(int page) {
    // The pager loads the page first; FillGrid then reads the rows it has loaded.
    pager_->ShowPage(page);
    FillGrid();
}

void TmainForm::ShowCurrentPage() {
    showdata(pager_->Page());
}

void TmainForm::sb_AllRecClick() {
    // ppmCurrent is disabled after showing all records and is not re-enabled anywhere in this
    // document.
    pager_->ShowAll();
    FillGrid();
    ppmCurrent->setEnabled(false);
}

void TmainForm::sb_SearchRecClick() {
    // Only checked conditions are filled in, and unchecked ones stay at their defaults. The time
    // pickers are never read, and the city text is trimmed.
    RecordSearch search;
    const auto dateText = [](const QDateEdit* d) {
        // Dates are sent as yyyy-MM-dd regardless of the edit's display format.
        return d->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    };
    if (cb_SearchStartDateTime->isChecked()) search.startDate = dateText(DTP_StartDate);
    if (cb_SearchEndDateTime->isChecked()) search.endDate = dateText(DTP_EndDate);
    if (cb_SearchIDNum->isChecked()) search.idNumber = E_SearchIDNum->text().toStdString();
    if (cb_SearchName->isChecked()) search.name = E_SearchName->text().toStdString();
    if (SexChBox->isChecked()) search.sex = CB_Sex->currentText().toStdString();
    if (AddrChBox->isChecked()) search.address = E_SearchAddr->text().toStdString();
    if (cb_searchCity->isChecked()) search.city = CB_City->currentText().trimmed().toStdString();
    pager_->Search(search);
    FillGrid();
}

void TmainForm::But_priorClick() {
    // Any message from the pager is shown, and the grid is refilled whether or not there was one.
    const std::string message = pager_->Prior();
    if (!message.empty()) ShowOne(message);
    FillGrid();
}

void TmainForm::But_nextClick() {
    const std::string message = pager_->Next();
    if (!message.empty()) ShowOne(message);
    FillGrid();
}

// A false result rejects the key. On Enter the typed page is jumped to, and the grid is refilled
// only when the pager returned no message.
bool TmainForm::MaskE_pageKeyPress(int key) {
    if (!RecordPager::PageKeyAllowed(key)) return false;
    if (key == 13) {
        const std::string message = pager_->GoToPage(MaskE_page->text().toStdString());
        if (!message.empty()) {
            ShowOne(message);
        } else {
            FillGrid();
        }
    }
    return true;
}

void TmainForm::ppmdeleteClick() {
    // With no current row, currentRow() is -1 and is clamped to 0. On an empty grid, RecordIdAt(0)
    // then yields -1 for the pager to handle.
    const int row = std::max(0, dbg_ShowInfo->currentRow());
    const std::string message =
        pager_->DeleteRecord(RecordIdAt(row), [this](const std::string& q) { return AskTwo(q); });
    if (!message.empty()) ShowOne(message);
    FillGrid();
}

void TmainForm::ppmdeleteallClick() {
    const std::string message = pager_->DeleteAll([this](const std::string& q) { return AskTwo(q); });
    if (!message.empty()) ShowOne(message);
    FillGrid();
}

void TmainForm::ppm_printClick() {
    std::string message;
    // When PrintRows sets a message, that message is shown and no preview opens.
    const SqlTable rows = pager_->PrintRows(message);
    if (!message.empty()) {
        ShowOne(message);
        return;
    }
    const std::string failure = services_.printer->Preview(this, rows);
    if (!failure.empty()) ShowOne(failure);
    // The current page is reloaded after the preview, whether or not the preview failed.
    ShowCurrentPage();
}

void TmainForm::cb_SearchStartDateTimeClick() {
    // BuildFindPage starts each condition field disabled; each checkbox click enables or disables
    // its field to match.
    DTP_StartDate->setEnabled(cb_SearchStartDateTime->isChecked());
}

void TmainForm::cb_SearchEndDateTimeClick() {
    DTP_EndDate->setEnabled(cb_SearchEndDateTime->isChecked());
}

void TmainForm::cb_SearchIDNumClick() {
    E_SearchIDNum->setEnabled(cb_SearchIDNum->isChecked());
}

void TmainForm::cb_SearchNameClick() {
    E_SearchName->setEnabled(cb_SearchName->isChecked());
}

void TmainForm::SexChBoxClick() {
    CB_Sex->setEnabled(SexChBox->isChecked());
}

void TmainForm::AddrChBoxClick() {
    E_SearchAddr->setEnabled(AddrChBox->isChecked());
}

void TmainForm::cb_searchCityClick() {
    CB_City->setEnabled(cb_searchCity->isChecked());
}
