#include <bit>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "features/CCrossLineFeatureExtractor.h"
#include "features/CHVHistogramsFeatureExtractorImp.h"
#include "features/CPeripheralFeatureExtractorImp.h"
#include "features/CStrokePosFeatureExtractorImp.h"
#include "classify/OcrFactories.h"
#include "OcrTestSupport.h"

using namespace ocr;
using ocrtest::MakeImage;
using ocrtest::MatrixPtr;

namespace {

MatrixPtr Extract(const char* tag, const cv::Mat& image) {
    std::unique_ptr<CFeatureExtractor> e(CreateFeatureExtractor(tag));
    if (!e) return nullptr;
    MatrixPtr m = MakeImage(image);
    return MatrixPtr(e->Extract(m.get(), 0));
}

// A glyph-like 64 x 64 test image with strokes in several directions and grey edges.
cv::Mat TestGlyph() {
    cv::Mat g = cv::Mat::zeros(64, 64, CV_8U);
    cv::line(g, {8, 12}, {55, 12}, 255, 4);
    cv::line(g, {30, 5}, {22, 58}, 200, 5);
    cv::ellipse(g, {40, 40}, {14, 9}, 30, 0, 270, 180, 3);
    cv::GaussianBlur(g, g, {3, 3}, 0.8);
    return g;
}

float At(const MatrixPtr& m, int i) {
    return static_cast<const float*>(m->data)[i];
}

}  // namespace

TEST(GradientFeature, BlankImageGivesZerosAndSmallImagesAreRejected) {
    MatrixPtr f = Extract("GRA", cv::Mat::zeros(64, 64, CV_8U));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, 4);
    EXPECT_EQ(f->rows, 1);
    EXPECT_EQ(f->cols, 512);
    for (int i = 0; i < 512; ++i) EXPECT_EQ(At(f, i), 0.0f);
    for (const char* tag : {"GRA", "GAB", "GBF", "CrossLine", "PPF", "CCF"}) {
        EXPECT_FALSE(Extract(tag, cv::Mat(7, 64, CV_8U, cv::Scalar(9)))) << tag;
        EXPECT_FALSE(Extract(tag, cv::Mat(64, 7, CV_8U, cv::Scalar(9)))) << tag;
    }
    EXPECT_TRUE(Extract("GRA", cv::Mat(8, 8, CV_8U, cv::Scalar(9))));
}

TEST(GradientFeature, InkInTheLastCornerVotesInTheZonesBesideItAtEverySize) {
    // Sizes that are not a multiple of the eight zones put the last rows and columns past the middle of
    // the last zone; their votes went to a zone beyond it (the next zone row, or past the end).
    for (const int size : {9, 15, 23, 64, 71}) {
        cv::Mat image = cv::Mat::zeros(size, size, CV_8U);
        image(cv::Rect(size - 3, size - 3, 3, 3)).setTo(200);
        MatrixPtr f = Extract("GRA", image);
        ASSERT_TRUE(f) << size;
        ASSERT_EQ(f->cols, 512);
        double corner = 0;
        for (int zone = 0; zone < 64; ++zone)
            for (int d = 0; d < 8; ++d) {
                const float v = At(f, zone * 8 + d);
                ASSERT_TRUE(std::isfinite(v)) << size;
                const int zr = zone / 8, zc = zone % 8;
                if (zr >= 4 && zc >= 4)  // the ink and the gradient's rim lie in the last four zones
                    corner += v;
                else
                    EXPECT_EQ(v, 0.0f) << size << " zone " << zr << "," << zc;
            }
        EXPECT_GT(corner, 0.0) << size;
    }
}

