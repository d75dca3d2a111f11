/*
 * Checks CImageSaver from end to end. ProcessFrame turns one frame into a list of output images
 * under the crop, colour, shadow and watermark settings given through SetSettings.
 * ProcessSingleFrame, SetWatermark with DrawWatermark, DocumentCameraFactor and the JPEG and TIFF
 * writers are tested directly. The scenes are synthetic frames with framed pages or cards turned
 * and placed by scene::Frame, drawn at half size in sanitizer trees through kS. Watermark text
 * comes from a BlockRenderer injected with SetTextRenderer, which records the last font and the
 * number of calls. One test fills the global branding record and clears it again before it ends.
 */
#include "save/ImageSaver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "CBrandingData.h"
#include "geometry/DocumentDetection.h"
#include "DocumentScene.h"
#include "FilesTestSupport.h"
#include "enhance/ImageProcess.h"
#include "ImagingCommon.h"
#include "SaverTestSupport.h"
#include "TestWait.h"

namespace {

using savertest::BlockRenderer;

// The crop scenes are drawn at half their size in the sanitizer trees, where detection and refinement
// run many times slower; where the sizes are what a case checks they stand as they are.
constexpr float kS = testsupport::kSanitizerTree ? 0.5f : 1.0f;

cv::Size Sized(int w, int h) {
    // Each side is scaled by kS and rounded. For example, 1000 × 700 stays as it is normally and
    // becomes 500 × 350 in sanitizer trees.
    return {cvRound(w * kS), cvRound(h * kS)};
}

// A page of plain paper with a thick dark frame drawn inside it, whose straightness shows the skew.
cv::Mat FramedPage(cv::Size size) {
    cv::Mat page(size, CV_8UC3, cv::Scalar(226, 230, 232));
    // The inset is taken from the width for both axes, and the frame is drawn 8 pixels thick.
    const int inset = size.width / 8;
    cv::rectangle(page, {inset, inset}, {size.width - inset, size.height - inset}, cv::Scalar(30, 30, 30), 8);
    return page;
}

// The angle (degrees, ±45) of the dark frame inside a cut page, measured away from the cut's edges.
double FrameSkew(const cv::Mat& cut) {
    cv::Mat grey;
    cv::cvtColor(cut, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point> dark;
    // A margin of 1/20 of each side keeps the cut's own edges and any background left at them out
    // of the fit.
    const int mx = cut.cols / 20, my = cut.rows / 20;
    for (int y = my; y < cut.rows - my; ++y)
        for (int x = mx; x < cut.cols - mx; ++x)
            if (grey.at<uchar>(y, x) < 100) dark.push_back({x, y});
    // With fewer than 100 dark pixels no frame was found, and the 90 returned fails any skew bound
    // the tests use.
    if (dark.size() < 100) return 90.0;
    // The minimum-area rectangle around the dark pixels follows the frame, so its normalised angle
    // is the remaining skew.
    return imaging::NormalizeRectAngle(cv::minAreaRect(dark)).angle;
}

CSystemInfo Settings(int cropMode, int colorMode = 0) {
    CSystemInfo s;
    s.cropMode = cropMode;
    s.colorMode = colorMode;
    // Shadow removal, the date mark and the custom mark are turned off so that only the crop and
    // colour modes act.
    s.removeShadow = 0;
    s.dateMark = 0;
    s.customMark = 0;
    return s;
}

bool OnlyBlackAndWhite(const cv::Mat& m) {
    if (m.empty() || m.type() != CV_8UC1) return false;
    // The image passes only when every pixel is exactly 0 or 255.
    const int extremes = cv::countNonZero(m == 0) + cv::countNonZero(m == 255);
    return extremes == static_cast<int>(m.total());
}

TEST(ImageSaverProcess, AutomaticCropStraightensOneSkewedPage) {
    const cv::Size pageSize = Sized(1000, 700);
    // The page is turned by 12 degrees around its centre in a 2000 × 1500 frame.
    const scene::Quad quad = scene::TurnedRect(cv::Point2f(1000, 750) * kS, cv::Size2f(pageSize), 12.0);
    const cv::Mat frame = scene::Frame(Sized(2000, 1500), {{FramedPage(pageSize), quad}});
    for (int repair : {0, 1}) {
        CImageSaver saver;
        CSystemInfo s = Settings(1);
        s.repairDeformation = repair;
        saver.SetSettings(s);
        std::vector<cv::Mat> out;
        cv::Mat input = frame.clone();
        // ProcessFrame returns 0 on success in these tests, and both repair settings must give
        // exactly one page.
        ASSERT_EQ(saver.ProcessFrame(&input, &out, cv::Mat()), 0);
        ASSERT_EQ(out.size(), 1u) << "repair " << repair;
        const double aspect = static_cast<double>(out[0].cols) / out[0].rows;
        // Dividing by the page's own aspect must give 1 within 2%, so the cut keeps its
        // proportions and orientation with the longer side horizontal.
        EXPECT_NEAR(aspect / (1000.0 / 700.0), 1.0, 0.02) << "repair " << repair;
        EXPECT_LT(std::abs(FrameSkew(out[0])), 1.0) << "repair " << repair;
    }
}

TEST(ImageSaverProcess, MultiDocumentCropKeepsDetectionOrder) {
    const std::vector<cv::Size> sizes = {Sized(500, 380), Sized(420, 560), Sized(600, 300)};
    const std::vector<cv::Point2f> centres = {{380, 350}, {1050, 450}, {1500, 1150}};
    std::vector<std::pair<cv::Mat, scene::Quad>> pages;
    for (size_t i = 0; i < sizes.size(); ++i)
        pages.push_back(
            {FramedPage(sizes[i]), scene::TurnedRect(centres[i] * kS, cv::Size2f(sizes[i]), 4.0 * i)});
    const cv::Mat frame = scene::Frame(Sized(2000, 1500), pages);

    std::vector<cv::RotatedRect> found;
    // The detector must first find exactly three documents, so the saver's outputs can be matched
    // to them one by one.
    ASSERT_TRUE(imaging::DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, frame, 8.0));
    ASSERT_EQ(found.size(), 3u);

    CImageSaver saver;
    CSystemInfo s = Settings(1);
    s.multiDocument = true;
    saver.SetSettings(s);
    std::vector<cv::Mat> out;
    cv::Mat input = frame.clone();
    ASSERT_EQ(saver.ProcessFrame(&input, &out, cv::Mat()), 0);
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Output i must match detection i in width and height within 3 pixels, which shows that
        // the detection order is kept.
        const cv::RotatedRect r = imaging::NormalizeRectAngle(found[i]);
        EXPECT_NEAR(out[i].cols, r.size.width, 3) << i;
        EXPECT_NEAR(out[i].rows, r.size.height, 3) << i;
    }
}

