#pragma once
// The Excel export of the find page: chosen columns of every row of the record query S, in ID order,
// into a new workbook with one sheet "CardData" (a header row of the column names, then one row per
// record). ID numbers are written as text cells (text format) so that no digit is lost; the read time,
// birth date and valid-from are date cells when they hold date text; everything else is text.
// The workbook is made in a private scratch folder and then replaces the chosen file in one rename, so a
// failed export leaves the old file as it was. The workbook holds the records' personal data: it is
// readable by its owner only (0600), whatever the mask. Main thread only.
#include <string>
#include <vector>

class SqlDatabase;

class ExcelExport {
public:
    // The columns offered, in list order (all checked when the column dialog opens).
    static constexpr const char* kColumns[] = {"读卡时间",   "身份证号码", "姓名",     "性别",
                                               "民族",       "出生日期",   "家庭住址", "签发机关",
                                               "开始有效期", "截止有效期", "追加地址1"};
    static constexpr const char* kSheetName = "CardData";
    static constexpr int kRowsPerRead = 500;

    enum class Result {
        Nothing,  // no column chosen: nothing was done
        Done,
        Failed,  // see error; the chosen file is unchanged
    };

    explicit ExcelExport(SqlDatabase& db) : db_(db) {}

    // Writes the chosen columns (names from kColumns, in the order given) of every row of s to fileName.
    // A column name not in kColumns fails the export before anything is written.
    Result Export(const std::string& s, const std::string& fileName, const std::vector<std::string>& columns);

    // Why the last export failed (a message for the user), empty after success.
    const std::string& Error() const { return error_; }
    // Records written by the last export.
    long long Rows() const { return rows_; }
    // What the user is told after an export that wrote file: the rows and where the file went.
    static std::string DoneText(long long rows, const std::string& file);

private:
    Result Fail(std::string why);

    SqlDatabase& db_;
    std::string error_;
    long long rows_ = 0;
};
