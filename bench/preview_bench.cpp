// The preview's decode and process passes on one MJPG frame (1920x1080 and 3840x2160), beside djpeg
// decoding the same frame, reported as a ratio. The preview's single decode thread bounds the frame rate,
// so this is a measurement, not a gate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "preview/ShowVideoThread.h"

namespace {

std::vector<unsigned char> MakeFrame(int w, int h) {
    cv::Mat picture(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y), 128);
    cv::Mat noise(h, w, CV_8UC3);
    cv::randu(noise, 0, 24);
    picture += noise;
    cv::rectangle(picture, cv::Rect(w / 5, h / 5, w * 3 / 5, h * 3 / 5), cv::Scalar(240, 240, 240),
                  cv::FILLED);
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    return jpeg;
}

// Mean wall time of djpeg decoding the frame to /dev/null, in milliseconds; 0 when djpeg is missing.
double DjpegMilliseconds(const std::vector<unsigned char>& jpeg, int w) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("preview_bench_" + std::to_string(w) + ".jpg");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    const std::string command = "djpeg -bmp -outfile /dev/null '" + file.string() + "' 2>/dev/null";
    constexpr int kRuns = 10;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i)
        if (std::system(command.c_str()) != 0) return 0.0;
    const auto stop = std::chrono::steady_clock::now();
    std::filesystem::remove(file);
    return std::chrono::duration<double, std::milli>(stop - start).count() / kRuns;
}

void BM_PreviewDecodeProcessMjpg(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::vector<unsigned char> jpeg = MakeFrame(w, h);
    CShowVideoThread preview;  // not created: the passes run on this thread
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        WriteFrameSlot(jpeg.size(), preview.RawSlot(0), MEDIASUBTYPE_MJPG, jpeg.data(), w, h);
        preview.Engine().DecodePass();
        preview.Engine().ProcessPass();
    }
    const auto stop = std::chrono::steady_clock::now();
    const double perFrame = std::chrono::duration<double, std::milli>(stop - start).count() /
                            static_cast<double>(state.iterations());
    const double djpeg = DjpegMilliseconds(jpeg, w);
    state.counters["preview_ms"] = perFrame;
    state.counters["djpeg_ms"] = djpeg;
    if (djpeg > 0) state.counters["ratio_to_djpeg"] = perFrame / djpeg;
    if (preview.GetFrame().size() != cv::Size(w, h)) state.SkipWithError("the frame did not come through");
}

}  // namespace

BENCHMARK(BM_PreviewDecodeProcessMjpg)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
