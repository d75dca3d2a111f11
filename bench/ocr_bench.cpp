// Speed of the character engine's per-glyph steps and of the page recogniser's stroke enhancement.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "page/CDocOCR.h"
#include "classify/OcrFactories.h"

namespace {

ocr::OcrMatrix* GlyphMatrix(int size) {
    cv::Mat g = cv::Mat::zeros(size, size, CV_8U);
    cv::rectangle(g, {size / 8, size / 8}, {size * 7 / 8, size * 7 / 8}, 255, std::max(1, size / 12));
    cv::line(g, {size / 8, size / 2}, {size * 7 / 8, size / 2}, 200, std::max(1, size / 12));
    ocr::OcrMatrix* m = ocr::CreateOcrMatrix(1, size, size);
    std::memcpy(m->data, g.data, static_cast<size_t>(size) * size);
    return m;
}

void BM_NormalizeAndExtract(benchmark::State& state, const char* normalizerTag, const char* featureTag) {
    std::unique_ptr<ocr::CImageNormalizer> n(ocr::CreateImageNormalizer(normalizerTag));
    std::unique_ptr<ocr::CFeatureExtractor> e(ocr::CreateFeatureExtractor(featureTag));
    ocr::OcrMatrix* glyph = GlyphMatrix(48);
    for (auto _ : state) {
        ocr::OcrMatrix* normalized = n->Normalize(glyph);
        ocr::OcrMatrix* feature = e->Extract(normalized, 0);
        benchmark::DoNotOptimize(feature);
        ocr::FreeOcrMatrix(&feature);
        ocr::FreeOcrMatrix(&normalized);
    }
    ocr::FreeOcrMatrix(&glyph);
}
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, LN_GRA, "LN", "GRA");
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, BI_GRA, "BI", "GRA");
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, LN_GAB, "LN", "GAB");
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, LN_CCF, "LN", "CCF");

void BM_EnhanceStrokes(benchmark::State& state) {
    cv::Mat page(1200, 1600, CV_8U, cv::Scalar(230));
    for (int y = 40; y < 1160; y += 60)
        cv::putText(page, "stroke text line", {40, y}, cv::FONT_HERSHEY_SIMPLEX, 1.5, 20, 2);
    for (auto _ : state) benchmark::DoNotOptimize(ocr::CDocOCR::EnhanceStrokes(page));
}
BENCHMARK(BM_EnhanceStrokes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