TEST(ImageSaverProcess, FallbacksAndCustomCrop) {
    cv::Mat table(600, 800, CV_8UC3);
    // Uniform noise between 50 and 60 gives no document edges to find.
    cv::randu(table, 50, 60);  // an empty table, no document
    struct Case {
        const char* label;
        int cropMode;
        bool multi;
        IntRect rect;
        std::vector<cv::Size> expected;
        bool sharesFrame;
    };
    // The custom rectangles act as left, top, right and bottom. For example, {100, 50, 300, 250}
    // gives 200 × 200, and {700, 500, 900, 700} is clamped to the 800 × 600 frame and gives 100 ×
    // 100. A rectangle fully outside the frame or inverted gives no output at all.
    const Case cases[] = {
        {"no document", 1, false, {}, {{800, 600}}, true},
        {"no document, several", 1, true, {}, {{800, 600}}, true},
        {"crop off", 0, false, {}, {{800, 600}}, true},
        {"unknown crop mode", 7, false, {}, {{800, 600}}, true},
        {"custom inside", 2, false, {100, 50, 300, 250}, {{200, 200}}, false},
        {"custom clamped", 2, false, {700, 500, 900, 700}, {{100, 100}}, false},
        {"custom outside", 2, false, {900, 700, 1000, 800}, {}, false},
        {"custom inverted", 2, false, {300, 300, 100, 100}, {}, false},
        {"custom tiny", 2, false, {10, 10, 11, 11}, {{1, 1}}, false},
    };
    for (const Case& c : cases) {
        CImageSaver saver;
        CSystemInfo s = Settings(c.cropMode);
        s.multiDocument = c.multi;
        s.cropRect = c.rect;
        saver.SetSettings(s);
        cv::Mat frame = table.clone();
        std::vector<cv::Mat> out;
        ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0) << c.label;
        ASSERT_EQ(out.size(), c.expected.size()) << c.label;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].size(), c.expected[i]) << c.label;
        if (c.sharesFrame && !out.empty()) {
            // Without a crop the result shares the frame's buffer instead of copying it.
            EXPECT_EQ(out[0].data, frame.data) << c.label;
        }
    }
}

