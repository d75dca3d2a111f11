// Composing several camera pictures into one capture image, and scaling a picture and its crop box to
// the capture size.
#include "frame/FrameCompose.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using imaging::ComposeThreeImages;
using imaging::FrameRect;
using imaging::ResizeByFactors;
using imaging::ScaleRect;
using imaging::StackImages;

namespace {

// Builds a solid three-channel picture; the Scalar takes the channels in stored order, so bgr[0]
// fills the first stored channel.
cv::Mat Colour(int rows, int cols, cv::Vec3b bgr) {
    return cv::Mat(rows, cols, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
}

cv::Mat Grey(int rows, int cols, int value) {
    return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(value));
}

// True when every pixel of r inside image equals value (per channel); an empty r holds no pixel.
bool AllOf(const cv::Mat& image, const cv::Rect& r, const cv::Scalar& value) {
    // Returns early because several white strips checked below are zero wide whenever two picture
    // widths match, e.g. Rect(80, 0, 0, 20) in the 80-under-80 row.
    if (r.area() == 0) return true;
    const cv::Mat part = image(r);
    cv::Mat diff;
    cv::absdiff(part, value, diff);
    // absdiff works per channel; reshape(1) lays the channels out as one plane, since countNonZero
    // takes a single channel, so a mismatch in any one channel counts.
    return cv::countNonZero(diff.reshape(1)) == 0;
}

}  // namespace

// StackImages puts `second` in rows 0..19 and `first` in rows 20..49, so the result is 20 + 30 =
// 50 rows tall and as wide as the wider input.
TEST(FrameCompose, StackPutsTheSecondAboveTheFirstAndFillsTheNarrowerRowsWhite) {
    struct Row {
        int firstCols, secondCols;
    };
    // The three rows cover a narrower second, a wider second and equal widths. For Row{100, 60}
    // the width is 100, the white strip right of `second` is Rect(60, 0, 40, 20), and the strip
    // right of `first` is empty.
    for (const Row& row : {Row{100, 60}, Row{60, 100}, Row{80, 80}}) {
        SCOPED_TRACE(std::to_string(row.firstCols) + " under " + std::to_string(row.secondCols));
        const cv::Mat first = Colour(30, row.firstCols, {10, 20, 30});
        const cv::Mat second = Colour(20, row.secondCols, {40, 50, 60});
        const cv::Mat out = StackImages(first, second, CV_8UC3);
        ASSERT_EQ(CV_8UC3, out.type());
        const int width = std::max(row.firstCols, row.secondCols);
        ASSERT_EQ(cv::Size(width, 50), out.size());
        EXPECT_TRUE(AllOf(out, cv::Rect(0, 0, row.secondCols, 20), cv::Scalar(40, 50, 60)));
        EXPECT_TRUE(AllOf(out, cv::Rect(0, 20, row.firstCols, 30), cv::Scalar(10, 20, 30)));
        EXPECT_TRUE(
            AllOf(out, cv::Rect(row.secondCols, 0, width - row.secondCols, 20), cv::Scalar::all(255)));
        EXPECT_TRUE(AllOf(out, cv::Rect(row.firstCols, 20, width - row.firstCols, 30), cv::Scalar::all(255)));
    }
}

TEST(FrameCompose, StackConvertsInputsToTheResultType) {
    // a grey document page with a colour portrait: one channel, the portrait in grey on top
    const cv::Mat portrait = Colour(10, 40, {255, 0, 0});  // stored first channel weighs 0.299
    const cv::Mat grey = StackImages(Grey(30, 40, 200), portrait, CV_8UC1);
    ASSERT_EQ(CV_8UC1, grey.type());
    ASSERT_EQ(cv::Size(40, 40), grey.size());
    // 255 × 0.299 = 76.2, which lands on 76 in the 8-bit result.
    EXPECT_TRUE(AllOf(grey, cv::Rect(0, 0, 40, 10), cv::Scalar(76)));
    EXPECT_TRUE(AllOf(grey, cv::Rect(0, 10, 40, 30), cv::Scalar(200)));

    // a grey input in a three-channel result is turned into colour, not copied as raw bytes
    const cv::Mat colour = StackImages(Colour(30, 40, {1, 2, 3}), Grey(10, 40, 90), CV_8UC3);
    ASSERT_EQ(CV_8UC3, colour.type());
    // The grey 90 is repeated into all three channels.
    EXPECT_TRUE(AllOf(colour, cv::Rect(0, 0, 40, 10), cv::Scalar(90, 90, 90)));
    EXPECT_TRUE(AllOf(colour, cv::Rect(0, 10, 40, 30), cv::Scalar(1, 2, 3)));
}

