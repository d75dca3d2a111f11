// Dranmoor's export of a records query to XML at growing row counts: the time per row must stay flat (an
// export of 200,000 rows in minutes), and so must the memory (the process's peak resident size is reported
// as the counter "peak_rss_mb").
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "RecordsFixture.h"
#include "export/RecordExporter.h"
#include "records/RecordQuery.h"
#include "records/RecordsDatabase.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "583926";

// A records file of `rows` card reads (the fixture tool's MakeRecordsFile) in a fresh folder, removed with
// the object.
struct RecordsFile {
    fs::path folder;
    std::string db;
    std::string why;
    explicit RecordsFile(int rows) {
        folder = fs::temp_directory_path() / ("export_bench_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        db = (folder / RecordsDatabase::kFileName).string();
        if (!MakeRecordsFile(db, kPassword, rows, why)) db.clear();
    }
    ~RecordsFile() { fs::remove_all(folder); }
};

void BM_ExportRecords(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    RecordsFile file(rows);
    if (file.db.empty()) {
        state.SkipWithError(file.why.c_str());
        return;
    }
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
