// Per-frame cost of a recording's video writer: scaling a BGR frame to YUV and encoding it as WMV 8, at
// the dialog's size and at a full-HD screen size (what a recording without a sound input encodes). At 10
// frames per second a frame must take well under 100 ms or the writer repeats frames.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

#include "record/AsfRecorder.h"

namespace {

void BM_EncodeVideoFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::string path = (std::filesystem::temp_directory_path() / "record_bench.asf").string();
    AsfRecorder recorder;
    if (recorder.Open(path, width, height, 10, 462500, nullptr) != S_OK) {
        state.SkipWithError("cannot open the file");
        return;
    }
    cv::Mat frame(height, width, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    int64_t index = 0;
    for (auto _ : state) {
        frame.at<cv::Vec3b>(static_cast<int>(index % height), 0) = cv::Vec3b(0, 0, 0);
        benchmark::DoNotOptimize(recorder.WriteVideo(frame, index++));
    }
    recorder.Finish();
    std::filesystem::remove(path);
}
BENCHMARK(BM_EncodeVideoFrame)->Args({640, 360})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
