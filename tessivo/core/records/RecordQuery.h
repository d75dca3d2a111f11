#pragma once
// The record query S: one self-contained SELECT over ReadHistory, kept as text because paging, deleting,
// the Excel export and the export program Dranmoor all reuse it. User text enters S only as string
// literals made by SqlQuote; every statement built around S is made here.
#include <optional>
#include <string>

class SqlDatabase;

// The all-records query.
inline constexpr const char* kAllRecordsQuery = "select * from ReadHistory  ";

// text as an SQL string literal: in single quotes, every single quote doubled (SQLite knows no
// backslash escapes, so nothing else needs escaping).
std::string SqlQuote(const std::string& text);

// The checked conditions of the record search; an empty optional is an unchecked condition.
struct RecordSearch {
    std::optional<std::string> startDate;  // "yyyy-MM-dd": reads on or after that day
    std::optional<std::string> endDate;    // "yyyy-MM-dd": reads up to the end of that day
    std::optional<std::string> idNumber;   // 身份证号码 contains; ignored when empty
    std::optional<std::string> name;       // 姓名 contains; ignored when empty
    std::optional<std::string> sex;        // 性别 contains (used even when empty)
    std::optional<std::string> address;    // 家庭住址 contains; ignored when empty
    std::optional<std::string> city;       // 追加地址4 contains the trimmed text
};

// S for a search: "select * from ReadHistory where  " + conditions joined by " and " + " order by id",
// or "select * from ReadHistory order by id" when nothing is checked. A date that is not "yyyy-MM-dd"
// drops its condition.
std::string BuildSearchQuery(const RecordSearch& search);

// The number of rows of S.
std::string CountQuery(const std::string& s);
// Page `page` (from 1) of S in ID order, `perPage` rows a page.
std::string PageQuery(const std::string& s, int page, int perPage);
// All rows of S in ID order.
std::string AllRowsQuery(const std::string& s);
// Deletes every row of S (not only one page).
std::string DeleteAllQuery(const std::string& s);

// Number of pages for n rows at perPage a page (perPage < 1 counts as 1).
int PageCount(long long rows, int perPage);

// True when s is a record query in the forms Tessivo writes:
//   SELECT * FROM ReadHistory [WHERE condition] [ORDER BY column [ASC|DESC] {, column [ASC|DESC]}]
// (keywords in any case), the condition made only of ReadHistory's own columns,
// string and number literals, parentheses, comparisons and AND, OR, NOT, LIKE, IS, NULL: no other
// table, alias, join, sub-select, union, function, comment or limit. `db` must be restricted with
// RestrictRecordReading first; it prepares s to check it.
bool IsAcceptedRecordQuery(SqlDatabase& db, const std::string& s);
// Restricts a connection that runs outside record-query text to reading ReadHistory.
void RestrictRecordReading(SqlDatabase& db);
