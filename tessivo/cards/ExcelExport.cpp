/*
 * Exports a records query to an .xlsx workbook. It checks the chosen columns against kColumns and
 * builds the workbook with libxlsxwriter in a scratch folder. It fills the workbook from a cursor
 * read in pieces, closes it, then writes its bytes over the target file. Date columns holding date
 * text become workbook dates, and the ID column is given the text format. Every failure goes
 * through Fail, which sets error_ and zeroes rows_.
 */
#include "ExcelExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "records/DateText.h"
#include "FileWrites.h"
#include "files/FileHelpers.h"
#include "files/ReadTextFile.h"
#include "records/RecordQuery.h"
#include "records/SqlDatabase.h"
#include "TextCodec.h"

namespace {

constexpr const char* kIdColumn = "身份证号码";
constexpr const char* kDateColumns[] = {"读卡时间", "出生日期", "开始有效期"};

bool IsDateColumn(const std::string& name) {
    return std::any_of(std::begin(kDateColumns), std::end(kDateColumns),
                       [&](const char* c) { return name == c; });
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" (checked by IsDateTimeText) as a workbook date.
lxw_datetime ToDateTime(const std::string& text) {
    // The offsets rely on the format IsDateTimeText checked: year at 0, month at 5, day at 8. A
    // 10-character date leaves hour, minute and second at the zero that d{} set.
    lxw_datetime d{};
    d.year = std::atoi(text.substr(0, 4).c_str());
    d.month = std::atoi(text.substr(5, 2).c_str());
    d.day = std::atoi(text.substr(8, 2).c_str());
    if (text.size() >= 19) {
        d.hour = std::atoi(text.substr(11, 2).c_str());
        d.min = std::atoi(text.substr(14, 2).c_str());
        d.sec = std::atoi(text.substr(17, 2).c_str());
    }
    return d;
}

// Closes (and so frees) a workbook that an early return leaves open.
struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

// Why the workbook library failed, in the user's words. For a file it could not create, read or write, the
// cause it met (errno, which it leaves as the failed call set it) when that is one the user can act on.
std::string WorkbookErrorText(lxw_error error, int cause) {
    switch (error) {
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            // Any other cause, including 0 when errno was cleared and not set again, gets the
            // generic temporary-file message.
            switch (cause) {
                case ENOSPC:
                case EDQUOT:
                case EFBIG:
                case EROFS:
                case EACCES:
                case EPERM:
                case EIO:
                    return ErrnoText(cause);
                default:
                    return "无法写入临时文件";
            }
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "内存不足";
        case LXW_ERROR_32_STRING_LENGTH_EXCEEDED:
        case LXW_ERROR_128_STRING_LENGTH_EXCEEDED:
        case LXW_ERROR_255_STRING_LENGTH_EXCEEDED:
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return "文本过长";
        default:
            return "工作簿程序库出错(错误号 " + std::to_string(static_cast<int>(error)) + ")";
    }
}

}  // namespace

std::string ExcelExport::DoneText(long long rows, const std::string& file) {
    return "导出EXCEL完成，共" + std::to_string(rows) + "条记录，已保存到:\n" + file;
}

// Returning Failed lets callers write return Fail(...); resetting rows_ means a failed export
// never reports a row count.
ExcelExport::Result ExcelExport::Fail(std::string why) {
    error_ = "导出EXCEL失败：" + why;
    rows_ = 0;
    return Result::Failed;
}

ExcelExport::Result ExcelExport::Export(const std::string& s, const std::string& fileName,
                                        const std::vector<std::string>& columns) {
    error_.clear();
    rows_ = 0;
    // No columns is not an error: error_ stays empty and nothing is created.
    if (columns.empty()) return Result::Nothing;
    // Names are checked before any file work, so an unknown column fails without a scratch folder
    // being made.
    for (const auto& c : columns)
        if (std::none_of(std::begin(kColumns), std::end(kColumns), [&](const char* k) { return c == k; }))
            return Fail("未知的列 " + c);
    if (fileName.empty()) return Fail("未指定文件名");

    platform::ScratchFolder scratch("tessivo_excel_");
    if (!scratch.Valid()) return Fail("无法创建临时文件夹");
    const std::string bookPath = scratch.File("CardData.xlsx");
    std::string tmpdir = scratch.Path();
    lxw_workbook_options options{};
    // tmpdir is a separate non-const string because .data() on it gives the char* the option field
    // takes; it lives until the function returns.
    options.tmpdir = tmpdir.data();
    // The unique_ptr closes the workbook on each early return; the success path releases it so it
    // can check workbook_close's result.
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new_opt(bookPath.c_str(), &options));
    lxw_worksheet* sheet = book ? workbook_add_worksheet(book.get(), kSheetName) : nullptr;
    if (!sheet) return Fail("无法创建工作簿");
    lxw_format* text = workbook_add_format(book.get());
    lxw_format* date = workbook_add_format(book.get());
    lxw_format* dateTime = workbook_add_format(book.get());
    // The text format "@" keeps ID numbers as digits typed in, rather than letting the sheet treat
    // them as numbers.
    format_set_num_format(text, "@");
    format_set_num_format(date, "yyyy-mm-dd");
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

