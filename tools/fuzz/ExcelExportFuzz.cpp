// The Excel export over any record values: the input's first two bytes choose the exported columns (one
// bit each, in list order), the rest fills the records (the exported columns of ReadHistory, each value
// of any type a database file may hold there, as RecordValues.h reads them) of a records database in the
// scratch folder, which the find page's export writes to a workbook there. The export must succeed with
// one sheet row per record, and every XML part of the workbook must be well-formed, or a spreadsheet
// program refuses the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <zip.h>

#include "ExcelExport.h"
#include "FuzzSupport.h"
#include "RecordValues.h"
#include "records/RecordQuery.h"
#include "records/RecordsDatabase.h"
#include "records/SqlDatabase.h"

namespace {

constexpr size_t kColumnCount = std::size(ExcelExport::kColumns);

SqlDatabase& Database() {
    static SqlDatabase* const db = [] {
        const std::string file = fuzz::Scratch().File(RecordsDatabase::kFileName);
        FUZZ_CHECK(RecordsDatabase::CreateDatabaseFile(file, ""));
        auto* connection = new SqlDatabase;
        FUZZ_CHECK(connection->Open(file, "", SqlDatabase::Mode::ReadWrite));
        return connection;
    }();
    return *db;
}

void Store(SqlDatabase& db, const std::vector<std::vector<SqlValue>>& rows) {
    std::string insert = "INSERT INTO ReadHistory (";
    for (size_t c = 0; c < kColumnCount; ++c)
        insert += (c ? ", " : "") + std::string(ExcelExport::kColumns[c]);
    insert += ") VALUES (";
    for (size_t c = 0; c < kColumnCount; ++c) insert += c ? ", ?" : "?";
    insert += ")";
    FUZZ_CHECK(db.Execute("BEGIN"));
    FUZZ_CHECK(db.Execute("DELETE FROM ReadHistory"));
    for (const auto& row : rows) FUZZ_CHECK(db.Execute(insert, row));
    FUZZ_CHECK(db.Execute("COMMIT"));
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Every XML part of the workbook parses.
void CheckWorkbook(const std::string& path) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    FUZZ_CHECK(zip != nullptr);
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    FUZZ_CHECK(entries > 0);
    size_t parts = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        FUZZ_CHECK(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) == 0);
        const std::string name = st.name;
        if (!EndsWith(name, ".xml") && !EndsWith(name, ".rels")) continue;
        std::string bytes(static_cast<size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        FUZZ_CHECK(f != nullptr);
        FUZZ_CHECK(zip_fread(f, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
        xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), name.c_str(), nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
        if (doc == nullptr) std::fprintf(stderr, "malformed workbook part %s\n", name.c_str());
        FUZZ_CHECK(doc != nullptr);
        xmlFreeDoc(doc);
        ++parts;
    }
    zip_discard(zip);
    FUZZ_CHECK(parts > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 64 * 1024) return 0;
    const unsigned chosen = data[0] | (data[1] << 8);
    std::vector<std::string> columns;
    for (size_t c = 0; c < kColumnCount; ++c)
        if (chosen & (1u << c)) columns.emplace_back(ExcelExport::kColumns[c]);
    fuzz::ValueReader reader(fuzz::Bytes(data + 2, size - 2));
    const auto rows = reader.Rows(kColumnCount, 200);

    SqlDatabase& db = Database();
    Store(db, rows);
    const std::string path = fuzz::Scratch().File("CardData.xlsx");
    std::remove(path.c_str());
    ExcelExport excel(db);
    const ExcelExport::Result result = excel.Export(kAllRecordsQuery, path, columns);
    if (columns.empty()) {
        FUZZ_CHECK(result == ExcelExport::Result::Nothing);
        return 0;
    }
    if (result != ExcelExport::Result::Done)
        std::fprintf(stderr, "export failed: %s\n", excel.Error().c_str());
    FUZZ_CHECK(result == ExcelExport::Result::Done);
    FUZZ_CHECK(excel.Rows() == static_cast<long long>(rows.size()));
    CheckWorkbook(path);
    return 0;
}
