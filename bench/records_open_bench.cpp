// Tessivo's start-up on its records file at growing row counts (RecordsDatabase::Open, the step that
// brings a file up to date before the window shows): the first start after the file was made (the
// valid-to column is widened then) and a later one. The time must not grow with the rows, nor the file:
// the counters "file_mb_before" and "file_mb_after" give its size around the first start, "peak_rss_mb" the
// process's peak resident size. The file is made by the fixture tool's MakeRecordsFile (not timed).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "RecordsFixture.h"
#include "records/RecordsDatabase.h"

namespace fs = std::filesystem;

namespace {

double Megabytes(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0.0 : static_cast<double>(size) / (1 << 20);
}

void OpenRecords(benchmark::State& state, bool firstStart) {
    const long long rows = state.range(0);
    const fs::path folder = fs::temp_directory_path() / ("records_open_bench_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string db = (folder / RecordsDatabase::kFileName).string();
    std::string why;
    if (!MakeRecordsFile(db, RecordsDatabase::kDefaultPassword, rows, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    if (!firstStart) RecordsDatabase().Open(db, RecordsDatabase::kDefaultPassword);
    const double before = Megabytes(db);
    for (auto _ : state) {
        RecordsDatabase records;
        if (!records.Open(db, RecordsDatabase::kDefaultPassword) || !records.IsWritable()) {
            state.SkipWithError("the records file did not open");
            break;
        }
    }
    state.counters["file_mb_before"] = before;
    state.counters["file_mb_after"] = Megabytes(db);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    fs::remove_all(folder);
}

void BM_FirstStart(benchmark::State& state) {
    OpenRecords(state, true);
}
void BM_LaterStart(benchmark::State& state) {
    OpenRecords(state, false);
}
BENCHMARK(BM_FirstStart)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LaterStart)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
