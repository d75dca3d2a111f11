// Document enhancement on a 4160×3120 page: whitening (grey and colour) and black-and-white
// binarisation, each beside libjpeg-turbo encoding the same page at quality 70.
#include <benchmark/benchmark.h>

#include "enhance/DocumentBinarize.h"
#include "enhance/ImageProcess.h"
#include "ImagingCommon.h"
#include "imaging_bench_common.h"

namespace {

using imaging_bench::WarmUp;

// A function-local static, so the frame is generated once, on first use, and every benchmark reads
// the same pixels without any timing paying for generating them.
const cv::Mat& Page() {
    static const cv::Mat page = imaging_bench::MakeFrame();
    return page;
}

// Calling this also builds Page() first. clone() gives the stored grey page a buffer of its own,
// apart from any data ToGrey's result might share.
const cv::Mat& GreyPage() {
    static const cv::Mat grey = imaging::ToGrey(Page()).clone();
    return grey;
}

// This is the reference that main divides every other time by. With UseRealTime, Google Benchmark
// names the run "BM_JpegEncodeQuality70/real_time", which is the string main passes.
void BM_JpegEncodeQuality70(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(imaging_bench::EncodeJpeg(Page(), 70));
}
BENCHMARK(BM_JpegEncodeQuality70)->Unit(benchmark::kMillisecond)->UseRealTime();

// The one-channel encode sits beside BM_WhitenGrey, which works on the same grey page.
void BM_JpegEncodeGreyQuality70(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(imaging_bench::EncodeJpeg(GreyPage(), 70));
}
BENCHMARK(BM_JpegEncodeGreyQuality70)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WhitenColour(benchmark::State& state) {
    // The processor is built outside the timed loop and kept across iterations, so its
    // construction is never timed.
    imaging::CImageProcess proc;
    WarmUp([&] {
        cv::Mat out;
        proc.WhitenDocument(&out, Page(), 50);
    });
    for (auto _ : state) {
        cv::Mat out;
        benchmark::DoNotOptimize(proc.WhitenDocument(&out, Page(), 50));
    }
}
BENCHMARK(BM_WhitenColour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WhitenGrey(benchmark::State& state) {
    imaging::CImageProcess proc;
    WarmUp([&] {
        cv::Mat out;
        proc.WhitenDocument(&out, GreyPage(), 50);
    });
    for (auto _ : state) {
        cv::Mat out;
        benchmark::DoNotOptimize(proc.WhitenDocument(&out, GreyPage(), 50));
    }
}
BENCHMARK(BM_WhitenGrey)->Unit(benchmark::kMillisecond)->UseRealTime();

// BinarizeDocument's return value is not kept, so bw.data is what DoNotOptimize holds on to as the
// used result.
void BM_BinarizeDocument(benchmark::State& state) {
    WarmUp([] { imaging::BinarizeDocument(nullptr, Page(), 21, 301, 0.4); });
    for (auto _ : state) {
        cv::Mat bw;
        imaging::BinarizeDocument(&bw, Page(), 21, 301, 0.4);
        benchmark::DoNotOptimize(bw.data);
    }
}
BENCHMARK(BM_BinarizeDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page is binarised again in every iteration, so each RemoveSpecks call starts from a freshly
// binarised page. Subtracting BM_BinarizeDocument's time leaves the share taken by speck removal.
void BM_BinarizeAndRemoveSpecks(benchmark::State& state) {
    WarmUp([] {
        cv::Mat bw;
        imaging::BinarizeDocument(&bw, Page(), 21, 301, 0.4);
        imaging::RemoveSpecks(bw, 5);
    });
    for (auto _ : state) {
        cv::Mat bw;
        imaging::BinarizeDocument(&bw, Page(), 21, 301, 0.4);
        benchmark::DoNotOptimize(imaging::RemoveSpecks(bw, 5));
    }
}
BENCHMARK(BM_BinarizeAndRemoveSpecks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Building the grey page also builds the colour one, so neither static is first built inside a
    // timed run.
    GreyPage();  // build the test page before any timing
    return imaging_bench::RunWithRatios(argc, argv, "BM_JpegEncodeQuality70/real_time");
}