// An empty input gives an empty result, as does an unsupported type: a 16-bit or float result
// type, or a float input.
TEST(FrameCompose, EmptyOrUnsupportedInputsGiveAnEmptyImage) {
    const cv::Mat a = Colour(4, 4, {1, 1, 1});
    EXPECT_TRUE(StackImages(cv::Mat(), a, CV_8UC3).empty());
    EXPECT_TRUE(StackImages(a, cv::Mat(), CV_8UC1).empty());
    EXPECT_TRUE(StackImages(a, a, CV_16UC1).empty());
    EXPECT_TRUE(StackImages(a, cv::Mat(4, 4, CV_32FC1, cv::Scalar(1)), CV_8UC3).empty());
    EXPECT_TRUE(ComposeThreeImages(cv::Mat(), a, a, CV_8UC3).empty());
    EXPECT_TRUE(ComposeThreeImages(a, cv::Mat(), a, CV_8UC3).empty());
    EXPECT_TRUE(ComposeThreeImages(a, a, cv::Mat(), CV_8UC3).empty());
    EXPECT_TRUE(ComposeThreeImages(a, a, a, CV_32FC3).empty());
}

// The band is as tall as the taller of left and right. Both sit on the band's bottom edge, left at
// x = 0 and right at x = leftCols, with `bottom` below at y = band. For Row{200, 50, 60, 80, 70}:
// band 80, width max(200, 130) = 200, left in rows 30..79, right in rows 0..79.
TEST(FrameCompose, ThreeImagesSitBottomAlignedSideBySideAboveTheBottomImage) {
    struct Row {
        int bottomCols, leftRows, leftCols, rightRows, rightCols;
    };
    for (const Row& row : {Row{200, 50, 60, 80, 70}, Row{100, 80, 60, 50, 70}, Row{90, 40, 30, 40, 30}}) {
        SCOPED_TRACE(row.bottomCols);
        const cv::Mat bottom = Colour(100, row.bottomCols, {1, 2, 3});
        const cv::Mat left = Colour(row.leftRows, row.leftCols, {4, 5, 6});
        const cv::Mat right = Colour(row.rightRows, row.rightCols, {7, 8, 9});
        const cv::Mat out = ComposeThreeImages(bottom, left, right, CV_8UC3);
        const int band = std::max(row.leftRows, row.rightRows);
        const int width = std::max(row.bottomCols, row.leftCols + row.rightCols);
        ASSERT_EQ(cv::Size(width, 100 + band), out.size());
        EXPECT_TRUE(
            AllOf(out, cv::Rect(0, band - row.leftRows, row.leftCols, row.leftRows), cv::Scalar(4, 5, 6)));
        EXPECT_TRUE(AllOf(out, cv::Rect(row.leftCols, band - row.rightRows, row.rightCols, row.rightRows),
                          cv::Scalar(7, 8, 9)));
        EXPECT_TRUE(AllOf(out, cv::Rect(0, band, row.bottomCols, 100), cv::Scalar(1, 2, 3)));
        // the space above the shorter picture and right of the narrower parts is white
        EXPECT_TRUE(AllOf(out, cv::Rect(0, 0, row.leftCols, band - row.leftRows), cv::Scalar::all(255)));
        EXPECT_TRUE(
            AllOf(out, cv::Rect(row.leftCols, 0, row.rightCols, band - row.rightRows), cv::Scalar::all(255)));
        EXPECT_TRUE(
            AllOf(out, cv::Rect(row.bottomCols, band, width - row.bottomCols, 100), cv::Scalar::all(255)));
    }
}

TEST(FrameCompose, ThreeImagesInGreyConvertColourInputs) {
    const cv::Mat out =
        ComposeThreeImages(Grey(20, 40, 10), Colour(10, 20, {0, 0, 255}), Grey(10, 20, 30), CV_8UC1);
    ASSERT_EQ(CV_8UC1, out.type());
    // 255 × 0.114 = 29.07, stored as 29, so the red-only left picture must be weighed as RGB.
    EXPECT_TRUE(AllOf(out, cv::Rect(0, 0, 20, 10), cv::Scalar(29)));  // stored third channel weighs 0.114
    EXPECT_TRUE(AllOf(out, cv::Rect(20, 0, 20, 10), cv::Scalar(30)));
    EXPECT_TRUE(AllOf(out, cv::Rect(0, 10, 40, 20), cv::Scalar(10)));
}