TEST(GradientFeature, QuarterTurnPermutesZonesAndShiftsDirectionsByTwo) {
    const cv::Mat glyph = TestGlyph();
    cv::Mat turned;
    cv::rotate(glyph, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    MatrixPtr a = Extract("GRA", glyph), b = Extract("GRA", turned);
    ASSERT_TRUE(a && b);
    double largest = 0;
    for (int i = 0; i < 512; ++i) largest = std::max<double>(largest, At(a, i));
    ASSERT_GT(largest, 100);
    // Pixel (row r, col c) moves to (63 - c, r): zone (i, j) to (7 - j, i); the gradient angle, measured
    // with rows growing downwards, drops by a quarter turn: direction d to d - 2.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int d = 0; d < 8; ++d) {
                const float expected = At(a, (i * 8 + j) * 8 + d);
                const float actual = At(b, ((7 - j) * 8 + i) * 8 + (d + 6) % 8);
                ASSERT_NEAR(actual, expected, 1e-3 * largest) << i << "," << j << "," << d;
            }
}

// The gradient feature computed pixel by pixel: the direction from atan2 (angles on a multiple of π/4 start
// their octant), the shares on the two axes as sin((L + 1) s) gx − cos((L + 1) s) gy and
// cos(L s) gy − sin(L s) gx over sin s, each row's votes summed per zone column in column order before they
// are added to the zone rows, the bins scaled to an ink mean of 200 at the end.
std::vector<float> PlainGradientFeature(const cv::Mat& image) {
    const int R = image.rows, C = image.cols, D = 8, Z = 8;
    const double s = 2.0 * std::numbers::pi / D;
    const auto at = [&](int r, int c) {
        return r < 0 || c < 0 || r >= R || c >= C ? 0 : image.at<uint8_t>(r, c);
    };
    const auto weights = [](double pos, int* k, double* w) {
        k[0] = std::clamp(static_cast<int>(std::trunc(pos - 0.5)), 0, Z - 1);
        k[1] = std::min(Z - 1, static_cast<int>(std::trunc(pos + 0.5)));
        w[0] = k[0] == k[1] ? 1.0 : k[1] + 0.5 - pos;
        w[1] = k[0] == k[1] ? 0.0 : pos - (k[0] + 0.5);
    };
    double sum = 0, count = 0;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            sum += at(r, c);
            count += at(r, c) != 0;
        }
    std::vector<double> zones(Z * Z * D, 0.0);
    for (int r = 0; r < R; ++r) {
        std::vector<double> row(Z * D, 0.0);
        for (int c = 0; c < C; ++c) {
            const int gx = (at(r - 1, c + 1) + 2 * at(r, c + 1) + at(r + 1, c + 1)) -
                           (at(r - 1, c - 1) + 2 * at(r, c - 1) + at(r + 1, c - 1));
            const int gy = (at(r + 1, c - 1) + 2 * at(r + 1, c) + at(r + 1, c + 1)) -
                           (at(r - 1, c - 1) + 2 * at(r - 1, c) + at(r - 1, c + 1));
            if (gx == 0 && gy == 0) continue;
            double a = std::atan2(static_cast<double>(gy), static_cast<double>(gx));
            if (a < 0) a += 2 * std::numbers::pi;
            const bool onAxis = gx == 0 || gy == 0 || std::abs(gx) == std::abs(gy);
            const int L = (onAxis ? static_cast<int>(std::lround(a / s)) : static_cast<int>(a / s)) % D;
            const double lower =
                std::sin(s * (L + 1)) / std::sin(s) * gx - std::cos(s * (L + 1)) / std::sin(s) * gy;
            const double upper = std::cos(s * L) / std::sin(s) * gy - std::sin(s * L) / std::sin(s) * gx;
            int k[2];
            double w[2];
            weights((c + 0.5) / (C / Z), k, w);
            for (int i = 0; i < 2; ++i) {
                if (w[i] == 0.0) continue;
                row[k[i] * D + L] += w[i] * lower;
                row[k[i] * D + (L + 1) % D] += w[i] * upper;
            }
        }
        int k[2];
        double w[2];
        weights((r + 0.5) / (R / Z), k, w);
        for (int i = 0; i < 2; ++i)
            if (w[i] != 0.0)
                for (int j = 0; j < Z * D; ++j) zones[k[i] * Z * D + j] += w[i] * row[j];
    }
    std::vector<float> bins(zones.size(), 0.0f);
    if (count == 0) return bins;
    const double scale = 200.0 / (sum / count);
    for (size_t j = 0; j < zones.size(); ++j) bins[j] = static_cast<float>(scale * zones[j]);
    return bins;
}