TEST(ImageSaverProcess, EmptyFramesAndTinyFrames) {
    CImageSaver saver;
    std::vector<cv::Mat> out;
    cv::Mat empty;
    // An empty frame or a null frame returns 1 and adds nothing to the output.
    EXPECT_EQ(saver.ProcessFrame(&empty, &out, cv::Mat()), 1);
    EXPECT_EQ(saver.ProcessFrame(nullptr, &out, cv::Mat()), 1);
    EXPECT_TRUE(out.empty());
    cv::Mat single(5, 5, CV_8UC3, cv::Scalar(1, 2, 3));
    saver.ProcessSingleFrame(&single, &empty);
    // An empty source clears the single-frame output, which held a 5×5 image.
    EXPECT_TRUE(single.empty());

    // Tiny frames go through every crop and colour mode without failing.
    for (int crop : {0, 1, 2})
        for (int colour : {0, 1, 2, 3})
            for (cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(9, 9)}) {
                CImageSaver s;
                CSystemInfo settings = Settings(crop, colour);
                // A 1×1 custom rectangle fits inside even the 1×1 frame, so every crop mode has
                // something to cut.
                settings.cropRect = {0, 0, 1, 1};
                settings.removeShadow = 1;
                s.SetSettings(settings);
                cv::Mat frame(size, CV_8UC3, cv::Scalar(200, 200, 200));
                out.clear();
                // Each of the 3 × 4 × 3 combinations, with shadow removal on, must succeed with
                // exactly one output and a non-empty single frame.
                EXPECT_EQ(s.ProcessFrame(&frame, &out, cv::Mat()), 0);
                EXPECT_EQ(out.size(), 1u);
                cv::Mat single2;
                s.ProcessSingleFrame(&single2, &frame);
                EXPECT_FALSE(single2.empty());
            }
}

TEST(ImageSaverProcess, KeepsOnlyTheLargestImageWithoutMultiDocument) {
    CImageSaver saver;
    saver.SetSettings(Settings(0));
    cv::Mat frame(100, 100, CV_8UC3, cv::Scalar::all(9));
    // The list already holds two images when ProcessFrame runs, and it is not cleared first.
    std::vector<cv::Mat> out{cv::Mat(50, 300, CV_8UC3), cv::Mat(150, 100, CV_8UC3)};
    const uchar* first = out[0].data;
    ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
    ASSERT_EQ(out.size(), 1u);
    // The frame's 100 × 100 = 10000 loses to both 15000-pixel entries, and of those the earlier
    // one is kept.
    EXPECT_EQ(out[0].data, first);  // 300 × 50 ties with 100 × 150 and comes first
}

TEST(ImageSaverProcess, ColourModes) {
    cv::Mat page = FramedPage({400, 300});
    cv::putText(page, "Colour mode 42", {80, 150}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(40, 60, 200), 2);
    for (int colour : {0, 1, 2, 3}) {
        CImageSaver saver;
        saver.SetSettings(Settings(0, colour));
        cv::Mat frame = page.clone();
        std::vector<cv::Mat> out;
        ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
        ASSERT_EQ(out.size(), 1u);
        switch (colour) {
            case 0:
                // Mode 0 leaves the frame unchanged.
                EXPECT_EQ(cv::norm(out[0], page, cv::NORM_INF), 0);
                break;
            case 1: {
                ASSERT_EQ(out[0].type(), CV_8UC1);
                cv::Mat expected;
                // Mode 1 must equal cv::cvtColor with COLOR_RGB2GRAY applied to BGR data, so the
                // first channel takes the 0.299 weight.
                cv::cvtColor(page, expected, cv::COLOR_RGB2GRAY);
                EXPECT_EQ(cv::norm(out[0], expected, cv::NORM_INF), 0);
                break;
            }
            case 2:
                EXPECT_TRUE(OnlyBlackAndWhite(out[0]));
                // Mode 2 gives only 0 and 255, with more than 100 black pixels from the frame and
                // the text.
                EXPECT_GT(cv::countNonZero(out[0] == 0), 100);
                break;
            case 3: {
                cv::Mat expected;
                // Mode 3 gives the inverse, 255 minus every channel.
                cv::subtract(cv::Scalar::all(255), page, expected);
                EXPECT_EQ(cv::norm(out[0], expected, cv::NORM_INF), 0);
                break;
            }
        }
    }
}

