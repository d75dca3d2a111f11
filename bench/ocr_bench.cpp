// Speed of the character engine's per-glyph steps, of a whole glyph's classification and of the page
// recogniser's stroke enhancement.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "page/CDocOCR.h"
#include "classify/COCREngine.h"
#include "classify/OcrFactories.h"

namespace {

// The caller owns the returned matrix and frees it with FreeOcrMatrix. For size 48 the square runs
// from 6 to 42 with a stroke width of 4. The memcpy copies size × size bytes, one per pixel, from
// the continuous Mat that zeros creates.
ocr::OcrMatrix* GlyphMatrix(int size) {
    cv::Mat g = cv::Mat::zeros(size, size, CV_8U);
    cv::rectangle(g, {size / 8, size / 8}, {size * 7 / 8, size * 7 / 8}, 255, std::max(1, size / 12));
    cv::line(g, {size / 8, size / 2}, {size * 7 / 8, size / 2}, 200, std::max(1, size / 12));
    ocr::OcrMatrix* m = ocr::CreateOcrMatrix(1, size, size);
    std::memcpy(m->data, g.data, static_cast<size_t>(size) * size);
    return m;
}

// The normaliser and extractor are built once per benchmark. Both matrices produced in an
// iteration are freed within it, so memory use stays flat across iterations.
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
// Each capture runs one normaliser and feature tag pair, and the first argument becomes the suffix
// of the benchmark's name.
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, LN_GRA, "LN", "GRA");
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, BI_GRA, "BI", "GRA");
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, LN_GAB, "LN", "GAB");
BENCHMARK_CAPTURE(BM_NormalizeAndExtract, LN_CCF, "LN", "CCF");

// Whole-glyph classification with the shipped template (beside this program): normalisation, feature,
// transform, coarse and fine stages, for count answers. Sixteen different glyphs in turn, so no answer
// comes from the classifier's memory of the glyph asked about last.
void BM_ClassifyGlyph(benchmark::State& state) {
    std::error_code ec;
    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "OCR_RLDA_LN_Gra.tpl").string();
    ocr::COCREngine engine;
    if (!engine.Load(path.c_str())) {
        state.SkipWithError("no OCR_RLDA_LN_Gra.tpl beside the program");
        return;
    }
    std::vector<cv::Mat> glyphs;
    // The glyphs differ by shape: the left edge moves 3 to 6 (i % 4), the bottom moves 36 to 33 (i
    // / 4), the bar sits at y 8 to 38, and glyphs 0, 3, 6, 9, 12 and 15 also get a vertical
    // stroke.
    for (int i = 0; i < 16; ++i) {
        cv::Mat g = cv::Mat::zeros(40, 36, CV_8U);
        cv::rectangle(g, {3 + i % 4, 3}, {32, 36 - i / 4}, 255, 3);
        cv::line(g, {3, 8 + 2 * i}, {32, 8 + 2 * i}, 255, 3);
        if (i % 3 == 0) cv::line(g, {18, 3}, {18, 36}, 255, 3);
        glyphs.push_back(g);
    }
    const int count = static_cast<int>(state.range(0));
    // The buffers are sized from count: for Arg(100), labels holds 201 chars and distances holds
    // 100 values.
    std::vector<char> labels(2 * static_cast<size_t>(count) + 1);
    std::vector<double> distances(static_cast<size_t>(count));
    size_t next = 0;
    for (auto _ : state) {
        // Cycles through the 16 glyphs in order, wrapping with the modulo.
        const cv::Mat& g = glyphs[next++ % glyphs.size()];
        benchmark::DoNotOptimize(
            engine.Recognize(g.data, g.cols, g.rows, labels.data(), count, distances.data()));
    }
}
BENCHMARK(BM_ClassifyGlyph)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_EnhanceStrokes(benchmark::State& state) {
    // Nineteen text lines, at y = 40, 100, … 1120. The page is built once, outside the timed loop.
    cv::Mat page(1200, 1600, CV_8U, cv::Scalar(230));
    for (int y = 40; y < 1160; y += 60)
        cv::putText(page, "stroke text line", {40, y}, cv::FONT_HERSHEY_SIMPLEX, 1.5, 20, 2);
    for (auto _ : state) benchmark::DoNotOptimize(ocr::CDocOCR::EnhanceStrokes(page));
}
BENCHMARK(BM_EnhanceStrokes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