TEST(GradientFeature, EqualsThePixelByPixelComputationToTheBit) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 3);
    std::vector<cv::Mat> images = {TestGlyph(), cv::Mat(8, 8, CV_8U, cv::Scalar(255))};
    for (const cv::Size size : {cv::Size(64, 64), cv::Size(24, 48), cv::Size(72, 40), cv::Size(16, 16)}) {
        cv::Mat g(size, CV_8U);
        for (int i = 0; i < g.rows * g.cols; ++i)
            g.at<uint8_t>(i) = coin(rng) ? 0 : static_cast<uint8_t>(byte(rng));
        images.push_back(g);
        cv::Mat strokes = cv::Mat::zeros(size, CV_8U);
        for (int n = 0; n < 5; ++n)
            cv::line(strokes, {byte(rng) % size.width, byte(rng) % size.height},
                     {byte(rng) % size.width, byte(rng) % size.height}, byte(rng) | 1, 1 + coin(rng));
        images.push_back(strokes);
    }
    std::unique_ptr<CFeatureExtractor> e(CreateFeatureExtractor("GRA"));
    for (size_t n = 0; n < images.size(); ++n) {
        for (int twice = 0; twice < 2; ++twice) {  // the extractor's working memory is reused
            MatrixPtr m = MakeImage(images[n]);
            MatrixPtr f(e->Extract(m.get(), 0));
            ASSERT_TRUE(f) << n;
            const std::vector<float> expected = PlainGradientFeature(images[n]);
            ASSERT_EQ(f->cols, static_cast<int>(expected.size()));
            for (size_t j = 0; j < expected.size(); ++j)
                ASSERT_EQ(std::bit_cast<uint32_t>(At(f, static_cast<int>(j))),
                          std::bit_cast<uint32_t>(expected[j]))
                    << "image " << n << " bin " << j << ": " << At(f, static_cast<int>(j)) << " vs "
                    << expected[j];
        }
    }
}

TEST(GaborFeatures, WavelengthParametersAndSizes) {
    const cv::Mat glyph = TestGlyph();
    const struct {
        const char* tag;
        int cols;  // 0: rejected
    } cases[] = {
        {"GAB", 768},        {"GAB:4:4:8", 512}, {"GAB:6:2:6", 256}, {"GAB:4:0:8", 0},
        {"GAB:4:-2:8", 0},   {"GAB:0:2:8", 0},   {"GAB:4", 0},       {"GBF", 1536},
        {"GBF:4:4:8", 1536}, {"GBF:2:2:8", 0},   {"GBF:4:0:4", 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.tag);
        MatrixPtr f = Extract(c.tag, glyph);
        if (c.cols == 0) {
            EXPECT_FALSE(f);
            continue;
        }
        ASSERT_TRUE(f);
        EXPECT_EQ(f->type, 4);
        EXPECT_EQ(f->rows, 1);
        EXPECT_EQ(f->cols, c.cols);
    }
    // Two GBF wavelengths fill 4 x 2 x 2 blocks of 64; the last 512 values stay 0.
    MatrixPtr two = Extract("GBF:4:4:8", glyph);
    double used = 0, tail = 0;
    for (int i = 0; i < 1024; ++i) used += std::abs(At(two, i));
    for (int i = 1024; i < 1536; ++i) tail += std::abs(At(two, i));
    EXPECT_GT(used, 0);
    EXPECT_EQ(tail, 0);
}

TEST(HistogramSpectrum, FftEqualsNaiveDft) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-10, 10);
    for (int n : {1, 2, 8, 64}) {
        std::vector<CComplex<float>> a(n);
        std::vector<std::complex<double>> x(n);
        for (int i = 0; i < n; ++i) {
            a[i] = CComplex<float>(dist(rng), dist(rng));
            x[i] = {a[i].Re(), a[i].Im()};
        }
        ASSERT_TRUE(Fft(a.data(), n));
        for (int k = 0; k < n; ++k) {
            std::complex<double> sum;
            for (int j = 0; j < n; ++j) sum += x[j] * std::polar(1.0, -2 * std::numbers::pi * j * k / n);
            EXPECT_NEAR(a[k].Re(), sum.real(), 1e-3) << n << ":" << k;
            EXPECT_NEAR(a[k].Im(), sum.imag(), 1e-3) << n << ":" << k;
        }
    }
    CComplex<float> three[3];
    EXPECT_FALSE(Fft(three, 3));
    EXPECT_FALSE(Fft(three, 0));
}

