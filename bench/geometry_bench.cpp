// Document geometry on a 4160×3120 camera frame: detection, rotated crop and edge refinement with the
// perspective warp, each beside libjpeg-turbo encoding the same frame at quality 70.
#include <benchmark/benchmark.h>

#include "geometry/DeskewCrop.h"
#include "geometry/DocumentDetection.h"
#include "imaging_bench_common.h"

namespace {

using imaging_bench::WarmUp;

// A shared static frame, built once, so no benchmark's timing includes MakeFrame.
const cv::Mat& Frame() {
    static const cv::Mat frame = imaging_bench::MakeFrame();
    return frame;
}

// Detection runs once, and its result is reused by the crop, refine and warp benchmarks. If
// detection fails, a fixed rectangle stands in. Its centre (2080, 1560) is half of 4160 × 3120,
// and its size 2400 × 2000 spans x 880 to 3280 and y 560 to 2560. That lies close to the page
// corners in PageCorners (x 720 to 3330, y 520 to 2640), so the later benchmarks always have a
// page-sized region to work on.
cv::RotatedRect Rough() {
    static const cv::RotatedRect rough = [] {
        cv::RotatedRect r;
        if (!imaging::DetectDocument(&r, 9, 3, 0.2f, 0.01f, Frame(), 8.0))
            r = {{2080, 1560}, {2400, 2000}, 0};
        return r;
    }();
    return rough;
}

// This is the reference encode, named "BM_JpegEncodeQuality70/real_time" for the ratio table
// printed by main.
void BM_JpegEncodeQuality70(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(imaging_bench::EncodeJpeg(Frame(), 70));
}
BENCHMARK(BM_JpegEncodeQuality70)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetectDocument(benchmark::State& state) {
    WarmUp([] {
        cv::RotatedRect r;
        imaging::DetectDocument(&r, 9, 3, 0.2f, 0.01f, Frame(), 8.0);
    });
    for (auto _ : state) {
        cv::RotatedRect r;
        benchmark::DoNotOptimize(imaging::DetectDocument(&r, 9, 3, 0.2f, 0.01f, Frame(), 8.0));
    }
}
BENCHMARK(BM_DetectDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new vector in each iteration means every call starts from an empty list rather than one filled
// by earlier calls.
void BM_DetectAllDocuments(benchmark::State& state) {
    WarmUp([] {
        std::vector<cv::RotatedRect> all;
        imaging::DetectAllDocuments(&all, 9, 3, 0.2f, 0.01f, Frame(), 8.0);
    });
    for (auto _ : state) {
        std::vector<cv::RotatedRect> all;
        benchmark::DoNotOptimize(imaging::DetectAllDocuments(&all, 9, 3, 0.2f, 0.01f, Frame(), 8.0));
    }
}
BENCHMARK(BM_DetectAllDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CropRotatedRect(benchmark::State& state) {
    // The rectangle is copied out of the static once, before the warm-up and the timed loop.
    const cv::RotatedRect r = Rough();
    WarmUp([&] { imaging::CropRotatedRect(nullptr, Frame(), r); });
    for (auto _ : state) {
        cv::Mat out;
        imaging::CropRotatedRect(&out, Frame(), r);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_CropRotatedRect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only the size output is requested here (first argument nullptr). The parameters match
// BM_RefineAndWarp's, so the gap between the two times is what StraightenDocument adds on top of
// refinement.
void BM_RefineDocumentEdges(benchmark::State& state) {
    const cv::RotatedRect r = Rough();
    WarmUp([&] { imaging::RefineDocumentEdges(nullptr, Frame(), r, nullptr, 8.0, 9, 0, 0.2f, 3); });
    for (auto _ : state) {
        cv::Size size;
        benchmark::DoNotOptimize(
            imaging::RefineDocumentEdges(nullptr, Frame(), r, &size, 8.0, 9, 0, 0.2f, 3));
    }
}
BENCHMARK(BM_RefineDocumentEdges)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefineAndWarp(benchmark::State& state) {
    const cv::RotatedRect r = Rough();
    WarmUp([&] { imaging::StraightenDocument(nullptr, Frame(), r, 8.0, 9, 0, 0.2f, 3); });
    for (auto _ : state) {
        cv::Mat page;
        imaging::StraightenDocument(&page, Frame(), r, 8.0, 9, 0, 0.2f, 3);
        benchmark::DoNotOptimize(page.data);
    }
}
BENCHMARK(BM_RefineAndWarp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Rough() builds Frame() and runs detection, so the first timed benchmark pays for neither.
    Rough();  // build the frame and find its page before any timing
    return imaging_bench::RunWithRatios(argc, argv, "BM_JpegEncodeQuality70/real_time");
}
