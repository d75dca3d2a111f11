// Dranmoor's export of a records query to XML at growing row counts: the time per row must stay flat (an
// export of 200,000 rows in minutes), and so must the memory (the process's peak resident size is reported
// as the counter "peak_rss_mb").
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "export/RecordExporter.h"
#include "records/RecordQuery.h"
#include "records/RecordsDatabase.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "583926";

// A records file of `rows` card reads in a fresh folder, removed with the object.
struct RecordsFile {
    fs::path folder;
    std::string db;
    explicit RecordsFile(int rows) {
        folder = fs::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        db = (folder / RecordsDatabase::kFileName).string();
        RecordsDatabase records;
        if (!records.Open(db, kPassword)) return;
        SqlDatabase& c = records.Connection();
        c.Execute("BEGIN");
        const std::string photo(1024, '\x5a');
        for (int i = 1; i <= rows; ++i)
            c.Execute("INSERT INTO ReadHistory (读卡时间, 身份证号码, 姓名, 性别, 民族, 出生日期, 家庭住址, "
                      "签发机关, 开始有效期, 截止有效期, 照片信息) VALUES (?, ?, ?, '男', '汉', '1990-01-02', "
                      "'北京市东城区某某路100号', '北京市公安局东城分局', '2020-01-01', '2040-01-01', ?)",
                      {SqlValue::Text("2024-01-01 08:00:00"),
                       SqlValue::Text("11010119900102" + std::to_string(1000 + i % 9000)),
                       SqlValue::Text("姓名" + std::to_string(i)), SqlValue::Blob(photo)});
        c.Execute("COMMIT");
    }
    ~RecordsFile() { fs::remove_all(folder); }
};

void BM_ExportRecords(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    RecordsFile file(rows);
    InOutJob job{kAllRecordsQuery, (file.folder / "out.xml").string(), file.db, kPassword};
    for (auto _ : state) {
        RecordExporter exporter;
        if (!exporter.Init(job) || exporter.ExportPages(nullptr) != RecordExporter::Result::Done ||
            exporter.RowsWritten() != rows) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ExportRecords)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