TEST(HistogramSpectrum, SpectraOfAGlyph) {
    const cv::Mat glyph = TestGlyph();
    const double total = cv::sum(glyph)[0];
    MatrixPtr f = Extract("HVH", glyph);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->rows, 2);
    EXPECT_EQ(f->cols, 128);
    EXPECT_NEAR(At(f, 0), total, total * 1e-6);   // column spectrum, element 0
    EXPECT_NEAR(At(f, 64), total, total * 1e-6);  // row spectrum, element 0
    EXPECT_NEAR(At(f, 128), 0, 1e-3);
    MatrixPtr mag = Extract("HVH1", glyph);
    ASSERT_TRUE(mag);
    EXPECT_EQ(mag->rows, 1);
    EXPECT_EQ(mag->cols, 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(At(mag, i), std::hypot(At(f, i), At(f, 128 + i)), 1e-2 + 1e-6 * total);
    MatrixPtr odd = Extract("HVH0", cv::Mat(20, 40, CV_8U, cv::Scalar(1)));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->cols, 64 + 32);
}

TEST(CrossLineFeature, StraightScansKeepTheirLineEndRule) {
    // One pixel per zone in an 8 x 8 image, so the horizontal block is the mark plane itself.
    const struct {
        std::vector<int> ink;
        std::vector<int> marked;
    } rows[] = {
        {{0, 1, 2}, {0, 1, 2}},           // an ordinary run of 3
        {{4, 5, 6, 7}, {}},               // starts at N - L - 1: not followed
        {{3, 4, 5, 6, 7}, {3, 4, 5, 6}},  // reaches the last pixel, which is left out
        {{5, 6, 7}, {}},                  // starts at N - L: not looked at
        {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6}},
        {{0, 1, 3, 4}, {}},  // runs of 2
        {{1, 2, 3, 5, 6, 7}, {1, 2, 3}},
    };
    cv::Mat img = cv::Mat::zeros(8, 8, CV_8U);
    for (int r = 0; r < 7; ++r)
        for (int c : rows[r].ink) img.at<uint8_t>(r, c) = 1;
    MatrixPtr f = Extract("CrossLine", img);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->type, 2);
    EXPECT_EQ(f->rows, 64);
    EXPECT_EQ(f->cols, 4);
    const auto* v = static_cast<const int32_t*>(f->data);
    for (int r = 0; r < 8; ++r) {
        std::vector<int> marked;
        for (int c = 0; c < 8; ++c)
            if (v[r * 8 + c]) marked.push_back(c);
        EXPECT_EQ(marked, r < 7 ? rows[r].marked : std::vector<int>{}) << "row " << r;
    }
    // The vertical scan is the same rule along columns.
    cv::Mat t = img.t();
    MatrixPtr ft = Extract("CrossLine", t);
    const auto* vt = static_cast<const int32_t*>(ft->data);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(vt[64 + c * 8 + r], v[r * 8 + c]);
    // Counts per zone on a normal size: 64 x 64 with a long horizontal bar in zone row 2.
    cv::Mat bar = cv::Mat::zeros(64, 64, CV_8U);
    bar.rowRange(20, 22).setTo(255);
    MatrixPtr fb = Extract("CrossLine", bar);
    const auto* vb = static_cast<const int32_t*>(fb->data);
    EXPECT_EQ(vb[2 * 8 + 0], 16);
    EXPECT_EQ(vb[2 * 8 + 7], 14);  // the last pixel of each line is left out
    EXPECT_EQ(vb[64 + 2 * 8 + 0], 0) << "a bar 2 pixels high has no vertical runs";
}

