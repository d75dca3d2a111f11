/*
 * Loads the BlackData query into rows_ and deletes from that table after the confirm callback
 * agrees, reloading rows_ after every delete attempt.
 */
#include "BlackPage.h"

#include "records/RecordPager.h"
#include "records/SqlDatabase.h"

bool BlackPage::Open() {
    auto rows = db_.Query(kQuery);
    if (!rows) return false;
    rows_ = std::move(*rows);
    return true;
}

long long BlackPage::RowId(int row) const {
    const int id = rows_.ColumnIndex("ID");
    // A missing ID column and any row outside 0 to size - 1 both give -1; for example, row 3 with
    // three rows loaded.
    if (id < 0 || row < 0 || static_cast<size_t>(row) >= rows_.rows.size()) return -1;
    return rows_.rows[static_cast<size_t>(row)][static_cast<size_t>(id)].AsInt();
}

bool BlackPage::DeleteRow(long long id, const Confirm& confirm) {
    if (rows_.rows.empty() || !confirm || !confirm(RecordPager::kAskDeleteOne)) return false;
    // Requiring Changes() > 0 makes an ID that matches no row count as not deleted.
    const bool deleted =
        db_.Execute("DELETE FROM BlackData WHERE ID = ?", {SqlValue::Int(id)}) && db_.Changes() > 0;
    // Reloads whether or not the delete worked; a failed reload leaves rows_ as it was.
    Open();
    return deleted;
}

bool BlackPage::DeleteAll(const Confirm& confirm) {
    if (rows_.rows.empty() || !confirm || !confirm(RecordPager::kAskDeleteAll)) return false;
    const bool deleted = db_.Execute("DELETE FROM BlackData");
    Open();
    return deleted;
}
