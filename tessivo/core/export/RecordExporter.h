#pragma once
// The export job of Dranmoor without its window: opens the records database read-only, checks the
// record query taken from InOut.ini, and writes the query's rows in pages of 30 as one persisted
// recordset XML file (RecordsetXmlWriter). The query runs once, its rows in ID order read a page at a
// time, inside one read transaction with the count, so no row repeats or goes missing while Tessivo keeps
// writing; the time grows with the rows and the memory stays that of a page.
// The rows go to a hidden temporary file beside the output, under a name nobody can take in advance and
// created exclusively (RecordsetXmlWriter), which replaces the output only when it is complete; on
// failure or cancel the temporary file is deleted and the output is as it was. A failure is explained in
// FailureReason(). Single-threaded; nothing throws.
#include <cstdint>
#include <functional>
#include <string>

#include "settings/InOutJob.h"
#include "records/SqlDatabase.h"

class RecordExporter {
public:
    static constexpr int kPageSize = 30;

    enum class Result {
        Done,       // every row written (or nothing to write: the query has no rows)
        Cancelled,  // progress returned false: no output and no temporary file
        Failed,     // reading or writing failed: no output and no temporary file
    };

    // Called once with (0, pages) before the first page and then after each page with (page, pages);
    // returning false cancels the export.
    using Progress = std::function<bool(int page, int pages)>;

    // Opens the database read-only and accepts the job when the query, the output and the database are
    // given, neither the database nor a side file of it is a link or other than a regular file of the user
    // (RecordsDatabase::UnsafeFile), the database opens with the password, and the query is a record
    // query (RecordQuery.h).
    // False means "init failed": nothing may be exported.
    bool Init(const InOutJob& job);
    bool InitFailed() const { return !db_.IsOpen(); }

    // Writes every row of the query. With no rows nothing is written and an existing output is kept. A
    // result with a column that is not one of ReadHistory's (a records file whose table has gained one)
    // fails before anything is written.
    Result ExportPages(const Progress& progress);

    // Why the last Init or ExportPages failed, one sentence for the user naming the file, folder,
    // database or query concerned (UTF-8); empty after a success.
    const std::string& FailureReason() const { return reason_; }

    // Rows written by the last ExportPages.
    long long RowsWritten() const { return written_; }
    const InOutJob& Job() const { return job_; }
    // The database's work since Init (SqlDatabase::WorkDone).
    uint64_t WorkDone() const { return db_.WorkDone(); }

private:
    bool RefuseInit(std::string reason);
    Result Fail(std::string reason);

    InOutJob job_;
    SqlDatabase db_;
    long long written_ = 0;
    std::string reason_;
};
