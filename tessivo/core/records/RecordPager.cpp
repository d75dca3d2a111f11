/*
 * Pages the record list. query_ holds the current list query, and ShowPage runs its count and page
 * queries and updates rows, page counts and labels. Navigation, deletion and printing all go back
 * through ShowPage. The actions return a message for the user, or an empty text when there is
 * nothing to report.
 */
#include "records/RecordPager.h"

#include "records/SqlDatabase.h"

void RecordPager::ShowAll() {
    query_ = kAllRecordsQuery;
    page_ = 1;
    ShowPage(1);
    // The page edit is reset to "1" even if ShowPage failed.
    pageEdit_ = "1";
}

void RecordPager::Search(const RecordSearch& search) {
    query_ = BuildSearchQuery(search);
    page_ = 1;
    ShowPage(1);
    pageEdit_ = "1";
}

bool RecordPager::ShowPage(int p) {
    // A query failure returns false before any member changes, so the old page stays shown.
    if (p < 1) p = 1;
    auto count = db_.QueryValue(CountQuery(query_));
    if (!count) return false;
    auto rows = db_.Query(PageQuery(query_, p, perPage_));
    if (!rows) return false;
    rowCount_ = count->AsInt();
    pages_ = ::PageCount(rowCount_, perPage_);
    countLabel_ = rowCount_ > 0 ? "共有记录" + std::to_string(rowCount_) + "条" : kNoRecords;
    rows_ = std::move(*rows);
    page_ = p;
    pageLabel_ = "页次：" + std::to_string(p) + "/" + std::to_string(pages_);
    pageEdit_ = std::to_string(p);
    return true;
}

std::string RecordPager::Prior() {
    // At either end, a message is returned and no query runs.
    if (page_ <= 1) return kFirstPage;
    ShowPage(page_ - 1);
    return {};
}

std::string RecordPager::Next() {
    if (page_ >= pages_) return kLastPage;
    ShowPage(page_ + 1);
    return {};
}

bool RecordPager::PageKeyAllowed(int key) {
    // Accepts digits plus the backspace, delete and enter key codes.
    return (key >= '0' && key <= '9') || key == 8 || key == 127 || key == 13;
}

std::string RecordPager::GoToPage(const std::string& editText) {
    if (editText.empty()) return {};
    long long n = 0;
    for (char c : editText) {
        if (c < '0' || c > '9') return kOutOfRange;
        n = n * 10 + (c - '0');
        // Stops once the value passes a billion, so a long digit string never overflows n.
        if (n > 1'000'000'000) return kOutOfRange;
    }
    if (n < 1 || n > pages_) return kOutOfRange;
    ShowPage(static_cast<int>(n));
    return {};
}

std::string RecordPager::DeleteRecord(long long id, const Confirm& confirm) {
    if (rows_.rows.empty()) return kNothingToDelete;
    if (!confirm || !confirm(kAskDeleteOne)) return {};
    if (!db_.Execute("DELETE FROM ReadHistory WHERE ID = ?", {SqlValue::Int(id)})) return {};
    // Deleting the only row of the last page leaves that page empty: show the new last page instead.
    auto count = db_.QueryValue(CountQuery(query_));
    int p = page_;
    if (count) {
        const int pages = ::PageCount(count->AsInt(), perPage_);
        // If the count query fails, the current page is kept and ShowPage is asked for it.
        if (p > pages) p = pages < 1 ? 1 : pages;
    }
    ShowPage(p);
    return {};
}

std::string RecordPager::DeleteAll(const Confirm& confirm) {
    if (rows_.rows.empty()) return kNothingToDelete;
    if (!confirm || !confirm(kAskDeleteAll)) return {};
    // The result is ignored, and the first page is shown either way.
    db_.Execute(DeleteAllQuery(query_));
    ShowPage(1);
    return {};
}

SqlTable RecordPager::PrintRows(std::string& message) {
    message.clear();
    if (rows_.rows.empty()) {
        message = kNothingToPrint;
        return {};
    }
    // Printing fetches every row of the query, not just the page shown, and gives an empty table
    // on failure.
    auto all = db_.Query(AllRowsQuery(query_));
    return all ? std::move(*all) : SqlTable{};
}
