#include "export/RecordExporter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "export/RecordsetXmlWriter.h"
#include "files/FileHelpers.h"
#include "records/RecordQuery.h"
#include "records/RecordsDatabase.h"

namespace fs = std::filesystem;

namespace {

// True when every column of rows is one of ReadHistory's, each once: their names become attribute names
// of the XML rows.
bool OnlyRecordColumns(const SqlTable& rows) {
    const auto& known = RecordsDatabase::ReadHistoryColumns();
    std::set<std::string> seen;
    for (const auto& column : rows.columns)
        if (std::find(known.begin(), known.end(), column) == known.end() || !seen.insert(column).second)
            return false;
    return true;
}

std::string FolderOf(const std::string& file) {
    const fs::path folder = fs::path(file).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

}  // namespace

bool RecordExporter::RefuseInit(std::string reason) {
    db_.Close();
    reason_ = std::move(reason);
    return false;
}

bool RecordExporter::Init(const InOutJob& job) {
    db_.Close();
    job_ = job;
    reason_.clear();
    std::string missing;
    for (const auto& [key, value] : {std::pair{"StrSql", &job.strSql}, std::pair{"XmlName", &job.xmlName},
                                     std::pair{"DbName", &job.dbName}})
        if (value->empty()) missing += (missing.empty() ? "" : "、") + std::string(key);
    if (!missing.empty()) return RefuseInit("导出任务不完整：InOut.ini 中没有 " + missing + "。");
    // SQLite would follow a link at a side file, even in a connection that only reads
    if (const std::string unsafe = RecordsDatabase::UnsafeFile(job.dbName); !unsafe.empty())
        return RefuseInit("无法打开数据库 " + job.dbName + "：" + unsafe +
                          " 不是本用户的普通文件(可能是链接、管道或文件夹)。");
    std::error_code ec;
    if (!fs::exists(job.dbName, ec)) return RefuseInit("数据库文件 " + job.dbName + " 不存在。");
    if (::access(job.dbName.c_str(), R_OK) != 0)
        return RefuseInit("无法打开数据库 " + job.dbName + "：没有读取权限。");
    if (!db_.Open(job.dbName, job.dbPass, SqlDatabase::Mode::ReadOnly)) {
        return RefuseInit("无法打开数据库 " + job.dbName + "：" +
                          RecordsDatabase::FailureText(db_, FileUse::Read) + "。");
    }
    // SQLite takes an empty file for an empty database: no table, so no query would be one of records
    if (fs::file_size(job.dbName, ec) == 0 && !ec)
        return RefuseInit("数据库文件 " + job.dbName + " 是空的，其中没有读卡记录。");
    const auto tables =
        db_.QueryValue("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'ReadHistory'");
    if (tables && tables->AsInt() == 0)
        return RefuseInit("数据库 " + job.dbName + " 中没有读卡记录表 ReadHistory。");
    RestrictRecordReading(db_);
    if (!IsAcceptedRecordQuery(db_, job.strSql))
        return RefuseInit("导出的查询不是读卡记录的查询：" + job.strSql);
    return true;
}

RecordExporter::Result RecordExporter::Fail(std::string reason) {
    db_.Execute("ROLLBACK");
    written_ = 0;
    reason_ = std::move(reason);
    return Result::Failed;
}

RecordExporter::Result RecordExporter::ExportPages(const Progress& progress) {
    written_ = 0;
    reason_.clear();
    if (!db_.IsOpen()) {
        reason_ = "数据库未打开。";
        return Result::Failed;
    }
    auto queryFailed = [this] {
        return Fail("查询读卡记录失败：" + RecordsDatabase::FailureText(db_, FileUse::Read) + "。");
    };
    // One read transaction: the count and every page see the same rows.
    if (!db_.Execute("BEGIN")) return queryFailed();
    auto count = db_.QueryValue(CountQuery(job_.strSql));
    if (!count) return queryFailed();
    const long long n = count->AsInt();
    const int pages = PageCount(n, kPageSize);
    if (progress && !progress(0, pages)) {
        db_.Execute("ROLLBACK");
        return Result::Cancelled;
    }
    if (n <= 0) {
        db_.Execute("COMMIT");
        return Result::Done;
    }

    RecordsetXmlWriter writer;
    auto writeFailed = [&] {
        const int e = writer.Errno();
        switch (writer.LastFailure()) {
            case RecordsetXmlWriter::Failure::CreateFailed:
                if (e == ENOENT) return Fail("文件夹 " + FolderOf(job_.xmlName) + " 不存在。");
                return Fail("无法在文件夹 " + FolderOf(job_.xmlName) + " 中创建文件：" + ErrnoText(e) + "。");
            case RecordsetXmlWriter::Failure::ReplaceFailed:
                return Fail("无法保存 " + job_.xmlName + "：" + ErrnoText(e) + "。");
            default:
                return Fail("写入 " + job_.xmlName + " 失败：" + ErrnoText(e == 0 ? EIO : e) + "。");
        }
    };
    // The query runs once, in ID order, and is read a page at a time: rereading the query for every page
    // would make the export's time grow with the square of its rows.
    auto cursor = db_.Rows(AllRowsQuery(job_.strSql));
    if (!cursor) return queryFailed();
    for (int page = 1; page <= pages; ++page) {
        auto rows = cursor->Next(kPageSize);
        if (!rows) return queryFailed();
        const int id = rows->ColumnIndex("ID");
        if (page == 1 && (id < 0 || !OnlyRecordColumns(*rows)))
            return Fail("查询结果含有读卡记录表 ReadHistory 以外的列，未导出。");
        if (page == 1 && !writer.Begin(job_.xmlName, *rows, "ReadHistory")) return writeFailed();
        if (!writer.WriteRows(*rows)) return writeFailed();
        written_ += static_cast<long long>(rows->rows.size());
        if (progress && !progress(page, pages)) {
            writer.Abandon();
            db_.Execute("ROLLBACK");
            written_ = 0;
            return Result::Cancelled;
        }
    }
    if (!writer.Finish()) {
        written_ = 0;
        return writeFailed();
    }
    db_.Execute("COMMIT");
    return Result::Done;
}
