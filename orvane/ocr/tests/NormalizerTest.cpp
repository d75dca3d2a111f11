/*
 * Checks the glyph normalizers made by CreateImageNormalizer ("LN", "BI", "B2"), the bi-moment
 * axis map, the CImageProcessor pixel helpers and the "CCF" feature extractor against hand-worked
 * images. Each cv::Mat is wrapped by MakeImage into an owned matrix and read back through ToMat,
 * so OpenCV calls can measure ink boxes and pixel values. The linear normalizer is also compared
 * byte for byte with a plain OpenCV computation on random images.
 */
#include <cmath>
#include <memory>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "normalize/CBiMomentNormalizerImp.h"
#include "features/CImageProcessor.h"
#include "classify/OcrFactories.h"
#include "OcrTestSupport.h"

using namespace ocr;
using ocrtest::MakeImage;
using ocrtest::MatrixPtr;

namespace {

// Builds the normalizer named by the tag and runs it. Any result must be a 64 x 64 matrix of type
// 1. A null result comes back as an empty Mat, which the failure tests check for.
cv::Mat Normalize(const char* tag, const cv::Mat& image) {
    std::unique_ptr<CImageNormalizer> n(CreateImageNormalizer(tag));
    MatrixPtr m = MakeImage(image);
    MatrixPtr out(n->Normalize(m.get()));
    if (!out) return {};
    EXPECT_EQ(out->type, 1);
    EXPECT_EQ(out->rows, 64);
    EXPECT_EQ(out->cols, 64);
    return ocrtest::ToMat(out.get());
}

// Smallest rectangle holding every nonzero pixel, so grey bilinear edges count as ink.
cv::Rect InkBox(const cv::Mat& img) {
    std::vector<cv::Point> pts;
    cv::findNonZero(img, pts);
    return cv::boundingRect(pts);
}

}  // namespace

TEST(LinearNormalizer, WideBlockIsCentredInASquareFrame) {
    cv::Mat img = cv::Mat::zeros(40, 50, CV_8U);
    img(cv::Rect(10, 5, 30, 10)).setTo(255);  // 30 wide, 10 high
    const cv::Mat out = Normalize("LN", img);
    ASSERT_FALSE(out.empty());
    const cv::Rect box = InkBox(out);
    // The longer side, 30, is stretched to the full 64 columns, so the ink starts at column 0.
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.width, 64);
    EXPECT_NEAR(box.y, 64 - box.y - box.height, 1) << "centred vertically";
    // 64 * 10 / 30 is 21 in integer arithmetic. The upper bound leaves room for up to 4 rows of
    // grey edge.
    EXPECT_GE(box.height, 64 * 10 / 30);
    EXPECT_LE(box.height, 64 * 10 / 30 + 4);  // bilinear edges
    // The block's inside is uniform; the grey edges pull the mean below 255, so it lies a bit above 128.
    EXPECT_EQ(out.at<uint8_t>(32, 32), out.at<uint8_t>(30, 5));
    EXPECT_GT(out.at<uint8_t>(32, 32), 128);
    EXPECT_LT(out.at<uint8_t>(32, 32), 160);
}

TEST(LinearNormalizer, BrightnessScalesByTheMeanOfPixelsOfFiveOrMore) {
    // A 64 x 64 bounding box resizes to itself, so the resized pixels are the input's.
    cv::Mat img(64, 64, CV_8U, cv::Scalar(200));
    // 4 and 0 are below 5, so they stay out of the mean, which stays exactly 200. Every pixel is
    // still scaled by 128 / 200.
    img.at<uint8_t>(10, 10) = 4;
    img.at<uint8_t>(20, 20) = 0;
    const cv::Mat out = Normalize("LN", img);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.at<uint8_t>(0, 0), 128);
    EXPECT_EQ(out.at<uint8_t>(10, 10), 2);  // 128 x 4 / 200, truncated
    EXPECT_EQ(out.at<uint8_t>(20, 20), 0);
    cv::Mat bright(64, 64, CV_8U, cv::Scalar(10));
    bright.at<uint8_t>(5, 5) = 250;  // mean of >= 5 is about 10.06: 250 would exceed 255
    const cv::Mat clipped = Normalize("LN", bright);
    // 128 x 250 / 10.06 is about 3180, so the result is clamped to 255.
    EXPECT_EQ(clipped.at<uint8_t>(5, 5), 255);
}

