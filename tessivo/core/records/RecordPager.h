#pragma once
// The records page of Tessivo without its widgets: the current record query S, the page shown, the page
// count and the rows per page, with the all-records, search, paging and delete commands. The window shows
// rows(), the two labels and pageEdit(), and shows a returned message text in its one-button box; a
// question goes through the `confirm` callback (the two-button box; true is OK).
// Errors while reading or deleting are swallowed: the page keeps what it showed.
// Main thread only; the database connection is not owned and must outlive the pager.
#include <functional>
#include <string>

#include "records/RecordQuery.h"
#include "records/SqlTable.h"

class SqlDatabase;

class RecordPager {
public:
    using Confirm = std::function<bool(const std::string& question)>;

    // Message and question texts.
    static constexpr const char* kFirstPage = "  已到了首页!";
    static constexpr const char* kLastPage = "已到了末页!";
    static constexpr const char* kOutOfRange = "  你输入的值超出范围!";
    static constexpr const char* kNothingToDelete = " 当前无可删除记录!";
    static constexpr const char* kAskDeleteOne = "  你确定要删除该记录吗?";
    static constexpr const char* kAskDeleteAll = "  你确定要删除所有记录吗?";
    static constexpr const char* kNothingToPrint = " 当前无可打印数据!";
    static constexpr const char* kNoRecords = " 该页无记录。";

    explicit RecordPager(SqlDatabase& db) : db_(db) {}

    void SetRowsPerPage(int rows) { perPage_ = rows < 1 ? 1 : rows; }
    int RowsPerPage() const { return perPage_; }

    // All records: S := the all-records query, page 1.
    void ShowAll();
    // The search command: S := BuildSearchQuery(search), page 1.
    void Search(const RecordSearch& search);
    // Shows page p of S (counts the rows first); false when the database could not be read.
    bool ShowPage(int p);

    // Paging commands; each returns the message to show, or empty.
    std::string Prior();
    std::string Next();
    // Enter in the page edit with its text (nothing happens for an empty text).
    std::string GoToPage(const std::string& editText);
    // Keys the page edit lets through: digits, Backspace (8), Delete (127) and Enter (13).
    static bool PageKeyAllowed(int key);

    // Deletes the row with this ID after the question; the current page is shown again (the last page
    // when the current one no longer exists). Returns the message to show, or empty.
    std::string DeleteRecord(long long id, const Confirm& confirm);
    // Deletes every row of S after the question, then shows page 1.
    std::string DeleteAll(const Confirm& confirm);
    // All rows of S in ID order for printing; empty with `message` set when the page shows no rows.
    SqlTable PrintRows(std::string& message);

    const std::string& Query() const { return query_; }
    int Page() const { return page_; }
    int PageCount() const { return pages_; }
    long long RowCount() const { return rowCount_; }
    const SqlTable& Rows() const { return rows_; }
    // "共有记录n条", or " 该页无记录。" when S has no rows.
    const std::string& CountLabel() const { return countLabel_; }
    // "页次：p/pages".
    const std::string& PageLabel() const { return pageLabel_; }
    const std::string& PageEdit() const { return pageEdit_; }

    // The grid's columns and their widths.
    static constexpr const char* kGridColumns[] = {"读卡时间", "身份证号码", "姓名",    "性别",
                                                   "民族",     "出生日期",   "家庭住址"};
    static constexpr int kGridWidths[] = {56, 60, 32, 15, 20, 35, 72};

private:
    SqlDatabase& db_;
    std::string query_ = kAllRecordsQuery;
    int perPage_ = 20;
    int page_ = 1;
    int pages_ = 0;
    long long rowCount_ = 0;
    SqlTable rows_;
    std::string countLabel_;
    std::string pageLabel_;
    std::string pageEdit_ = "1";
};