TEST(FrameCompose, ScaleRectTruncatesEachEdgeTowardZeroWithItsOwnFactor) {
    struct Row {
        FrameRect in;
        double y, x;
        FrameRect out;
    };
    const Row rows[] = {
        {{100, 50, 201, 151}, 2.025, 2.025, {202, 101, 407, 305}},
        {{10, 10, 20, 20}, 3.0, 0.5, {5, 30, 10, 60}},  // x goes to left and right, y to top and bottom
        {{-3, -3, 3, 3}, 1.5, 1.5, {-4, -4, 4, 4}},
        {{7, 9, 11, 13}, 1.0, 1.0, {7, 9, 11, 13}},
    };
    for (const Row& row : rows) {
        // ScaleRect takes the y factor before the x factor.
        const FrameRect r = ScaleRect(row.in, row.y, row.x);
        EXPECT_EQ(row.out.left, r.left);
        EXPECT_EQ(row.out.top, r.top);
        EXPECT_EQ(row.out.right, r.right);
        EXPECT_EQ(row.out.bottom, r.bottom);
    }
}

TEST(FrameCompose, ResizeOnlyWhenAFactorLeavesTheBand) {
    const cv::Mat frame = Colour(960, 1280, {5, 6, 7});
    // 2592 / 1280 = 2.025, and 960 × 2.025 = 1944. (0.5, 1.5) gives 640 × 1440, so the first
    // factor scales the width.
    const cv::Mat doubled = ResizeByFactors(frame, 2592.0 / 1280, 2592.0 / 1280);
    EXPECT_EQ(cv::Size(2592, 1944), doubled.size());
    EXPECT_EQ(cv::Size(640, 1440), ResizeByFactors(frame, 0.5, 1.5).size());
    // inside 0.999 .. 1.001, or a factor that is not positive: the very same pixels
    for (auto [fx, fy] : {std::pair{1.0, 1.0}, {1.0009, 0.9991}, {0.0, 2.0}, {-1.0, -1.0}})
        EXPECT_EQ(frame.data, ResizeByFactors(frame, fx, fy).data) << fx << " " << fy;
    EXPECT_TRUE(imaging::FactorDiffers(1.0011));
    EXPECT_TRUE(imaging::FactorDiffers(0.9989));
    // The band edge 1.001 itself counts as unchanged; only a factor beyond it differs.
    EXPECT_FALSE(imaging::FactorDiffers(1.001));
}

