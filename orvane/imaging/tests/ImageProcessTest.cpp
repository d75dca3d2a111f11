/*
 * Checks CImageProcess's whitening, adaptive binarisation and watermark blending and placement on
 * synthetic pages from the scene helpers. The whitening tests build a shadowed page, grey or
 * colour. They measure the paper's level and spread only inside masks kept clear of ink and page
 * borders, and the ink's darkness only in an eroded ink core. Binarisation is compared bit for bit
 * with cv::adaptiveThreshold using Gaussian weighting. The watermark cases pin down opacity
 * clamping, the five positions, channel matching and masks, and check that rejected calls leave
 * their outputs as they were.
 */
#include "enhance/ImageProcess.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "DocumentScene.h"

using imaging::CImageProcess;

namespace {

// Paper pixels well away from any ink, within rows [top, bottom).
cv::Mat PaperMask(const scene::ShadowPage& s, int top, int bottom) {
    cv::Mat nearInk;
    // Six dilations with the default 3×3 kernel grow the ink by six pixels on every side, so the
    // halo where whitening mixes paper with ink is left out of the mask.
    cv::dilate(s.textMask, nearInk, cv::Mat(), {-1, -1}, 6);
    // The comparison gives 255 on pixels outside the grown ink and 0 elsewhere.
    cv::Mat mask = nearInk == 0;
    // Rows before top and from bottom on are cleared, so only rows in [top, bottom) count.
    mask.rowRange(0, top).setTo(0);
    mask.rowRange(bottom, mask.rows).setTo(0);
    // Keep away from the page borders, where the background estimate has no neighbours on one side.
    mask.colRange(0, 40).setTo(0);
    // The same 40-pixel border is cleared on the right.
    mask.colRange(mask.cols - 40, mask.cols).setTo(0);
    return mask;
}

// One erosion with the default 3×3 kernel keeps only ink pixels whose whole neighbourhood is ink,
// so the edge pixels that blend with paper are left out.
cv::Mat InkCore(const scene::ShadowPage& s) {
    cv::Mat core;
    cv::erode(s.textMask, core, cv::Mat());
    return core;
}

}  // namespace

TEST(ImageProcess, WhitenLiftsAShadowedPageToEvenPaperAndKeepsInk) {
    const scene::ShadowPage s = scene::MakeShadowPage();
    CImageProcess proc;
    cv::Mat out;
    // A grey input must give a single-channel output of the same size.
    ASSERT_TRUE(proc.WhitenDocument(&out, s.page, 50));
    ASSERT_EQ(out.type(), CV_8UC1);
    ASSERT_EQ(out.size(), s.page.size());

    struct Region {
        const char* name;
        int top, bottom;
    };
    // Each region is pulled in by s.soft from the band's edges so the soft transition is not
    // measured, and 60 rows are skipped at the top and bottom of the page.
    const Region regions[] = {{"inside the band", s.bandTop + s.soft, s.bandBottom - s.soft},
                              {"above the band", 60, s.bandTop - s.soft},
                              {"below the band", s.bandBottom + s.soft, s.page.rows - 60}};
    for (const auto& r : regions) {
        cv::Scalar mean, dev;
        cv::meanStdDev(out, mean, dev, PaperMask(s, r.top, r.bottom));
        // Paper is expected near 245 (±3) with a spread under 3 in every region.
        EXPECT_NEAR(mean[0], 245, 3) << r.name;
        EXPECT_LT(dev[0], 3) << r.name;
    }
    // The band is gone: the paper inside and outside it is the same level.
    cv::Scalar inside = cv::mean(out, PaperMask(s, s.bandTop + s.soft, s.bandBottom - s.soft));
    cv::Scalar outside = cv::mean(out, PaperMask(s, 60, s.bandTop - s.soft));
    // Whitening must bring the paper inside and outside the band to within 2 levels of each other.
    EXPECT_NEAR(inside[0], outside[0], 2.0);

    // Ink keeps its darkness, inside the band too.
    const cv::Mat core = InkCore(s);
    // Over the ink core, the output's mean stays within 10 of the input's.
    EXPECT_NEAR(cv::mean(out, core)[0], cv::mean(s.page, core)[0], 10);
    cv::Mat bandInk = core.clone();
    // These two clears restrict the ink core to the band's inner rows, where the ink was darkened
    // by the shadow as well.
    bandInk.rowRange(0, s.bandTop + s.soft).setTo(0);
    bandInk.rowRange(s.bandBottom - s.soft, bandInk.rows).setTo(0);
    EXPECT_LT(cv::mean(out, bandInk)[0], 40);
}