    for (size_t c = 0; c < columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        const bool isId = columns[c] == kIdColumn;
        // The ID column is 20 wide and text-formatted; the others are 14 wide with no column
        // format.
        worksheet_set_column(sheet, col, col, isId ? 20 : 14, isId ? text : nullptr);
        if (worksheet_write_string(sheet, 0, col, columns[c].c_str(), nullptr) != LXW_NO_ERROR)
            return Fail("无法写入工作簿");
    }

    // the query runs once and is read in pieces: time in step with the rows, memory that of a piece
    auto cursor = db_.Rows(AllRowsQuery(s));
    if (!cursor) return Fail("无法读取记录");
    lxw_row_t sheetRow = 0;
    for (;;) {
        // Each piece holds at most kRowsPerRead rows; an empty piece ends the loop.
        const auto rows = cursor->Next(kRowsPerRead);
        if (!rows) return Fail("无法读取记录");
        std::vector<int> source;
        // Positions are looked up for each piece. A chosen column missing from the result fails
        // the export instead of indexing with -1.
        for (const auto& c : columns) source.push_back(rows->ColumnIndex(c));
        if (std::find(source.begin(), source.end(), -1) != source.end())
            return Fail("无法读取记录");
        if (rows->rows.empty()) break;
        for (const auto& row : rows->rows) {
            // Row 0 holds the headers, so the first record lands on sheet row 1, and sheetRow ends
            // equal to the number of records written.
            ++sheetRow;
            for (size_t c = 0; c < columns.size(); ++c) {
                const SqlValue& v = row[source[c]];
                // A NULL value leaves its cell empty.
                if (v.IsNull()) continue;
                const std::string value = v.AsText();
                const auto col = static_cast<lxw_col_t>(c);
                lxw_error e;
                // A date column whose text is not in date form falls through to plain text.
                if (IsDateColumn(columns[c]) && IsDateTimeText(value)) {
                    lxw_datetime dt = ToDateTime(value);
                    // Anything longer than the 10 characters of "yyyy-MM-dd" carries a time, so it
                    // gets the date-time format.
                    e = worksheet_write_datetime(sheet, sheetRow, col, &dt,
                                                 value.size() > 10 ? dateTime : date);
                } else {
                    // The workbook's parts are XML: text that XML cannot carry (a records file written by
                    // another program may hold broken UTF-8) would make the whole workbook unreadable.
                    e = worksheet_write_string(sheet, sheetRow, col, platform::XmlText(value).c_str(),
                                               columns[c] == kIdColumn ? text : nullptr);
                }
                // errno is read right after the failed write, before any other call can change it.
                if (e != LXW_NO_ERROR) return Fail("无法写入工作簿(" + WorkbookErrorText(e, errno) + ")");
            }
        }
    }
    // errno is cleared first so an earlier call's error is not blamed on the close.
    errno = 0;
    // release() hands the workbook to this call so the closer cannot close it a second time.
    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR) return Fail("无法写入工作簿(" + WorkbookErrorText(closed, errno) + ")");
    const std::string bytes = ReadTextFile(bookPath);
    // Empty bytes, whether unreadable or zero-length, fail the export, since a closed workbook has
    // content.
    if (bytes.empty()) return Fail("无法写入工作簿");
    // The target is written only here, after the workbook is complete, with owner-only access.
    if (!platform::AtomicReplaceFile(fileName, bytes, platform::FileAccess::OwnerOnly))
        return Fail("无法写入文件 " + fileName + "(" + ErrnoText(errno) + ")");
    // rows_ is set only on success; every earlier exit leaves it at 0.
    rows_ = static_cast<long long>(sheetRow);
    return Result::Done;
}
