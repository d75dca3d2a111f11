/*
 * Checks `BinarizeDocument` and `RemoveSpecks` on synthetic input. A shadowed page must come out
 * as pure 0/255, with paper white and text cores black, for two factors and for grey or colour
 * copies. The factor must move the cut, and flat, empty or unsupported input must give all white
 * or an empty result. Speck removal must drop small dark components under 8-connectivity, read
 * grey below 125 as dark, and cope with a multi-million-pixel component.
 */
#include "enhance/DocumentBinarize.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "DocumentScene.h"

using namespace imaging;

namespace {

// Share of the mask's pixels whose value in `values` equals `wanted`, e.g. 99 hits among 100 mask
// pixels gives 0.99.
double Fraction(const cv::Mat& values, const cv::Mat& mask, int wanted) {
    const double total = cv::countNonZero(mask);
    cv::Mat hit = (values == wanted) & mask;
    return cv::countNonZero(hit) / total;
}

}  // namespace

TEST(DocumentBinarize, ShadowedPageComesOutCleanBlackAndWhite) {
    const scene::ShadowPage s = scene::MakeShadowPage();
    cv::Mat nearInk, paper, core;
    // Three dilations widen the text mask so `paper` leaves out the blurred rim around glyphs,
    // where either colour is acceptable.
    cv::dilate(s.textMask, nearInk, cv::Mat(), {-1, -1}, 3);
    paper = nearInk == 0;
    // One erosion keeps only glyph interiors, so the black check ignores edge pixels.
    cv::erode(s.textMask, core, cv::Mat());

    for (double factor : {0.4, 0.5}) {
        cv::Mat bw;
        const cv::Mat result = BinarizeDocument(&bw, s.page, 21, 301, factor);
        ASSERT_EQ(bw.type(), CV_8UC1);
        ASSERT_EQ(bw.size(), s.page.size());
        // The returned matrix shares its buffer with the output written to `bw`.
        EXPECT_EQ(result.data, bw.data);
        // Every pixel must be exactly 0 or 255, with no grey left.
        EXPECT_EQ(cv::countNonZero((bw != 0) & (bw != 255)), 0);
        EXPECT_GE(Fraction(bw, paper, 255), 0.99) << factor;
        EXPECT_GE(Fraction(bw, core, 0), 0.95) << factor;
    }

    // A colour copy gives the same page through the shared grey conversion.
    cv::Mat colour;
    cv::merge(std::vector<cv::Mat>{s.page, s.page, s.page}, colour);
    cv::Mat a = BinarizeDocument(nullptr, s.page, 21, 301, 0.4),
            b = BinarizeDocument(nullptr, colour, 21, 301, 0.4);
    // An infinity-norm of 0 means the grey and colour inputs give identical pixels.
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
}

TEST(DocumentBinarize, FactorSetsTheCutBelowTheLocalMaximum) {
    // In a textured area a pixel is paper when above max − factor·range: a larger factor lowers the cut.
    cv::Mat texture(300, 300, CV_8UC1);
    // Uniform noise in 90..230, lightly blurred, gives every window a non-zero local range, so the
    // factor decides each pixel.
    cv::RNG(3).fill(texture, cv::RNG::UNIFORM, 90, 230);
    cv::GaussianBlur(texture, texture, cv::Size(3, 3), 0);
    const cv::Mat low = BinarizeDocument(nullptr, texture, 21, 301, 0.4);
    const cv::Mat high = BinarizeDocument(nullptr, texture, 21, 301, 0.5);
    const int blackLow = cv::countNonZero(low == 0), blackHigh = cv::countNonZero(high == 0);
    EXPECT_GT(blackHigh, 0);
    EXPECT_LT(blackHigh, blackLow);
    // Every pixel white at 0.4 stays white at 0.5.
    EXPECT_EQ(cv::countNonZero((low == 255) & (high == 0)), 0);
}