TEST(ImageProcess, WhitenKeepsHueAndSaturationOfAColourPage) {
    // A light yellow page with a shadow band and blue ink.
    const scene::ShadowPage s = scene::MakeShadowPage({600, 500}, 220, 40, 200, 320, 30);
    // Scaling only the first (blue) plane by 0.8 leaves red and green higher, which tints the
    // paper yellow in BGR order.
    std::vector<cv::Mat> planes = {s.page * 0.8, s.page.clone(), s.page.clone()};
    cv::Mat colour;
    cv::merge(planes, colour);
    // Ink pixels become BGR (160, 40, 20), dominated by blue.
    colour.setTo(cv::Scalar(160, 40, 20), s.textMask);

    CImageProcess proc;
    cv::Mat out;
    ASSERT_TRUE(proc.WhitenDocument(&out, colour, 50));
    // A three-channel input must give a three-channel output.
    ASSERT_EQ(out.type(), CV_8UC3);
    cv::Mat hsvIn, hsvOut;
    cv::cvtColor(colour, hsvIn, cv::COLOR_BGR2HSV);
    cv::cvtColor(out, hsvOut, cv::COLOR_BGR2HSV);
    // The page is 600 wide and 500 high, so rows 40 to 460 leave a 40-row margin at the top and
    // bottom.
    const cv::Mat paper = PaperMask(s, 40, 460);
    const cv::Scalar in = cv::mean(hsvIn, paper), got = cv::mean(hsvOut, paper);
    EXPECT_NEAR(got[0], in[0], 2);  // hue
    EXPECT_NEAR(got[1], in[1], 6);  // saturation
    EXPECT_NEAR(got[2], 245, 4);    // value lifted
    // Blue ink stays blue.
    const cv::Scalar ink = cv::mean(out, InkCore(s));
    // On the ink core the blue channel must stay more than 60 above the red one.
    EXPECT_GT(ink[0], ink[2] + 60);
}

TEST(ImageProcess, WhitenRefusesBadInputAndToleratesTinyImages) {
    CImageProcess proc;
    // The output is pre-allocated so that any reallocation by a failing call would show as a
    // changed data pointer.
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(9));
    const uchar* before = out.data;
    // Each of these inputs is rejected in turn: an empty image, a 16-bit image, a two-channel
    // image and a null output.
    EXPECT_FALSE(proc.WhitenDocument(&out, cv::Mat(), 50));
    EXPECT_FALSE(proc.WhitenDocument(&out, cv::Mat(10, 10, CV_16UC1), 50));
    EXPECT_FALSE(proc.WhitenDocument(&out, cv::Mat(10, 10, CV_8UC2), 50));
    EXPECT_FALSE(proc.WhitenDocument(nullptr, cv::Mat(10, 10, CV_8UC1), 50));
    // None of the rejected calls touched the output.
    EXPECT_EQ(out.data, before);
    // These sizes include a single pixel and a one-pixel-wide column, and each must succeed and
    // keep its size.
    for (cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(9, 9), cv::Size(1, 30)}) {
        const cv::Mat tiny(size, CV_8UC3, cv::Scalar(200, 200, 200));
        cv::Mat o;
        EXPECT_TRUE(proc.WhitenDocument(&o, tiny, 50)) << size;
        EXPECT_EQ(o.size(), size);
    }
    // The threshold does not change the result.
    const scene::ShadowPage s = scene::MakeShadowPage({300, 200}, 220, 30, 60, 120, 20);
    cv::Mat a, b;
    ASSERT_TRUE(proc.WhitenDocument(&a, s.page, 50));
    // Threshold values of 50 and 900 give identical images.
    ASSERT_TRUE(proc.WhitenDocument(&b, s.page, 900));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
}