// The two faint pixels are ink, but neither reaches 5. No pixel enters the mean, so the normalizer
// returns null.
TEST(LinearNormalizer, GlyphWithoutPixelsOfFiveFails) {
    cv::Mat faint = cv::Mat::zeros(64, 64, CV_8U);
    faint.at<uint8_t>(0, 0) = 3;
    faint.at<uint8_t>(63, 63) = 4;
    EXPECT_TRUE(Normalize("LN", faint).empty());
    EXPECT_TRUE(Normalize("LN", cv::Mat::zeros(10, 10, CV_8U)).empty());
    EXPECT_TRUE(Normalize("BI", cv::Mat::zeros(10, 10, CV_8U)).empty());
}

TEST(LinearNormalizer, EqualsThePlainComputationToTheBit) {
    // The ink box squared about its centre (the shorter side grown, half a pixel rounding towards zero),
    // resized bilinearly to 64 x 64, every byte scaled by 128 over the mean of the bytes of 5 or more.
    std::mt19937 rng(3);
    // coin is 0 about one time in six, so roughly a sixth of the pixels get ink. OR-ing with 1
    // makes each chosen value odd, and so never 0.
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 5);
    for (const cv::Size size :
         {cv::Size(30, 30), cv::Size(7, 41), cv::Size(53, 12), cv::Size(1, 1), cv::Size(90, 64)}) {
        for (int n = 0; n < 4; ++n) {
            cv::Mat img = cv::Mat::zeros(size, CV_8U);
            for (int i = 0; i < img.rows * img.cols; ++i)
                if (coin(rng) == 0 || (n == 3 && i == img.rows * img.cols - 1))
                    img.at<uint8_t>(i) = static_cast<uint8_t>(byte(rng) | 1);
            // Guarantees at least one ink pixel, so InkBox has a box to square.
            if (cv::countNonZero(img) == 0) img.at<uint8_t>(0) = 200;
            const cv::Rect ink = InkBox(img);
            cv::Rect frame = ink;
            // The shorter side grows to the longer one about the ink's centre. For x = 0, width =
            // 2, height = 5: 1 - 2.5 = -1.5 truncates to -1, so the frame may start outside the
            // image.
            if (ink.height > ink.width)
                frame = {static_cast<int>(std::trunc((2 * ink.x + ink.width) / 2.0 - ink.height / 2.0)),
                         ink.y, ink.height, ink.height};
            else if (ink.width > ink.height)
                frame = {ink.x,
                         static_cast<int>(std::trunc((2 * ink.y + ink.height) / 2.0 - ink.width / 2.0)),
                         ink.width, ink.width};
            cv::Mat square = cv::Mat::zeros(frame.size(), CV_8U);
            // Only the part of the frame that overlaps the image is copied. The rest of the square
            // stays 0. Subtracting frame.tl() moves the overlap into the square's own coordinates.
            const cv::Rect inside = frame & cv::Rect(0, 0, img.cols, img.rows);
            img(inside).copyTo(square(inside - frame.tl()));
            cv::Mat resized;
            cv::resize(square, resized, {64, 64}, 0, 0, cv::INTER_LINEAR);
            double sum = 0;
            int count = 0;
            // Mean of the resized bytes of 5 or more, the reference for the 128 scale.
            for (int i = 0; i < 64 * 64; ++i)
                if (resized.at<uint8_t>(i) >= 5) {
                    sum += resized.at<uint8_t>(i);
                    ++count;
                }
            const cv::Mat out = Normalize("LN", img);
            // A tiny or faint input can resize to bytes all below 5. The normalizer must then fail
            // instead of dividing by an empty mean.
            if (count == 0) {
                EXPECT_TRUE(out.empty());
                continue;
            }
            ASSERT_FALSE(out.empty());
            for (int i = 0; i < 64 * 64; ++i)
                ASSERT_EQ(out.at<uint8_t>(i),
                          std::min(static_cast<int>(128.0 * resized.at<uint8_t>(i) / (sum / count)), 255))
                    << size << " image " << n << " pixel " << i;
        }
    }
}