TEST(DocumentBinarize, FlatPageComesOutWhite) {
    // A flat image has zero local range, so even level 0 comes out white; sizes go down to 1×1,
    // far below the 21-pixel window.
    for (int level : {0, 30, 128, 200, 255}) {
        for (cv::Size size : {cv::Size(640, 480), cv::Size(7, 5), cv::Size(1, 1)}) {
            const cv::Mat flat(size, CV_8UC3, cv::Scalar::all(level));
            cv::Mat bw;
            BinarizeDocument(&bw, flat, 21, 301, 0.4);
            ASSERT_EQ(bw.size(), size) << level;
            EXPECT_EQ(cv::countNonZero(bw), int(bw.total())) << level << " " << size;
        }
    }
    cv::Mat keep(2, 2, CV_8UC1, cv::Scalar(1));
    // Empty input returns empty and also empties the output matrix.
    EXPECT_TRUE(BinarizeDocument(&keep, cv::Mat(), 21, 301, 0.4).empty());
    EXPECT_TRUE(keep.empty());
    cv::Mat keep2(2, 2, CV_8UC1, cv::Scalar(1));
    // Unsupported 16-bit input returns empty but leaves the output matrix as it was.
    EXPECT_TRUE(BinarizeDocument(&keep2, cv::Mat(5, 5, CV_16UC1), 21, 301, 0.4).empty());
    EXPECT_EQ(keep2.at<uchar>(0, 0), 1);
}

TEST(DocumentBinarize, RemoveSpecksBySize) {
    struct Case {
        const char* name;
        std::vector<cv::Point> dark;
        int maxSize;
        bool removed;
    };
    // A component is removed only when its pixel count is below `maxSize`: 4 < 5 goes, 5 stays, 6
    // < 7 goes; zero or negative removes nothing.
    const Case cases[] = {
        {"4 px removed", {{5, 5}, {6, 5}, {5, 6}, {6, 6}}, 5, true},
        {"5 px kept", {{5, 5}, {6, 5}, {5, 6}, {6, 6}, {7, 6}}, 5, false},
        // Two 3-px pieces touching only at a corner are one 6-px component.
        {"diagonal pair is one", {{2, 2}, {3, 2}, {3, 3}, {4, 4}, {5, 4}, {5, 5}}, 5, false},
        {"diagonal pair removed together", {{2, 2}, {3, 2}, {3, 3}, {4, 4}, {5, 4}, {5, 5}}, 7, true},
        {"single pixel", {{0, 0}}, 2, true},
        {"maxSize 0 changes nothing", {{0, 0}}, 0, false},
        {"negative maxSize changes nothing", {{9, 9}}, -3, false},
    };
    for (const auto& c : cases) {
        cv::Mat bw(12, 12, CV_8UC1, cv::Scalar(255));
        for (const auto& p : c.dark) bw.at<uchar>(p) = 0;
        ASSERT_TRUE(RemoveSpecks(bw, c.maxSize)) << c.name;
        EXPECT_EQ(cv::countNonZero(bw == 0), c.removed ? 0 : int(c.dark.size())) << c.name;
    }

    // Grey below 125 counts as dark, 125 and above as paper.
    cv::Mat grey(5, 5, CV_8UC1, cv::Scalar(255));
    grey.at<uchar>(1, 1) = 124;
    grey.at<uchar>(3, 3) = 125;
    // The 124 pixel is a one-pixel dark component and is whitened; the 125 pixel counts as paper
    // and keeps its value.
    ASSERT_TRUE(RemoveSpecks(grey, 2));
    EXPECT_EQ(grey.at<uchar>(1, 1), 255);
    EXPECT_EQ(grey.at<uchar>(3, 3), 125);

    cv::Mat colour(5, 5, CV_8UC3, cv::Scalar::all(0));
    // Three-channel input is refused with false and left all black.
    EXPECT_FALSE(RemoveSpecks(colour, 5));
    EXPECT_EQ(cv::countNonZero(colour.reshape(1)), 0);
}

TEST(DocumentBinarize, RemoveSpecksHandlesHugeComponentsWithoutRecursion) {
    // One dark component of millions of pixels (a recursive walk would overflow the stack), a snake,
    // and small specks beside it.
    cv::Mat bw(2000, 2000, CV_8UC1, cv::Scalar(0));
    // Everything left of column 1900 stays one dark component of 3.8 million pixels.
    bw(cv::Rect(1900, 0, 100, 2000)).setTo(255);
    for (int y = 10; y < 1990; y += 40) bw.at<uchar>(y, 1950) = 0;
    ASSERT_TRUE(RemoveSpecks(bw, 5));
    // The huge component must survive intact, so this region stays fully dark.
    EXPECT_EQ(cv::countNonZero(bw(cv::Rect(0, 0, 1900, 2000))), 0);
    // Each single-pixel speck in the white strip is below 5 and must be whitened.
    EXPECT_EQ(cv::countNonZero(bw(cv::Rect(1900, 0, 100, 2000)) == 0), 0);
}