TEST(ImageSaverProcess, BinarisationFactorFollowsTheDocumentCamera) {
    // the saver's own settings decide, whatever the branding record holds
    BrandingRecord().m_matchedDeviceIds = {"", "", "1012", "1772"};
    struct Case {
        std::string vid, pid;
        double factor;
    };
    const Case cases[] = {
        {"1772", "1012", 0.5},  {"1012", "1772", 0.4}, {"1772x", "1012", 0.4},
        {"192.168.1.9", "0", 0.4},  // the network scanner
        {"", "", 0.4},
    };
    for (const Case& c : cases) {
        CImageSaver saver;
        CSystemInfo settings;
        settings.docVid = c.vid;
        settings.docPid = c.pid;
        saver.SetSettings(settings);
        EXPECT_DOUBLE_EQ(saver.DocumentCameraFactor(), c.factor) << c.vid << " " << c.pid;
    }
    // Clearing the global record keeps these ids from reaching later tests.
    BrandingRecord().m_matchedDeviceIds.clear();

    // The black-and-white colour mode uses it: on a textured page the larger factor leaves less black.
    cv::Mat texture(300, 300, CV_8UC1);
    // The fixed seed 3 makes the texture repeatable, and the blur softens it into the fine grain
    // the binarisation reacts to.
    cv::RNG(3).fill(texture, cv::RNG::UNIFORM, 90, 230);
    cv::GaussianBlur(texture, texture, cv::Size(3, 3), 0);
    cv::Mat page;
    cv::cvtColor(texture, page, cv::COLOR_GRAY2BGR);
    int black[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        CSystemInfo settings = Settings(0, 2);
        // The first saver gets a pair outside the matched one (factor 0.4), and the second gets
        // the matched pair (factor 0.5).
        settings.docVid = i == 0 ? "046D" : "1772";
        settings.docPid = i == 0 ? "0825" : "1012";
        CImageSaver saver;
        saver.SetSettings(settings);
        cv::Mat frame = page.clone();
        std::vector<cv::Mat> out;
        ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_TRUE(OnlyBlackAndWhite(out[0]));
        black[i] = cv::countNonZero(out[0] == 0);
    }
    EXPECT_GT(black[1], 0);
    // The 0.5 factor must leave some black, but less than the 0.4 factor does.
    EXPECT_LT(black[1], black[0]);
}

// ---- Watermark ----

class WatermarkTest : public ::testing::Test {
protected:
    // Each returned saver holds a pointer to the fixture's renderer_, so it has to be used while
    // the fixture is alive. The colour is read with red in the low byte, so 0x0000FF is pure red.
    CImageSaver Saver(int colour, int position, int transparency, int size = 20, int markColour = 0x0000FF) {
        CImageSaver saver;
        CSystemInfo s = Settings(0, colour);
        s.customMark = 1;
        s.markText = "ABCDE";
        s.markPosition = position;
        s.markTransparency = transparency;
        s.markSize = size;
        s.markColor = markColour;
        saver.SetSettings(s);
        saver.SetTextRenderer(&renderer_);
        return saver;
    }
    BlockRenderer renderer_;
};

TEST_F(WatermarkTest, RedTextAtBottomRightOnWhite) {
    // Position 3 is the bottom-right corner and transparency 0 is fully opaque, on a 300 × 200
    // white page.
    CImageSaver saver = Saver(0, 3, 0);
    const cv::Mat white(200, 300, CV_8UC3, cv::Scalar::all(255));
    cv::Mat frame = white.clone();
    std::vector<cv::Mat> out;
    ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
    ASSERT_EQ(out.size(), 1u);
    // A size-20 mark asks the renderer for Arial at 20 pixels high with weight 400.
    EXPECT_EQ(renderer_.lastFont.family, "Arial");
    EXPECT_EQ(renderer_.lastFont.pixelHeight, 20);
    EXPECT_EQ(renderer_.lastFont.weight, 400);
    const cv::Mat& img = out[0];
    int changed = 0;
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x) {
            const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
            if (p == cv::Vec3b(255, 255, 255)) continue;
            ++changed;
            EXPECT_GE(x, img.cols - 40);
            EXPECT_GE(y, img.rows - 20);
            EXPECT_GT(p[2], p[0] + 200);  // red far above blue
        }
    // Exactly the 38 × 18 text block inside the 40 × 20 canvas changes. It sits in the last 40
    // columns and 20 rows, and its pixels are strongly red.
    EXPECT_EQ(changed, 38 * 18);
}