// BiMomentAxisMap sets a and b of the map a t² + b t, which sends the centroid alpha to 0.5 and 1
// to 1. For alpha = 0.1 that gives a ≈ -4.44 and b ≈ 5.44. The slope 2a + b at t = 1 is about
// -3.44, so it falls back to 2t − t².
TEST(BiMomentNormalizer, AxisMapCoefficients) {
    const struct {
        double alpha, a, b;
    } cases[] = {
        {0.5, 0, 1},                 // centroid in the middle: identity
        {0.0, 0, 1},                 // α(1 − α) = 0: linear map
        {1.0, 0, 1},  {0.1, -1, 2},  // decreasing at t = 1: 2t − t²
        {1.2, -1, 2}, {-0.2, 1, 0},  // decreasing at t = 0: t²
    };
    for (auto c : cases) {
        // Both outputs start at 9, so each case shows that the function writes a and b.
        double a = 9, b = 9;
        BiMomentAxisMap(c.alpha, &a, &b);
        EXPECT_DOUBLE_EQ(a, c.a) << c.alpha;
        EXPECT_DOUBLE_EQ(b, c.b) << c.alpha;
    }
    double a, b;
    BiMomentAxisMap(0.3, &a, &b);
    // For 0.3 this solves to a ≈ -0.952 and b ≈ 1.952. The map stays increasing on [0, 1]: the
    // slope is b at 0 and about 0.048 at 1. So the quadratic itself is kept, and these two
    // equations hold.
    EXPECT_NEAR(a * 0.09 + b * 0.3, 0.5, 1e-12);
    EXPECT_NEAR(a + b, 1.0, 1e-12);
}

TEST(BiMomentNormalizer, B2KeepsModestProportionsAndSquaresLongFrames) {
    cv::Mat block = cv::Mat::zeros(60, 60, CV_8U);
    block(cv::Rect(15, 20, 30, 20)).setTo(255);  // 30 x 20: frame about 35 x 25
    const cv::Mat bi = Normalize("BI", block), b2 = Normalize("B2", block);
    ASSERT_FALSE(bi.empty());
    ASSERT_FALSE(b2.empty());
    const cv::Rect boxBi = InkBox(bi), boxB2 = InkBox(b2);
    // B2 stretches each axis on its own, so a modest 30 x 20 block fills most of both directions.
    EXPECT_GT(boxB2.height, 50) << "stretched on its own axis";
    EXPECT_GT(boxB2.width, 50);
    EXPECT_LT(boxBi.height, 45) << "BI squares the frame";
    EXPECT_LE(*std::max_element(b2.begin<uint8_t>(), b2.end<uint8_t>()), 255);

    cv::Mat wide = cv::Mat::zeros(60, 60, CV_8U);
    wide(cv::Rect(15, 25, 30, 10)).setTo(255);  // 30 x 10: frame more than twice as wide
    const cv::Mat wideBi = Normalize("BI", wide), wideB2 = Normalize("B2", wide);
    ASSERT_FALSE(wideBi.empty());
    // For a frame more than twice as wide as high, B2 gives exactly the BI output.
    EXPECT_EQ(cv::countNonZero(wideBi != wideB2), 0);
    EXPECT_LT(InkBox(wideB2).height, 40);
}

// Row 2 is ink across all five columns, plus one pixel above its middle at x 2, y 1. The calls
// take x before y.
TEST(ImageProcessor, RunsNeighboursAndTransitions) {
    CImageProcessor p;
    cv::Mat img = cv::Mat::zeros(5, 5, CV_8U);
    img.row(2).setTo(1);
    img.at<uint8_t>(1, 2) = 1;
    MatrixPtr m = MakeImage(img);
    EXPECT_EQ(p.CountRun(m.get(), 4, 2, 1), 0) << "right edge";
    EXPECT_EQ(p.CountRun(m.get(), 0, 2, 1), 4);
    // Direction 7 meets exactly one ink pixel from (2, 2). Only the pixel above fits, since the
    // pixel at y 0 is paper.
    EXPECT_EQ(p.CountRun(m.get(), 2, 2, 7), 1);
    EXPECT_EQ(p.CountRun(m.get(), 2, 2, 0), -1);
    // 0 and 9 lie outside the accepted directions and give -1.
    EXPECT_EQ(p.CountRun(m.get(), 2, 2, 9), -1);
    // Two pixels on each side of the centre make 4, so the count leaves the centre out.
    EXPECT_EQ(p.LongestLineThrough(m.get(), 2, 2), 4);
    EXPECT_EQ(p.CountInkNeighbours(m.get(), 2, 2), 3);
    EXPECT_EQ(p.CountInkNeighbours(m.get(), 0, 2), 1);
    // Around (2, 2) the ring of eight neighbours is ink, paper, ink, paper, paper, paper, ink,
    // paper, which makes three paper-to-ink changes. The border pixel (0, 2) gives 0 although it
    // has one ink neighbour.
    EXPECT_EQ(p.CountTransitions(m.get(), 2, 2), 3);
    EXPECT_EQ(p.CountTransitions(m.get(), 0, 2), 0);
}

