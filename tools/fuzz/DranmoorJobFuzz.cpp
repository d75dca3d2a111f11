// The export program's job: the input is InOut.ini, read as Dranmoor reads it; its StrSql, and the whole
// input taken as StrSql, go through the record-query check and, when accepted, the whole export into a
// scratch XML file over a small records database. An accepted query may only ever read ReadHistory: the
// export must never see the rows of the other tables.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "settings/InOutJob.h"
#include "export/RecordExporter.h"
#include "records/RecordQuery.h"
#include "records/RecordsDatabase.h"
#include "records/SqlDatabase.h"

namespace {

// A records database (no password) with two reads, a SAM number and one wanted person, made once.
const std::string& Database() {
    static const std::string path = [] {
        const std::string file = fuzz::Scratch().File(RecordsDatabase::kFileName);
        FUZZ_CHECK(RecordsDatabase::CreateDatabaseFile(file, ""));
        SqlDatabase db;
        FUZZ_CHECK(db.Open(file, "", SqlDatabase::Mode::ReadWrite));
        FUZZ_CHECK(db.Execute("INSERT INTO ReadHistory (读卡时间, 身份证号码, 姓名, 性别) VALUES "
                              "('2024-05-01 10:00:00', '110101199001011234', '张三', '男'), "
                              "('2024-05-02 11:30:00', '110101198512125678', '李四', '女')"));
        FUZZ_CHECK(db.Execute("INSERT INTO ReadSAMID (SAMID) VALUES ('Q7ZK-SAMID-4411')"));
        FUZZ_CHECK(db.Execute("INSERT INTO BlackData (姓名) VALUES ('Q7ZK-BLACK-4411')"));
        return file;
    }();
    return path;
}

// The query check on one restricted connection kept for the process; only accepted queries go on to
// the whole export, which opens its own connection as Dranmoor does.
bool Accepted(const std::string& query) {
    static SqlDatabase* const db = [] {
        auto* connection = new SqlDatabase;
        FUZZ_CHECK(connection->Open(Database(), "", SqlDatabase::Mode::ReadOnly));
        RestrictRecordReading(*connection);
        return connection;
    }();
    return IsAcceptedRecordQuery(*db, query);
}

void Export(InOutJob job) {
    if (job.strSql.empty() || !Accepted(job.strSql)) return;
    job.dbName = Database();
    job.dbPass.clear();
    job.xmlName = fuzz::Scratch().File("out.xml");
    std::remove(job.xmlName.c_str());
    RecordExporter exporter;
    if (!exporter.Init(job)) return;
    const auto result = exporter.ExportPages([](int, int) { return true; });
    FUZZ_CHECK(result == RecordExporter::Result::Done || result == RecordExporter::Result::Failed);
    if (result != RecordExporter::Result::Done) return;
    FUZZ_CHECK(exporter.RowsWritten() >= 0 && exporter.RowsWritten() <= 2);
    std::FILE* f = std::fopen(job.xmlName.c_str(), "rb");
    if (f == nullptr) return;  // no rows: nothing written
    std::string xml;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) xml.append(buffer, n);
    std::fclose(f);
    FUZZ_CHECK(xml.find("Q7ZK") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    const std::string text(fuzz::Bytes(data, size));
    const std::string ini = fuzz::WriteScratchFile("InOut.ini", text);
    Export(ReadExportJob(ini));
    InOutJob raw;
    raw.strSql = text;
    Export(raw);
    return 0;
}