// "ABCDE" at 20 pixels is a canvas of 40 × 20 with the text from (1, 1) to (38, 18). On a page 50 wide
// it fits (within the margin of 1/32 of each side) and is placed as it is; on a page 30 wide it would
// stick out on the left or right: it is drawn at 15 pixels instead (a canvas of 30 × 15, text 28 × 13),
// whole.
TEST_F(WatermarkTest, PlacementBlendAndATextTooWideDrawnSmaller) {
    struct Case {
        int pageWidth;
        int position;
        cv::Point firstTextPixel;  // top-left text pixel
        cv::Size text;
        int pixelHeight;
    };
    const Case cases[] = {
        {50, 0, {1, 1}, {38, 18}, 20},   {50, 1, {11, 1}, {38, 18}, 20}, {50, 2, {1, 41}, {38, 18}, 20},
        {50, 3, {11, 41}, {38, 18}, 20}, {50, 4, {6, 21}, {38, 18}, 20}, {30, 0, {1, 1}, {28, 13}, 15},
        {30, 1, {1, 1}, {28, 13}, 15},   {30, 2, {1, 46}, {28, 13}, 15}, {30, 3, {1, 46}, {28, 13}, 15},
        {30, 4, {1, 23}, {28, 13}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.pageWidth) + " wide, position " + std::to_string(c.position));
        const cv::Mat base(60, c.pageWidth, CV_8UC3, cv::Scalar(100, 100, 100));
        // Transparency 25 keeps 0.75 of the text: red 0.75 · 100 + 25 = 100, green 0.75 · 200 + 25
        // = 175 and blue 0 + 25 = 25, which gives BGR (25, 175, 100).
        CImageSaver saver = Saver(0, c.position, 25, 20, 0x00C864);  // red 0x64, green 0xC8, blue 0
        cv::Mat img = base.clone();
        // SetWatermark takes the text, kind, transparency, position, size and colour.
        // DrawWatermark then draws the stored mark straight onto img.
        ASSERT_TRUE(saver.SetWatermark("ABCDE", 0, 25, c.position, 20, 0x00C864));
        saver.DrawWatermark(img, saver.Watermark());
        EXPECT_EQ(renderer_.lastFont.pixelHeight, c.pixelHeight);
        for (int y = 0; y < img.rows; ++y)
            for (int x = 0; x < img.cols; ++x) {
                const bool inText = x >= c.firstTextPixel.x && x < c.firstTextPixel.x + c.text.width &&
                                    y >= c.firstTextPixel.y && y < c.firstTextPixel.y + c.text.height;
                // 0.75 of the text colour plus 0.25 of 100, truncated.
                const cv::Vec3b expected = inText ? cv::Vec3b(25, 175, 100) : cv::Vec3b(100, 100, 100);
                // ASSERT stops at the first wrong pixel instead of reporting the rest of the
                // image.
                ASSERT_EQ(img.at<cv::Vec3b>(y, x), expected) << "at " << x << "," << y;
            }
    }
}

TEST_F(WatermarkTest, TransparencyExtremesAndGreyImages) {
    cv::Mat colourPage(120, 200, CV_8UC3);
    cv::randu(colourPage, 0, 256);
    CImageSaver invisible = Saver(0, 4, 100);
    cv::Mat frame = colourPage.clone();
    std::vector<cv::Mat> out;
    invisible.ProcessFrame(&frame, &out, cv::Mat());
    ASSERT_EQ(out.size(), 1u);
    // At transparency 100 the mark is invisible, and the random colour page comes back exactly as
    // it was.
    EXPECT_EQ(cv::norm(out[0], colourPage, cv::NORM_INF), 0);

    cv::Mat greyPage(120, 200, CV_8UC1);
    cv::randu(greyPage, 0, 256);
    for (int t : {100, 0}) {
        // Colour mode 1 with a single-channel page checks that the mark is converted to grey
        // before the blend.
        CImageSaver saver = Saver(1, 0, t);
        cv::Mat grey = greyPage.clone();
        ASSERT_TRUE(saver.SetWatermark("AB", 0, t, 0, 10, 0x0000FF));
        saver.DrawWatermark(grey, saver.Watermark());
        ASSERT_EQ(grey.type(), CV_8UC1);
        if (t == 100) {
            EXPECT_EQ(cv::norm(grey, greyPage, cv::NORM_INF), 0);
        } else {
            // Solid red through the grey conversion: 0.114 · 255 in the text, the page elsewhere.
            EXPECT_EQ(grey.at<uchar>(5, 5), 29);
            EXPECT_EQ(grey.at<uchar>(50, 100), greyPage.at<uchar>(50, 100));
        }
    }
}

TEST_F(WatermarkTest, KeyGreyTextIsNotDrawn) {
    // The mark uses grey 0xA8A8A8 at full opacity.
    CImageSaver saver = Saver(0, 0, 0, 20, 0xA8A8A8);
    cv::Mat img(50, 50, CV_8UC3, cv::Scalar::all(255));
    ASSERT_TRUE(saver.SetWatermark("X", 0, 0, 0, 20, 0xA8A8A8));
    saver.DrawWatermark(img, saver.Watermark());
    // Text in this exact grey changes no channel of the white page.
    EXPECT_EQ(cv::countNonZero(img.reshape(1) != 255), 0);
}