TEST(ImageProcessor, SpursAreEndPixelsBesideLongerLines) {
    CImageProcessor p;
    cv::Mat img = cv::Mat::zeros(7, 9, CV_8U);
    // A 7-pixel line along row 4, columns 1 to 7.
    img(cv::Rect(1, 4, 7, 1)).setTo(1);
    img.at<uint8_t>(3, 4) = 1;  // a one-pixel spur above the line
    MatrixPtr m = MakeImage(img);
    EXPECT_TRUE(p.IsSpurPixel(m.get(), 4, 3));
    EXPECT_FALSE(p.IsSpurPixel(m.get(), 1, 4)) << "a line end is no spur";
    EXPECT_FALSE(p.IsSpurPixel(m.get(), 7, 4));
    // RemoveSpurs must clear the spur pixel alone and leave every line pixel.
    MatrixPtr cleaned(p.RemoveSpurs(m.get()));
    cv::Mat expected = img.clone();
    expected.at<uint8_t>(3, 4) = 0;
    EXPECT_EQ(cv::countNonZero(ocrtest::ToMat(cleaned.get()) != expected), 0);
}

TEST(ImageProcessor, ThinningFollowsItsRuleOnHandWorkedShapes) {
    CImageProcessor p;
    // 3 x 3 block: all eight border pixels go in the first sub-pass, the centre stays.
    cv::Mat block = cv::Mat::zeros(5, 5, CV_8U);
    block(cv::Rect(1, 1, 3, 3)).setTo(1);
    MatrixPtr thinBlock(p.Thin(MakeImage(block).get()));
    cv::Mat expectBlock = cv::Mat::zeros(5, 5, CV_8U);
    expectBlock.at<uint8_t>(2, 2) = 1;
    // Counts the pixels that differ from the hand-worked result; 0 means identical.
    EXPECT_EQ(cv::countNonZero(ocrtest::ToMat(thinBlock.get()) != expectBlock), 0);

    // 4 x 6 bar: the border goes, but the inner 2 x 4 pixels have all four diagonal neighbours on the
    // unthinned input, so no product is ever 0 for them and the bar keeps two rows.
    cv::Mat bar = cv::Mat::zeros(8, 10, CV_8U);
    bar(cv::Rect(2, 2, 6, 4)).setTo(1);
    MatrixPtr thinBar(p.Thin(MakeImage(bar).get()));
    cv::Mat expectBar = cv::Mat::zeros(8, 10, CV_8U);
    expectBar(cv::Rect(3, 3, 4, 2)).setTo(1);
    EXPECT_EQ(cv::countNonZero(ocrtest::ToMat(thinBar.get()) != expectBar), 0);

    // A one-pixel line is already thin.
    cv::Mat line = cv::Mat::zeros(5, 9, CV_8U);
    line(cv::Rect(1, 2, 7, 1)).setTo(1);
    MatrixPtr thinLine(p.Thin(MakeImage(line).get()));
    EXPECT_EQ(cv::countNonZero(ocrtest::ToMat(thinLine.get()) != line), 0);
}

TEST(ContourDirectionFeature, MarksLongestAxisPerZone) {
    cv::Mat img = cv::Mat::zeros(64, 64, CV_8U);
    // The line lies on row 30, which falls in zone row 3 (rows 24 to 31) of an 8 x 8 grid of
    // 8-pixel zones.
    img(cv::Rect(4, 30, 56, 1)).setTo(255);  // a thin horizontal line in zone row 3
    std::unique_ptr<CFeatureExtractor> e(CreateFeatureExtractor("CCF"));
    MatrixPtr f(e->Extract(MakeImage(img).get(), 0));
    ASSERT_TRUE(f);
    // Type 2 holds 4-byte integers, read below as int32_t. There is one row per direction and one
    // column per zone.
    EXPECT_EQ(f->type, 2);
    EXPECT_EQ(f->rows, 4);
    EXPECT_EQ(f->cols, 64);
    const auto* v = static_cast<const int32_t*>(f->data);
    int horizontal = 0, others = 0;
    for (int i = 0; i < 64; ++i) {
        // Row 0 of the features gathers the horizontal direction. All 56 line pixels land there,
        // and the other three rows stay 0.
        horizontal += v[i];
        others += v[64 + i] + v[128 + i] + v[192 + i];
    }
    EXPECT_EQ(horizontal, 56);
    EXPECT_EQ(others, 0);
    // Zone row 3, zone column 1 (columns 8 to 15) is fully crossed by the line: 8 pixels.
    EXPECT_EQ(v[3 * 8 + 1], 8);
    EXPECT_EQ(e->Extract(nullptr, 0), nullptr);
}
