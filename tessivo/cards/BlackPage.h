#pragma once
// The "black" page without its widgets: the rows of BlackData (the wanted persons a compare stored), the
// grid's 26 columns with their widths, and the delete and delete-all commands. A question goes through
// the `confirm` callback (the two-button box; true is OK). Errors are swallowed: the page keeps what it
// showed. Main thread only; the connection is not owned.
#include <functional>
#include <string>

#include "records/SqlTable.h"

class SqlDatabase;

class BlackPage {
public:
    using Confirm = std::function<bool(const std::string& question)>;

    static constexpr int kColumnCount = 26;
    // BlackData's columns after ID, in table order, and the grid's widths for them (setcolumn2).
    static constexpr const char* kColumns[kColumnCount] = {
        "在逃人员编号", "姓名",     "别名绰号",       "性别",     "起始出生日期", "截止出生日期", "身份证号",
        "户籍地区划",   "户籍地址", "现住址区划",     "现住址",   "证件类别1",    "证件号码1",    "证件类别2",
        "证件号码2",    "身高",     "案件编号",       "案件类别", "逃跑日期",     "待定1",        "通缉令",
        "奖金",         "待定2",    "主办单位主办人", "主办人",   "联系方式"};
    static constexpr int kWidths[kColumnCount] = {200, 100, 100, 40, 100, 100, 100, 80, 60, 80, 80, 80, 80,
                                                  80,  80,  60,  32, 80,  80,  35,  72, 80, 60, 80, 80, 80};
    static constexpr const char* kQuery = "select * from blackdata";

    explicit BlackPage(SqlDatabase& db) : db_(db) {}

    // Runs the page's query; false (rows unchanged) when it fails.
    bool Open();
    const SqlTable& Rows() const { return rows_; }
    // The ID of row `row` (from 0), -1 when out of range.
    long long RowId(int row) const;

    // "删除": when there are rows, asks "  你确定要删除该记录吗?"; OK deletes the row with that ID and
    // reopens. True when a row was deleted.
    bool DeleteRow(long long id, const Confirm& confirm);
    // "删除全部": when there are rows, asks "  你确定要删除所有记录吗?"; OK deletes every row and reopens.
    bool DeleteAll(const Confirm& confirm);

private:
    SqlDatabase& db_;
    SqlTable rows_;
};
