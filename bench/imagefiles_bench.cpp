// Image-file speed against the libjpeg-turbo command-line tools on the same pixels: SaveJpegWithDpi of a
// 4160 × 3120 frame against "cjpeg -quality 70", DecodeJpegFromMemory of a 1920 × 1080 camera frame
// against "djpeg". Each iteration times both; the "ratio" counter is ours / tool (below 1: we are faster).
// The tools' times include starting their process and reading their input file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "files/ImageFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The folder has a fixed name under the temp directory. Each benchmark calls this again at its
// start because both remove the folder when they finish.
fs::path BenchDir() {
    fs::path dir = fs::temp_directory_path() / "orvane_imagefiles_bench";
    fs::create_directories(dir);
    return dir;
}

// A page-like camera frame: lit paper with a gradient, text-like strokes and sensor noise.
cv::Mat CameraFrame(int w, int h) {
    // A gradient of grey levels: v runs from 150 up to 150 + 79 + 19 = 248 at the far corner of a
    // 4160 × 3120 frame (integer division). The channels v − 10 and v + 5 therefore stay between
    // 140 and 253, and the uchar casts never wrap.
    cv::Mat frame(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        auto* row = frame.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x) {
            const int v = 150 + 80 * x / w + 20 * y / h;
            row[x] = cv::Vec3b(static_cast<uchar>(v - 10), static_cast<uchar>(v), static_cast<uchar>(v + 5));
        }
    }
    cv::RNG rng(1234);
    // One stroke per 4000 pixels: 3244 strokes on 4160 × 3120 and 518 on 1920 × 1080. The fixed
    // seed 1234 makes every run draw the same frame.
    for (int i = 0; i < w * h / 4000; ++i) {
        cv::Point p(rng.uniform(0, w), rng.uniform(0, h));
        cv::line(frame, p, p + cv::Point(rng.uniform(5, 40), rng.uniform(-3, 3)), cv::Scalar(30, 30, 40), 2);
    }
    cv::Mat noise(h, w, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    frame += noise;
    return frame;
}

// Measures wall time of the whole shell command, including the tool's process start. Any nonzero
// exit status returns −1, which both callers treat as failure.
double RunTool(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SaveJpegWithDpiVsCjpeg(benchmark::State& state) {
    const fs::path dir = BenchDir();
    const cv::Mat frame = CameraFrame(4160, 3120);
    cv::Mat rgb;
    // A P6 PPM stores pixels as R, G, B, while OpenCV holds B, G, R. The copy written for cjpeg is
    // converted, and SaveJpegWithDpi gets the BGR frame itself.
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    const std::string ppm = (dir / "frame.ppm").string();
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << rgb.cols << " " << rgb.rows << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data), static_cast<std::streamsize>(rgb.total() * 3));
    }
    const std::string ours = (dir / "ours.jpg").string();
    // Paths are single-quoted so the shell passes them as one argument each.
    const std::string tool =
        "cjpeg -quality 70 -outfile '" + (dir / "cjpeg.jpg").string() + "' '" + ppm + "'";
    double oursTotal = 0, toolTotal = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = imaging::SaveJpegWithDpi(ours, frame, nullptr, 300, 300, 70);
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        const double c = RunTool(tool);
        if (!ok || c < 0) {
            state.SkipWithError("save or cjpeg failed");
            break;
        }
        oursTotal += t;
        toolTotal += c;
        // Only our save's time is reported as the iteration time (manual time). The tool's time
        // goes into the cjpeg_ms counter and the ratio instead.
        state.SetIterationTime(t);
    }
    // Skipped when the first iteration already failed, which keeps both divisions off zero.
    if (toolTotal > 0) {
        state.counters["cjpeg_ms"] = 1000 * toolTotal / static_cast<double>(state.iterations());
        state.counters["ratio"] = oursTotal / toolTotal;
    }
    fs::remove_all(dir);
}
// A fixed, small iteration count, because each iteration also starts an external process.
BENCHMARK(BM_SaveJpegWithDpiVsCjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeJpegFromMemoryVsDjpeg(benchmark::State& state) {
    const fs::path dir = BenchDir();
    std::vector<unsigned char> jpeg;
    // Encoded once, outside the loop. Our decoder reads this buffer from memory, while djpeg must
    // read the same bytes back from the file written below.
    cv::imencode(".jpg", CameraFrame(1920, 1080), jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    const std::string file = (dir / "camera.jpg").string();
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    }
    // Output goes to /dev/null, so djpeg's time has no file of decoded pixels to write.
    const std::string tool = "djpeg -outfile /dev/null '" + file + "'";
    double oursTotal = 0, toolTotal = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        cv::Mat decoded = imaging::DecodeJpegFromMemory(jpeg.data(), jpeg.size());
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(decoded.data);
        const double d = RunTool(tool);
        if (decoded.empty() || d < 0) {
            state.SkipWithError("decode or djpeg failed");
            break;
        }
        oursTotal += t;
        toolTotal += d;
        state.SetIterationTime(t);
    }
    if (toolTotal > 0) {
        state.counters["djpeg_ms"] = 1000 * toolTotal / static_cast<double>(state.iterations());
        state.counters["ratio"] = oursTotal / toolTotal;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_DecodeJpegFromMemoryVsDjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
