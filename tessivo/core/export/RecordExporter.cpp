#include "export/RecordExporter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "export/RecordsetXmlWriter.h"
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

}  // namespace

std::string RecordExporter::TempNameFor(const std::string& xmlName) {
    const fs::path p(xmlName);
    return (p.parent_path() / ("Temp" + p.filename().string())).string();
}

bool RecordExporter::Init(const InOutJob& job) {
    db_.Close();
    job_ = job;
    if (job.strSql.empty() || job.xmlName.empty() || job.dbName.empty()) return false;
    if (!db_.Open(job.dbName, job.dbPass, SqlDatabase::Mode::ReadOnly)) return false;
    RestrictRecordReading(db_);
    if (!IsAcceptedRecordQuery(db_, job.strSql)) {
        db_.Close();
        return false;
    }
    return true;
}

RecordExporter::Result RecordExporter::Fail(const std::string& temp) {
    std::error_code ec;
    fs::remove(temp, ec);
    db_.Execute("ROLLBACK");
    return Result::Failed;
}

RecordExporter::Result RecordExporter::ExportPages(const Progress& progress) {
    written_ = 0;
    if (!db_.IsOpen()) return Result::Failed;
    const std::string temp = TempNameFor(job_.xmlName);
    // One read transaction: the count and every page see the same rows.
    if (!db_.Execute("BEGIN")) return Result::Failed;
    auto count = db_.QueryValue(CountQuery(job_.strSql));
    if (!count) return Fail(temp);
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
    const std::string pageSql = RowsAfterIdQuery(job_.strSql, kPageSize);
    int64_t lastId = INT64_MIN;
    for (int page = 1; page <= pages; ++page) {
        auto rows = db_.Query(pageSql, {SqlValue::Int(lastId)});
        if (!rows) return Fail(temp);
        const int id = rows->ColumnIndex("ID");
        if (id < 0) return Fail(temp);
        if (page == 1 && (!OnlyRecordColumns(*rows) || !writer.Begin(temp, *rows, "ReadHistory")))
            return Fail(temp);
        if (!writer.WriteRows(*rows)) {
            writer.Abandon();
            return Fail(temp);
        }
        written_ += static_cast<long long>(rows->rows.size());
        if (!rows->rows.empty()) lastId = rows->rows.back()[id].AsInt();
        if (progress && !progress(page, pages)) {
            writer.Abandon();
            Fail(temp);
            written_ = 0;
            return Result::Cancelled;
        }
    }
    if (!writer.Finish()) return Fail(temp);
    db_.Execute("COMMIT");
    if (std::rename(temp.c_str(), job_.xmlName.c_str()) != 0) return Fail(temp);
    return Result::Done;
}