TEST_F(WatermarkTest, RejectedWatermarkKeepsTheImages) {
    struct Case {
        int position;
        int size;
        int transparency;
    };
    // Each case is out of range in one way: position 5, size 0, position −1 or transparency 101.
    for (const Case& c : {Case{5, 20, 0}, Case{0, 0, 0}, Case{-1, 20, 0}, Case{0, 20, 101}}) {
        CImageSaver saver = Saver(0, c.position, c.transparency, c.size);
        const cv::Mat page(80, 80, CV_8UC3, cv::Scalar::all(255));
        cv::Mat frame = page.clone();
        std::vector<cv::Mat> out;
        ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
        ASSERT_EQ(out.size(), 1u);
        // With the mark rejected, both the frame path and the single-frame path return the page
        // unchanged.
        EXPECT_EQ(cv::norm(out[0], page, cv::NORM_INF), 0);
        cv::Mat single;
        saver.ProcessSingleFrame(&single, &page);
        EXPECT_EQ(cv::norm(single, page, cv::NORM_INF), 0);
    }
    // No rejected mark ever reaches the renderer.
    EXPECT_EQ(renderer_.calls, 0);
}

TEST_F(WatermarkTest, SetWatermarkRules) {
    CImageSaver saver;
    struct Case {
        const char* text;
        int kind, transparency, position, size;
        bool result;
        bool stored;
    };
    const Case cases[] = {
        {"T", 0, 50, 2, 12, true, true},   {nullptr, 0, 50, 2, 12, true, false},
        {"T", -1, 500, 9, 0, true, false}, {"T", 1, 50, 2, 12, false, false},
        {"T", 2, 50, 2, 12, false, false}, {"T", 0, 50, 5, 12, false, false},
        {"T", 0, -1, 2, 12, false, false}, {"T", 0, 50, 2, 0, false, false},
        {"T", 0, 0, 4, 1, true, true},
    };
    for (const Case& c : cases) {
        // Storing "old" before each case shows that both the clearing calls and the refused calls
        // leave the text empty rather than keeping the previous one.
        ASSERT_TRUE(saver.SetWatermark("old", 0, 10, 1, 10, 0));
        EXPECT_EQ(saver.SetWatermark(c.text, c.kind, c.transparency, c.position, c.size, 0x123456), c.result);
        EXPECT_EQ(saver.Watermark().text, c.stored ? "T" : "");
        if (c.stored) {
            EXPECT_EQ(saver.Watermark().position, c.position);
            EXPECT_EQ(saver.Watermark().colour, 0x123456);
            EXPECT_EQ(saver.Watermark().size, c.size);
            EXPECT_EQ(saver.Watermark().transparency, c.transparency);
        }
    }
}

TEST_F(WatermarkTest, BlackAndWhiteOrderDiffersBetweenFrameAndSingleFrame) {
    const cv::Mat page(200, 300, CV_8UC3, cv::Scalar::all(255));
    CImageSaver saver = Saver(2, 4, 50, 30, 0x0000FF);
    cv::Mat frame = page.clone();
    std::vector<cv::Mat> out;
    ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
    ASSERT_EQ(out.size(), 1u);
    // In the frame path the mark is drawn before the black-and-white conversion, so only 0 and 255
    // remain.
    EXPECT_TRUE(OnlyBlackAndWhite(out[0]));  // the watermark went through the binarisation

    cv::Mat single;
    saver.ProcessSingleFrame(&single, &page);
    ASSERT_EQ(single.type(), CV_8UC1);
    // In the single-frame path the half-transparent mark is blended onto the binarised page, which
    // leaves grey values. Each path renders the text, so the renderer is called more than once.
    EXPECT_FALSE(OnlyBlackAndWhite(single));  // drawn on the black-and-white page afterwards
    EXPECT_GT(renderer_.calls, 1);
}

TEST(ImageSaverTexts, LanguagesAndDefaults) {
    CImageSaver saver(3);
    // A new saver starts with colour and crop mode 0, 96 dpi on both axes, JPEG quality 80 and no
    // watermark text.
    EXPECT_EQ(saver.Settings().colorMode, 0);
    EXPECT_EQ(saver.Settings().cropMode, 0);
    EXPECT_EQ(saver.Settings().xDpi, 96);
    EXPECT_EQ(saver.Settings().yDpi, 96);
    EXPECT_EQ(saver.Settings().jpegQuality, 80);
    EXPECT_TRUE(saver.Watermark().text.empty());

    CSystemInfo s;
    s.colorMode = 2;
    s.jpegQuality = 55;
    // SetSettings replaces the settings, and the getter returns the new values.
    saver.SetSettings(s);
    EXPECT_EQ(saver.Settings().colorMode, 2);
    EXPECT_EQ(saver.Settings().jpegQuality, 55);
}