TEST(ImageProcess, AdaptiveBinarizeUsesTheSharedGreyConversion) {
    // A patch darker than its surround under the shared conversion (first channel 0.299: grey 117) but
    // brighter under the other channel order (grey 164), on a grey-150 page.
    cv::Mat img(60, 60, CV_8UC3, cv::Scalar(150, 150, 150));
    // The 3×3 patch covers rows and columns 29 to 31 and is centred on (30, 30).
    img(cv::Rect(29, 29, 3, 3)).setTo(cv::Scalar(0, 150, 255));
    CImageProcess proc;
    cv::Mat bw;
    ASSERT_TRUE(proc.AdaptiveBinarize(img, 15, 10, &bw));
    ASSERT_EQ(bw.type(), CV_8UC1);
    // The patch centre at grey 117 falls below the local Gaussian mean less the offset of 10, so
    // it turns black. At grey 164 it would sit above and turn white.
    EXPECT_EQ(bw.at<uchar>(30, 30), 0);
    // Far from the patch, a pixel of 150 is above the local mean of 150 less 10, so it stays
    // white.
    EXPECT_EQ(bw.at<uchar>(5, 5), 255);
    cv::Mat greyBw;
    ASSERT_TRUE(proc.AdaptiveBinarize(cv::Mat(60, 60, CV_8UC1, cv::Scalar(150)), 15, 10, &greyBw));
    // On a uniform page every one of the 60×60 = 3600 pixels is above its mean less 10 and turns
    // white.
    EXPECT_EQ(cv::countNonZero(greyBw), 3600);

    // Bit for bit OpenCV's Gaussian adaptive threshold, for the whitening and the barcode block sizes.
    const scene::ShadowPage s = scene::MakeShadowPage({700, 500}, 220, 40, 100, 300, 40, 6.0);
    // The block sizes include the smallest allowed size of 3, and the offsets include a negative
    // one.
    for (auto [block, offset] : {std::pair{15, 10}, std::pair{131, 30}, std::pair{3, 0}, std::pair{15, -4}}) {
        cv::Mat expected, got;
        cv::adaptiveThreshold(s.page, expected, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, block,
                              offset);
        ASSERT_TRUE(proc.AdaptiveBinarize(s.page, block, offset, &got));
        EXPECT_EQ(cv::norm(expected, got, cv::NORM_INF), 0) << block;
    }
    cv::Mat one;
    ASSERT_TRUE(proc.AdaptiveBinarize(cv::Mat(1, 1, CV_8UC1, cv::Scalar(9)), 15, 10, &one));
    // A single pixel is its own mean, so 9 > 9 − 10 and it turns white.
    EXPECT_EQ(one.at<uchar>(0, 0), 255);

    // The output is pre-filled so the rejected calls can be shown to leave it unchanged: an even
    // block size, a block size of 1 and an empty input.
    cv::Mat keep(1, 1, CV_8UC1, cv::Scalar(7));
    EXPECT_FALSE(proc.AdaptiveBinarize(img, 14, 10, &keep));  // even block size
    EXPECT_FALSE(proc.AdaptiveBinarize(img, 1, 10, &keep));
    EXPECT_FALSE(proc.AdaptiveBinarize(cv::Mat(), 15, 10, &keep));
    EXPECT_EQ(keep.at<uchar>(0, 0), 7);
}

// The expected value is 100 + (200 − 100) · opacity / 100, with the opacity first clamped to [0,
// 100]. For example, 30 gives 130, −5 acts as 0 and gives 100, and 150 acts as 100 and gives 200.
TEST(ImageProcess, BlendWatermarkClampsOpacity) {
    struct Case {
        int opacity;
        int expected;  // page 100, watermark 200
    };
    const Case cases[] = {{-5, 100}, {0, 100}, {30, 130}, {50, 150}, {99, 199}, {100, 200}, {150, 200}};
    CImageProcess proc;
    for (const auto& c : cases) {
        cv::Mat page(10, 10, CV_8UC3, cv::Scalar::all(100));
        const cv::Mat mark(4, 4, CV_8UC3, cv::Scalar::all(200));
        // A 4×4 mark placed at x = 2, y = 3 covers columns 2 to 5 and rows 3 to 6.
        ASSERT_TRUE(proc.BlendWatermark(&page, mark, 2, 3, c.opacity, cv::Mat()));
        // The mark's top-left and bottom-right pixels take the blend, while the rows just above
        // and below it keep the page's 100.
        EXPECT_EQ(page.at<cv::Vec3b>(3, 2), cv::Vec3b::all(uchar(c.expected))) << c.opacity;
        EXPECT_EQ(page.at<cv::Vec3b>(6, 5), cv::Vec3b::all(uchar(c.expected))) << c.opacity;
        EXPECT_EQ(page.at<cv::Vec3b>(2, 2), cv::Vec3b::all(100)) << c.opacity;
        EXPECT_EQ(page.at<cv::Vec3b>(7, 5), cv::Vec3b::all(100)) << c.opacity;
    }
}

