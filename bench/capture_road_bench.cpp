// The whole capture road against a bare JPEG encode of the same 4160 × 3120 frame: ProcessFrame with the
// automatic crop and a colour mode (0 colour, 1 grey, 2 black-and-white), then SaveImages as JPEG. Each
// iteration times the road and a bare SaveJpegWithDpi of the uncut frame; the "ratio" counter is
// road / bare JPEG. The road's own breakdown: "process_ms" of it is ProcessFrame, the rest SaveImages
// (encode, write, flush of file and folder); "road_cpu_ms" and "bare_cpu_ms" are the processor time of
// all the program's threads meanwhile (the work, whatever the machine's load: the road's stripes run on
// all cores, the encode on one), "road_faults" the page faults of the road.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "files/ImageFiles.h"
#include "save/ImageSaver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Usage {
    double cpu;  // seconds, all threads, user and system
    long faults;
};

Usage ProcessUsage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            u.ru_minflt + u.ru_majflt};
}

fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / "orvane_capture_road_bench";
    fs::create_directories(dir);
    return dir;
}

// A document camera frame: a printed page turned by 7 degrees on a dark, grainy table.
cv::Mat DocumentFrame(int w, int h) {
    cv::Mat frame(h, w, CV_8UC3);
    cv::RNG rng(4160);
    rng.fill(frame, cv::RNG::UNIFORM, cv::Scalar(35, 40, 45), cv::Scalar(60, 65, 75));

    const cv::Size pageSize(w * 6 / 10, h * 7 / 10);
    cv::Mat page(pageSize, CV_8UC3, cv::Scalar(225, 230, 232));
    for (int y = 120, line = 0; y < pageSize.height - 100; y += 48, ++line)
        cv::putText(page, "Capture road benchmark line " + std::to_string(line) + " with text 0123456789",
                    {100, y}, cv::FONT_HERSHEY_SIMPLEX, 1.1, cv::Scalar(30, 30, 35), 2, cv::LINE_AA);

    const cv::Point2f centre(w / 2.0f, h / 2.0f);
    cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f(pageSize.width / 2.0f, pageSize.height / 2.0f), 7.0, 1.0);
    turn.at<double>(0, 2) += centre.x - pageSize.width / 2.0;
    turn.at<double>(1, 2) += centre.y - pageSize.height / 2.0;
    cv::Mat mask(pageSize, CV_8UC1, cv::Scalar(255)), warpedMask, warped;
    cv::warpAffine(page, warped, turn, frame.size());
    cv::warpAffine(mask, warpedMask, turn, frame.size());
    warped.copyTo(frame, warpedMask);
    cv::GaussianBlur(frame, frame, cv::Size(3, 3), 0.8);
    return frame;
}

void BM_CaptureRoadVsBareJpeg(benchmark::State& state) {
    const fs::path dir = BenchDir();
    const cv::Mat frame = DocumentFrame(4160, 3120);
    CSystemInfo settings;
    settings.cropMode = 1;
    settings.multiDocument = false;
    settings.colorMode = static_cast<int>(state.range(0));
    settings.removeShadow = 0;
    settings.dateMark = 0;
    settings.customMark = 0;
    settings.readBarcodes = 0;
    settings.imageFormat = 2;  // JPEG
    settings.jpegQuality = 80;
    settings.effectiveFolder = dir.string();

    // The road once before it is timed, so that the timing sees it as it runs frame after frame.
    {
        cv::Mat input = frame.clone();
        std::vector<cv::Mat> images;
        CImageSaver processor;
        processor.SetSettings(settings);
        processor.ProcessFrame(&input, &images, cv::Mat());
        std::vector<std::string> written;
        processor.SaveImages(&images, (dir / "warm").string(), &written);
    }

    double road = 0, bare = 0, process = 0, roadCpu = 0, bareCpu = 0, roadFaults = 0;
    size_t pages = 0;
    for (auto _ : state) {
        // Processing may change the frame's pixels: each iteration gets its own copy, made before the
        // road is timed (a camera hands the road a frame of its own).
        cv::Mat input = frame.clone();
        const Usage before = ProcessUsage();
        const auto start = Clock::now();
        CImageSaver processor;
        processor.SetSettings(settings);
        std::vector<cv::Mat> images;
        processor.ProcessFrame(&input, &images, cv::Mat());
        const auto processed = Clock::now();
        CImageSaver saver;
        saver.SetSettings(settings);
        std::vector<std::string> written;
        saver.SaveImages(&images, (dir / "road").string(), &written);
        const auto middle = Clock::now();
        const Usage between = ProcessUsage();
        std::string path;
        imaging::SaveJpegWithDpi((dir / "bare.jpg").string(), frame, &path, 96, 96, 80);
        const auto end = Clock::now();
        const Usage after = ProcessUsage();
        road += std::chrono::duration<double>(middle - start).count();
        process += std::chrono::duration<double>(processed - start).count();
        roadCpu += between.cpu - before.cpu;
        bareCpu += after.cpu - between.cpu;
        roadFaults += static_cast<double>(between.faults - before.faults);
        bare += std::chrono::duration<double>(end - middle).count();
        pages += written.size();
        benchmark::DoNotOptimize(written);
    }
    state.counters["road_ms"] = benchmark::Counter(road * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bare_jpeg_ms"] = benchmark::Counter(bare * 1000, benchmark::Counter::kAvgIterations);
    state.counters["process_ms"] = benchmark::Counter(process * 1000, benchmark::Counter::kAvgIterations);
    state.counters["road_cpu_ms"] = benchmark::Counter(roadCpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bare_cpu_ms"] = benchmark::Counter(bareCpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["road_faults"] = benchmark::Counter(roadFaults, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bare > 0 ? road / bare : 0;
    state.counters["pages"] =
        benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kAvgIterations);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_CaptureRoadVsBareJpeg)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