TEST(ImageSaverShadow, RemoveShadowWhitensPaperAndKeepsInk) {
    cv::Mat page(300, 400, CV_8UC3);
    for (int x = 0; x < page.cols; ++x)
        page.col(x).setTo(cv::Scalar::all(150 + 60 * x / page.cols));  // uneven paper
    cv::putText(page, "INK", {60, 180}, cv::FONT_HERSHEY_SIMPLEX, 3.0, cv::Scalar(20, 20, 120), 8);
    CImageSaver saver;
    CSystemInfo s = Settings(0, 0);
    s.removeShadow = 1;
    saver.SetSettings(s);
    cv::Mat frame = page.clone();
    std::vector<cv::Mat> out;
    ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
    ASSERT_EQ(out.size(), 1u);
    // Shadow removal in colour mode 0 turns the paper at both ends of the gradient pure white.
    EXPECT_EQ(out[0].at<cv::Vec3b>(20, 20), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(out[0].at<cv::Vec3b>(280, 380), cv::Vec3b(255, 255, 255));
    int keptInk = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 60; x < 300; ++x)
            if (out[0].at<cv::Vec3b>(y, x) == cv::Vec3b(20, 20, 120)) ++keptInk;
    // More than 1000 pixels in the text area keep the ink's exact BGR (20, 20, 120).
    EXPECT_GT(keptInk, 1000);
}

TEST(ImageSaverShadow, GreyPagesAreWhitenedOtherModesUntouched) {
    cv::Mat page(240, 320, CV_8UC3);
    for (int x = 0; x < page.cols; ++x) page.col(x).setTo(cv::Scalar::all(140 + 80 * x / page.cols));
    cv::putText(page, "GREY", {40, 150}, cv::FONT_HERSHEY_SIMPLEX, 2.5, cv::Scalar(30, 30, 30), 6);
    for (int colour : {1, 2, 3}) {
        std::vector<cv::Mat> plain, shadow;
        for (int remove : {0, 1}) {
            CImageSaver saver;
            CSystemInfo s = Settings(0, colour);
            s.removeShadow = remove;
            saver.SetSettings(s);
            cv::Mat frame = page.clone();
            ASSERT_EQ(saver.ProcessFrame(&frame, remove ? &shadow : &plain, cv::Mat()), 0);
        }
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(shadow.size(), 1u);
        if (colour == 1) {
            cv::Mat expected;
            // In grey mode the shadow result must equal WhitenDocument with threshold 50 run on
            // the plain grey output, and it must differ from that plain output.
            ASSERT_TRUE(imaging::CImageProcess().WhitenDocument(&expected, plain[0], 50));
            EXPECT_EQ(cv::norm(shadow[0], expected, cv::NORM_INF), 0);
            EXPECT_GT(cv::norm(shadow[0], plain[0], cv::NORM_INF), 0);
        } else {
            // In black-and-white and inverted modes, shadow removal changes nothing.
            EXPECT_EQ(cv::norm(shadow[0], plain[0], cv::NORM_INF), 0) << colour;
        }
    }
}

// ---- Single-file writers ----

class SingleFileTest : public filestest::TempFolder {};

TEST_F(SingleFileTest, JpegAndTiffPaths) {
    CImageSaver saver;
    CSystemInfo s;
    s.xDpi = 300;
    s.yDpi = 200;
    saver.SetSettings(s);
    const cv::Mat page(40, 60, CV_8UC1, cv::Scalar(255));
    std::string out = "stale";
    // SaveJpeg appends the extension and reports the written path. The "%d" in the name is kept
    // literally and not formatted.
    saver.SaveJpeg(&out, page, Path("a%d"));
    EXPECT_EQ(out, Path("a%d.jpg"));
    const std::vector<unsigned char> jpeg = filestest::ReadBytes(out);
    ASSERT_GT(jpeg.size(), 18u);
    // In the JFIF header, byte 13 is the density unit, and bytes 14–15 and 16–17 hold the x and y
    // densities, big-endian.
    EXPECT_EQ(jpeg[13], 1);  // JFIF density unit: dots per inch
    EXPECT_EQ(jpeg[14] * 256 + jpeg[15], 300);
    EXPECT_EQ(jpeg[16] * 256 + jpeg[17], 200);

    saver.SaveTiff(&out, page, Path("b"));
    EXPECT_EQ(out, Path("b.tif"));
    EXPECT_TRUE(std::filesystem::exists(out));

    // Both writers are run through member pointers. An empty path, an empty image or a failed
    // write must each clear the reported path.
    for (auto write : {&CImageSaver::SaveJpeg, &CImageSaver::SaveTiff}) {
        out = "stale";
        (saver.*write)(&out, page, "");
        EXPECT_EQ(out, "");
        out = "stale";
        (saver.*write)(&out, cv::Mat(), Path("c"));
        EXPECT_EQ(out, "");
        out = "stale";
        (saver.*write)(&out, page, Path("missing/folder/d"));  // the writer fails
        EXPECT_EQ(out, "");
    }
}

}  // namespace