TEST(ImageProcess, PlaceWatermarkPositions) {
    struct Case {
        int position;
        bool ok;
        cv::Point corner;  // expected top-left of the watermark on a 20×10 page with a 6×4 mark
    };
    // Positions 0 to 3 are the top-left, top-right, bottom-left and bottom-right corners, and 4 is
    // the centre. For example, top-right x = 20 − 6 = 14 and the centre is ((20 − 6) / 2, (10 − 4)
    // / 2) = (7, 3). Positions 5 and −1 are rejected.
    const Case cases[] = {{0, true, {0, 0}}, {1, true, {14, 0}}, {2, true, {0, 6}}, {3, true, {14, 6}},
                          {4, true, {7, 3}}, {5, false, {}},     {-1, false, {}}};
    CImageProcess proc;
    for (const auto& c : cases) {
        cv::Mat page(10, 20, CV_8UC1, cv::Scalar(0));
        ASSERT_EQ(
            proc.PlaceWatermark(&page, c.position, cv::Mat(4, 6, CV_8UC1, cv::Scalar(250)), 100, cv::Mat()),
            c.ok)
            << c.position;
        if (!c.ok) {
            // A rejected position must leave the page all zero.
            EXPECT_EQ(cv::countNonZero(page), 0);
            continue;
        }
        // At opacity 100 the mark's 250 replaces the zero page, so the bounding box of non-zero
        // pixels is exactly where the mark landed.
        EXPECT_EQ(cv::boundingRect(page), cv::Rect(c.corner, cv::Size(6, 4))) << c.position;
    }

    // Centred and larger than the page: starts at negative coordinates, only the overlap is blended.
    cv::Mat page(10, 20, CV_8UC1, cv::Scalar(0));
    cv::Mat big(14, 30, CV_8UC1);
    for (int y = 0; y < big.rows; ++y)
        for (int x = 0; x < big.cols; ++x) big.at<uchar>(y, x) = uchar(1 + x + 2 * y);
    ASSERT_TRUE(proc.PlaceWatermark(&page, 4, big, 100, cv::Mat()));
    EXPECT_EQ(page.at<uchar>(0, 0), big.at<uchar>(2, 5));  // offset ((20-30)/2, (10-14)/2) = (-5, -2)
    // The bottom-right page pixel (19, 9) takes mark pixel (19 + 5, 9 + 2) = (24, 11).
    EXPECT_EQ(page.at<uchar>(9, 19), big.at<uchar>(11, 24));
}

TEST(ImageProcess, BlendWatermarkMatchesChannelsAndHonoursTheMask) {
    CImageProcess proc;
    // Colour mark on a grey page: the shared grey conversion (first channel 0.299).
    cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(
        proc.BlendWatermark(&grey, cv::Mat(2, 2, CV_8UC3, cv::Scalar(255, 0, 0)), 0, 0, 100, cv::Mat()));
    // The blue-only mark becomes 0.299 · 255 = 76.2, stored as 76.
    EXPECT_EQ(grey.at<uchar>(0, 0), 76);
    // Grey mark on a colour page: repeated into the three channels.
    cv::Mat colour(4, 4, CV_8UC3, cv::Scalar(0, 0, 0));
    ASSERT_TRUE(proc.BlendWatermark(&colour, cv::Mat(2, 2, CV_8UC1, cv::Scalar(90)), 1, 1, 100, cv::Mat()));
    // The grey 90 lands at the mark's offset (1, 1) in all three channels.
    EXPECT_EQ(colour.at<cv::Vec3b>(1, 1), cv::Vec3b(90, 90, 90));
    // Mask: only non-zero mask pixels change.
    cv::Mat page(3, 3, CV_8UC1, cv::Scalar(10));
    // Mask values of 1 and 255 both select a pixel, so any non-zero value counts.
    cv::Mat mask = (cv::Mat_<uchar>(2, 2) << 0, 1, 255, 0);
    ASSERT_TRUE(proc.BlendWatermark(&page, cv::Mat(2, 2, CV_8UC1, cv::Scalar(110)), 0, 0, 100, mask));
    EXPECT_EQ(page.at<uchar>(0, 0), 10);
    EXPECT_EQ(page.at<uchar>(0, 1), 110);
    EXPECT_EQ(page.at<uchar>(1, 0), 110);
    EXPECT_EQ(page.at<uchar>(1, 1), 10);
    // Entirely outside: true, nothing changes.
    ASSERT_TRUE(proc.BlendWatermark(&page, cv::Mat(2, 2, CV_8UC1, cv::Scalar(110)), 50, -40, 100, cv::Mat()));

    // This snapshot shows that the rejected calls below leave the page as it was.
    const cv::Mat before = page.clone();
    // The failing calls are a mask whose size differs from the mark, an empty mark, a null page
    // and an empty page.
    EXPECT_FALSE(proc.BlendWatermark(&page, cv::Mat(2, 2, CV_8UC1), 0, 0, 50, cv::Mat(3, 2, CV_8UC1)));
    EXPECT_FALSE(proc.BlendWatermark(&page, cv::Mat(), 0, 0, 50, cv::Mat()));
    EXPECT_FALSE(proc.BlendWatermark(nullptr, cv::Mat(2, 2, CV_8UC1), 0, 0, 50, cv::Mat()));
    cv::Mat empty;
    EXPECT_FALSE(proc.BlendWatermark(&empty, cv::Mat(2, 2, CV_8UC1), 0, 0, 50, cv::Mat()));
    EXPECT_EQ(cv::norm(page, before, cv::NORM_INF), 0);
}