namespace {

// A plain copy of a crop box, so that EXPECT_EQ can compare and print a whole box as one value.
struct Box {
    int left, top, right, bottom;
};

Box Of(const FrameRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

bool operator==(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ")";
}

}  // namespace

// ScaleDocumentFrame scales the frame to the capture width and the box by capture width over
// camera width. For example, 2592 / 1280 = 2.025 gives 2592 × 1944 and the same box as the first
// ScaleRect row. 1281 / 1280 ≈ 1.00078 stays in the band. An unknown (-1) or zero width leaves
// both untouched.
TEST(FrameCompose, DocumentFrameAndCropBoxFollowTheCaptureWidth) {
    struct Row {
        const char* name;
        cv::Size frame;
        int docWidth, cameraWidth;
        bool still;
        cv::Size size;
        Box box;
    };
    const Row rows[] = {
        {"camera at the capture width", {1280, 960}, 1280, 1280, false, {1280, 960}, {100, 50, 201, 151}},
        {"1280 camera, 2592 capture", {1280, 960}, 2592, 1280, false, {2592, 1944}, {202, 101, 407, 305}},
        {"inside the band", {1280, 960}, 1281, 1280, false, {1280, 960}, {100, 50, 201, 151}},
        {"capture width unknown", {1280, 960}, -1, 1280, false, {1280, 960}, {100, 50, 201, 151}},
        {"camera width unknown", {1280, 960}, 2592, -1, false, {1280, 960}, {100, 50, 201, 151}},
        {"camera width zero", {1280, 960}, 2592, 0, false, {1280, 960}, {100, 50, 201, 151}},
        // a still picture is scaled by its own larger side, the box by the camera's width
        {"still picture", {1600, 1200}, 2592, 1280, true, {2592, 1944}, {202, 101, 407, 305}},
        {"still picture turned", {1200, 1600}, 2592, 1280, true, {1944, 2592}, {202, 101, 407, 305}},
        {"still, camera width unknown", {1600, 1200}, 2592, -1, true, {2592, 1944}, {100, 50, 201, 151}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cv::Mat frame(row.frame, CV_8UC3, cv::Scalar(1, 2, 3));
        FrameRect box{100, 50, 201, 151};
        imaging::ScaleDocumentFrame(frame, box, row.docWidth, row.cameraWidth, row.still);
        EXPECT_EQ(row.size, frame.size());
        EXPECT_EQ(row.box, Of(box));
    }
}

// ScaleCameraPicture takes width over camera width as the factor along the picture's longer side,
// and height over camera height along the shorter side. So 640 × 480 becomes 1280 × 720, and the
// turned 480 × 640 becomes 720 × 1280. A 300 × 100 crop with factors 2 and 2 becomes 600 × 200.
TEST(FrameCompose, OtherCameraPicturesScaleWideAcrossAndTurnedPicturesCrosswise) {
    struct Row {
        const char* name;
        cv::Size picture;
        int width, height, cameraWidth, cameraHeight;
        cv::Size size;
    };
    const Row rows[] = {
        {"at its size", {640, 480}, 640, 480, 640, 480, {640, 480}},
        {"wide", {640, 480}, 1280, 720, 640, 480, {1280, 720}},
        {"turned", {480, 640}, 1280, 720, 640, 480, {720, 1280}},
        {"a crop of a wide picture", {300, 100}, 1280, 960, 640, 480, {600, 200}},
        {"configured size unknown", {640, 480}, -1, -1, 640, 480, {640, 480}},
        {"camera size unknown", {640, 480}, 1280, 960, 0, 0, {640, 480}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const cv::Mat picture(row.picture, CV_8UC3, cv::Scalar::all(9));
        EXPECT_EQ(row.size, imaging::ScaleCameraPicture(picture, row.width, row.height, row.cameraWidth,
                                                        row.cameraHeight)
                                .size());
    }
    const cv::Mat picture(cv::Size(480, 640), CV_8UC3, cv::Scalar::all(9));
    // The factor is 1280 / 640 = 2 on both sides, so 480 × 640 becomes 960 × 1280. A target of -1,
    // or one equal to the reference, returns the same pixels.
    EXPECT_EQ(cv::Size(960, 1280), imaging::ScaleUniformly(picture, 1280, 640).size());
    EXPECT_EQ(picture.data, imaging::ScaleUniformly(picture, -1, 640).data);
    EXPECT_EQ(picture.data, imaging::ScaleUniformly(picture, 640, 640).data);
}

// For the wide frame, the box {100, 100, 200, 300} becomes {200, 150, 400, 450}. For the turned
// frame, the factors swap to 1.5 across and 2 down, giving {150, 200, 300, 600} and a 1440 × 2560
// picture.
TEST(FrameCompose, InsetPicturesAndTheirCropBoxScaleWithTheFramesOwnFactors) {
    // capture 2560 × 1440 from a 1280 × 960 camera: 2 across the camera's width, 1.5 along its height
    struct Row {
        const char* name;
        cv::Size frame;
        cv::Size size;
        Box box;
    };
    const Row rows[] = {
        {"wide frame", {1280, 960}, {2560, 1440}, {200, 150, 400, 450}},
        {"turned frame", {960, 1280}, {1440, 2560}, {150, 200, 300, 600}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cv::Mat frame(row.frame, CV_8UC3, cv::Scalar::all(1));
        cv::Mat display(row.frame, CV_8UC3, cv::Scalar::all(2));
        FrameRect box{100, 100, 200, 300};
        imaging::ScaleInsetPictures(frame, display, box, 2560, 1440, 1280, 960);
        EXPECT_EQ(row.size, frame.size());
        EXPECT_EQ(row.size, display.size()) << "the display is cut where the document lies in the frame";
        EXPECT_EQ(row.box, Of(box));
    }
    // at the capture size, or with an unknown size, nothing changes
    for (auto [w, h] : {std::pair{1280, 960}, {-1, 960}, {1280, 0}}) {
        cv::Mat frame(960, 1280, CV_8UC3, cv::Scalar::all(1));
        cv::Mat display = frame.clone();
        FrameRect box{100, 100, 200, 300};
        imaging::ScaleInsetPictures(frame, display, box, w, h, 1280, 960);
        EXPECT_EQ(cv::Size(1280, 960), frame.size());
        EXPECT_EQ(cv::Size(1280, 960), display.size());
        EXPECT_EQ((Box{100, 100, 200, 300}), Of(box));
    }
}