namespace {

// ---- Small documents with deformation repair ----

// A small card: light face, a dark photo box and a few text bars.
cv::Mat Card(cv::Size size) {
    cv::Mat card(size, CV_8UC3, cv::Scalar(222, 228, 230));
    // The photo box is a quarter of the width and half of the height and sits near the right edge.
    // Four 2-pixel text bars sit on the left half.
    const int pw = size.width / 4, ph = size.height / 2;
    cv::rectangle(card, cv::Rect(size.width - pw - size.width / 12, size.height / 5, pw, ph),
                  cv::Scalar(90, 80, 70), cv::FILLED);
    for (int i = 0; i < 4; ++i)
        cv::rectangle(card,
                      cv::Rect(size.width / 12, size.height / 6 + i * size.height / 6, size.width / 2, 2),
                      cv::Scalar(50, 50, 60), cv::FILLED);
    return card;
}

// Two cards side by side on a frame, turned by a few degrees that depend on the seed.
cv::Mat TwoCards(cv::Size frameSize, cv::Size card, unsigned seed) {
    // The seeded RNG makes each placement repeatable. Centres are at 30% and 70% of the width,
    // jittered by up to 10 pixels across and 20 down, with angles up to ±8 degrees.
    cv::RNG rng(seed);
    std::vector<std::pair<cv::Mat, scene::Quad>> pages;
    for (int i = 0; i < 2; ++i) {
        const cv::Point2f centre(frameSize.width * (i == 0 ? 0.3f : 0.7f) + rng.uniform(-10.f, 10.f),
                                 frameSize.height * 0.5f + rng.uniform(-20.f, 20.f));
        pages.push_back({Card(card), scene::TurnedRect(centre, cv::Size2f(card), rng.uniform(-8.0, 8.0))});
    }
    return scene::Frame(frameSize, pages, seed + 1);
}

TEST(ImageSaverProcess, SmallCardsSurviveDeformationRepair) {
    // Cards only some 20 pixels high at the detector's working scale: the refinement cannot find four
    // separate sides, and each card then comes out as its deskewed crop instead of being lost. Larger
    // cards are refined, one page each. The sanitizer trees try fewer seeds of each size.
    struct Case {
        cv::Size frame, card;
        unsigned seeds;
    };
    constexpr bool kFewer = testsupport::kSanitizerTree;
    // The first two sizes give cards too small for the refinement, and the last size gives cards
    // large enough to be refined.
    const Case cases[] = {{{640, 480}, {140, 90}, kFewer ? 2u : 5u},
                          {{1920, 1080}, {171, 110}, kFewer ? 1u : 2u},
                          {{1280, 960}, {380, 240}, 1}};
    for (const Case& c : cases) {
        for (unsigned seed = 0; seed < c.seeds; ++seed) {
            SCOPED_TRACE(testing::Message() << c.frame << " card " << c.card << " seed " << seed);
            const cv::Mat frame = TwoCards(c.frame, c.card, seed);
            std::vector<cv::RotatedRect> found;
            // The detector must find both cards first, so that a wrong output count points at the
            // saver.
            ASSERT_TRUE(imaging::DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, frame, 8.0));
            ASSERT_EQ(found.size(), 2u);
            for (bool multi : {true, false}) {
                CImageSaver saver;
                CSystemInfo s = Settings(1);
                s.multiDocument = multi;
                s.repairDeformation = 1;
                saver.SetSettings(s);
                std::vector<cv::Mat> out;
                cv::Mat input = frame.clone();
                ASSERT_EQ(saver.ProcessFrame(&input, &out, cv::Mat()), 0);
                // With multiDocument on, each card becomes one page. With it off, a single page
                // covers both cards.
                ASSERT_EQ(out.size(), multi ? 2u : 1u) << "multi " << multi;
                if (!multi) {
                    // The rectangle around both cards, not the whole frame.
                    EXPECT_LT(out[0].total(), frame.total() / 2);
                    continue;
                }
                for (const cv::Mat& page : out) {
                    const int longer = std::max(page.cols, page.rows),
                              shorter = std::min(page.cols, page.rows);
                    // Whatever the orientation of the output, its longer side must match the
                    // card's width and its shorter side the card's height, each within 15%.
                    EXPECT_NEAR(longer, c.card.width, c.card.width * 0.15);
                    EXPECT_NEAR(shorter, c.card.height, c.card.height * 0.15);
                }
            }
        }
    }
}

}  // namespace