TEST(CrossLineFeature, DiagonalRunsOfThreeAreMarked) {
    cv::Mat img = cv::Mat::zeros(8, 8, CV_8U);
    for (int k = 0; k < 3; ++k) img.at<uint8_t>(1 + k, 1 + k) = 1;  // down-right run of 3
    for (int k = 0; k < 2; ++k) img.at<uint8_t>(5 + k, 2 - k) = 1;  // down-left run of 2
    for (int k = 0; k < 4; ++k) img.at<uint8_t>(4 + k, 7 - k) = 1;  // down-left run of 4 to the edge
    MatrixPtr f = Extract("CrossLine", img);
    const auto* v = static_cast<const int32_t*>(f->data);
    int downRight = 0, downLeft = 0;
    for (int i = 0; i < 64; ++i) {
        downRight += v[128 + i];
        downLeft += v[192 + i];
    }
    EXPECT_EQ(downRight, 3);
    EXPECT_EQ(downLeft, 4);
    EXPECT_EQ(v[128 + 1 * 8 + 1], 1);
    EXPECT_EQ(v[192 + 7 * 8 + 4], 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CCrossLineFeatureExtractor().Extract(nullptr, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Input parameter pCharacter is null.\n");
}

TEST(StrokeAndPeripheralFeatures, LineRules) {
    const uint8_t blank[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(StrokeRunCentre(blank, 1, 5, 0), 4.0f);
    EXPECT_EQ(StrokeRunCentre(blank, 1, 5, 1), 4.0f);
    const uint8_t line[8] = {0, 1, 3, 0, 0, 2, 0, 0};
    EXPECT_FLOAT_EQ(StrokeRunCentre(line, 1, 8, 0), (1 * 1 + 2 * 3) / 4.0f);
    EXPECT_FLOAT_EQ(StrokeRunCentre(line, 1, 8, 1), 5.0f);
    EXPECT_FLOAT_EQ(StrokeRunCentre(line + 7, -1, 8, 0), 2.0f);  // from the right: the 2 at position 2
    const struct {
        std::vector<uint8_t> line;
        int depth1, depth2;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, 6, 0},
        {{0, 0, 0, 9, 9, 9}, 3, 0},  // a single stroke that reaches the far side
        {{0, 9, 0, 0, 9, 0}, 1, 2},
        {{9, 0, 0, 0, 0, 0}, 0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeripheralDistance(c.line.data(), 1, 6, 1), c.depth1);
        EXPECT_EQ(PeripheralDistance(c.line.data(), 1, 6, 2), c.depth2);
    }
    cv::Mat img = cv::Mat::zeros(16, 16, CV_8U);
    img(cv::Rect(4, 2, 3, 12)).setTo(255);
    MatrixPtr sp = Extract("StrokePos", img);
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->cols, 4 * 16 + 4 * 16);
    EXPECT_FLOAT_EQ(At(sp, 4 * 5 + 0), 5.0f);   // row 5 from the left
    EXPECT_FLOAT_EQ(At(sp, 4 * 5 + 1), 15.0f);  // no second run
    EXPECT_FLOAT_EQ(At(sp, 4 * 5 + 2), 10.0f);  // from the right: columns 9..11 counted from the right
    EXPECT_FLOAT_EQ(At(sp, 4 * 0 + 0), 15.0f);  // blank row
    MatrixPtr pp = Extract("PPF", img);
    ASSERT_TRUE(pp);
    EXPECT_EQ(pp->type, 2);
    EXPECT_EQ(pp->rows, 2);
    EXPECT_EQ(pp->cols, 32);
    const auto* pv = static_cast<const int32_t*>(pp->data);
    EXPECT_EQ(pv[0], 16 + 16);     // left, zone 0 = rows 0,1: both blank
    EXPECT_EQ(pv[1], 4 + 4);       // rows 2,3: ink from column 4
    EXPECT_EQ(pv[16 + 1], 9 + 9);  // right, rows 2,3: columns 7..15 blank
    EXPECT_EQ(pv[32 + 1], 9 + 9);  // depth 2 left: after the stroke to the end
}
