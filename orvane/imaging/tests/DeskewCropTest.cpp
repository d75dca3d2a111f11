#include "geometry/DeskewCrop.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "geometry/DocumentDetection.h"
#include "DocumentScene.h"
#include "TestWait.h"

using namespace imaging;

namespace {

const cv::Size kFrame(2000, 1500);
// The crop-with-margin and fallback scenes are drawn at half size in the sanitizer trees, where detection
// and refinement run many times slower; their checks do not depend on the size.
constexpr float kS = testsupport::kSanitizerTree ? 0.5f : 1.0f;

cv::Size Sized(int w, int h) {
    return {cvRound(w * kS), cvRound(h * kS)};
}
const cv::Size kSmallFrame = Sized(2000, 1500);

// A frame whose pixels encode their own position, so crops can be checked pixel by pixel.
cv::Mat PositionFrame(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            m.at<cv::Vec3b>(y, x) = {uchar(x % 200), uchar(y % 200), uchar((x + y) % 97)};
    return m;
}

// Source positions of the output corners of a perspective matrix (output corner order: top-left,
// top-right, bottom-right, bottom-left).
scene::Quad SourceCorners(const cv::Mat& m, cv::Size size) {
    const std::vector<cv::Point2f> out = {{0, 0},
                                          {float(size.width - 1), 0},
                                          {float(size.width - 1), float(size.height - 1)},
                                          {0, float(size.height - 1)}};
    std::vector<cv::Point2f> src;
    cv::perspectiveTransform(out, src, m.inv());
    return {src[0], src[1], src[2], src[3]};
}

}  // namespace

TEST(DeskewCrop, CropRectClipsToTheImage) {
    const cv::Mat src = PositionFrame(60, 80);
    struct Case {
        int x, y, w, h;
        bool ok;
        cv::Rect expected;
    };
    const Case cases[] = {
        {-10, 0, 50, 20, true, {0, 0, 40, 20}},
        {70, 50, 30, 30, true, {70, 50, 10, 10}},
        {5, 6, 7, 8, true, {5, 6, 7, 8}},
        {80, 0, 10, 10, false, {}},
        {-20, -20, 20, 50, false, {}},
        {10, 10, 0, 5, false, {}},
        {10, 10, -5, 5, false, {}},
        {0, 0, 2147483647, 2147483647, true, {0, 0, 80, 60}},
    };
    for (const auto& c : cases) {
        std::vector<cv::Mat> out(1);
        EXPECT_EQ(CropRect(src, &out, c.x, c.y, c.w, c.h), c.ok) << c.x << "," << c.y;
        ASSERT_EQ(out.size(), c.ok ? 2u : 1u);
        if (!c.ok) continue;
        ASSERT_EQ(out[1].size(), c.expected.size());
        EXPECT_EQ(cv::norm(out[1], src(c.expected), cv::NORM_INF), 0);
        EXPECT_NE(out[1].data, src.data);  // a copy, not a view
    }
    std::vector<cv::Mat> out;
    EXPECT_FALSE(CropRect(cv::Mat(), &out, 0, 0, 5, 5));
    EXPECT_FALSE(CropRect(src, nullptr, 0, 0, 5, 5));
    EXPECT_TRUE(out.empty());
}

TEST(DeskewCrop, RotatedCropBeyondFortyFiveDegreesEqualsTheTurnedRectangle) {
    const cv::Mat src = PositionFrame(400, 500);
    cv::Mat a, b;
    CropRotatedRect(&a, src, cv::RotatedRect({250, 200}, {120, 80}, 50));
    CropRotatedRect(&b, src, cv::RotatedRect({250, 200}, {80, 120}, -40));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.cols, 80);
    EXPECT_EQ(a.rows, 120);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);

    // Below -45 turns the other way, likewise.
    CropRotatedRect(&a, src, cv::RotatedRect({250, 200}, {120, 80}, -60));
    CropRotatedRect(&b, src, cv::RotatedRect({250, 200}, {80, 120}, 30));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);

    // Exactly 45 degrees: no swap.
    CropRotatedRect(&a, src, cv::RotatedRect({250, 200}, {120, 80}, 45));
    EXPECT_EQ(a.size(), cv::Size(120, 80));

    // Angle 0 is a plain copy of the rectangle.
    CropRotatedRect(&a, src, cv::RotatedRect({250, 200}, {100, 60}, 0));
    ASSERT_EQ(a.size(), cv::Size(100, 60));
    EXPECT_EQ(cv::norm(a, src(cv::Rect(200, 170, 100, 60)), cv::NORM_INF), 0);
}

TEST(DeskewCrop, RotatedCropStraightensTheContent) {
    // A page with a pattern, turned by 23 degrees; cutting its rectangle gives the page back.
    const cv::Mat page = scene::RenderPage({400, 300}, true, 40, 50, 20);
    cv::Mat frame(700, 800, CV_8UC3, cv::Scalar(30, 40, 50));
    const auto quad = scene::TurnedRect({400, 350}, {400, 300}, 23);
    scene::PlacePage(frame, page, quad);
    cv::Mat crop = CropRotatedRect(nullptr, frame, cv::RotatedRect({400, 350}, {400, 300}, 23));
    ASSERT_EQ(crop.size(), page.size());
    cv::Mat diff;
    cv::absdiff(crop(cv::Rect(3, 3, 394, 294)), page(cv::Rect(3, 3, 394, 294)), diff);
    EXPECT_LT(cv::mean(diff)[0], 12.0);
}

TEST(DeskewCrop, PixelsOutsideTheFrameAreWhite) {
    const cv::Mat src(100, 120, CV_8UC3, cv::Scalar(10, 20, 30));
    for (float angle : {0.0f, 30.0f, -70.0f}) {
        const cv::Mat crop = CropRotatedRect(nullptr, src, cv::RotatedRect({5, 5}, {60, 40}, angle));
        ASSERT_FALSE(crop.empty());
        int white = 0, inside = 0, other = 0;
        for (int y = 0; y < crop.rows; ++y)
            for (int x = 0; x < crop.cols; ++x) {
                const cv::Vec3b p = crop.at<cv::Vec3b>(y, x);
                if (p == cv::Vec3b(255, 255, 255)) {
                    ++white;
                } else if (p == cv::Vec3b(10, 20, 30)) {
                    ++inside;
                } else {
                    ++other;
                }
            }
        EXPECT_GT(white, crop.total() / 2) << angle;
        EXPECT_GT(inside, 0) << angle;
        // Only the bilinear seam at the frame edge may mix: never a black pixel.
        EXPECT_LT(other, crop.total() / 10) << angle;
        cv::Mat grey;
        cv::cvtColor(crop, grey, cv::COLOR_BGR2GRAY);
        double minVal = 0;
        cv::minMaxLoc(grey, &minVal);
        EXPECT_GE(minVal, 15) << angle;
    }
    const cv::Mat g(50, 50, CV_8UC1, cv::Scalar(0));
    const cv::Mat crop = CropRotatedRect(nullptr, g, cv::RotatedRect({0, 0}, {20, 20}, 10));
    EXPECT_EQ(crop.at<uchar>(0, 0), 255);
    EXPECT_EQ(crop.at<uchar>(19, 19), 0);
}

TEST(DeskewCrop, RotatedCropRefusesDegenerateInput) {
    const cv::Mat src = PositionFrame(50, 50);
    cv::Mat out = src.clone();
    EXPECT_TRUE(CropRotatedRect(&out, src, cv::RotatedRect({25, 25}, {0.5f, 10}, 0)).empty());
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(CropRotatedRect(nullptr, cv::Mat(), cv::RotatedRect({25, 25}, {10, 10}, 0)).empty());
    EXPECT_TRUE(RemapRotatedRect(cv::RotatedRect({25, 25}, {10, 10}, 0), nullptr, nullptr).empty());
    EXPECT_TRUE(RemapRotatedRect(cv::RotatedRect({25, 25}, {-10, 10}, 0), &out, &src).empty());
    EXPECT_TRUE(CropRotatedRect(nullptr, src, cv::RotatedRect({25, 25}, {1e9f, 1e9f}, 0)).empty());
    EXPECT_FALSE(CropRotatedRect(nullptr, src, cv::RotatedRect({25, 25}, {1, 1}, 0)).empty());
}

TEST(DeskewCrop, PerspectivePageIsRefinedToItsTrueShape) {
    // A page photographed at a slant: a trapezoid whose rough rectangle differs clearly from it.
    const scene::Quad quad = {cv::Point2f(470, 260), cv::Point2f(1530, 290), cv::Point2f(1640, 1250),
                              cv::Point2f(360, 1220)};
    const cv::Size pageSize(1200, 1000);
    const cv::Mat frame = scene::Frame(kFrame, {{scene::RenderPage(pageSize, true, 150, 100), quad}});

    cv::RotatedRect rough;
    ASSERT_TRUE(DetectDocument(&rough, 9, 3, 0.2f, 0.01f, frame, 8.0));
    const double roughError = scene::CornerError(quad, scene::Corners(rough));
    EXPECT_GT(roughError, 40.0);  // the fixture needs the refinement

    cv::Mat m;
    cv::Size size;
    const cv::Mat result = RefineDocumentEdges(&m, frame, rough, &size, 8.0, 9, 0, 0.2f, 3);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(cv::norm(result, m, cv::NORM_INF), 0);
    ASSERT_EQ(m.size(), cv::Size(3, 3));
    // All four sides come from Hough lines: every corner is close to the true one, far closer than the
    // rough rectangle's.
    const scene::Quad refined = SourceCorners(m, size);
    const double refinedError = scene::CornerError(quad, {refined.begin(), refined.end()});
    EXPECT_LT(refinedError, 12.0) << "rough " << roughError;

    // Its sides, as the angular corner order gives them: bottom side first, then the left side.
    const double bottom = cv::norm(quad[2] - quad[3]), left = cv::norm(quad[3] - quad[0]);
    EXPECT_NEAR(size.width, bottom, 0.02 * bottom);
    EXPECT_NEAR(size.height, left, 0.02 * left);

    cv::Mat page;
    StraightenDocument(&page, frame, rough, 8.0, 9, 0, 0.2f, 3);
    ASSERT_EQ(page.size(), size);
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    // The printed grid comes out straight: each grid line's darkest row (or column) varies by at most 3 px
    // along the line.
    const double sx = double(size.width) / pageSize.width, sy = double(size.height) / pageSize.height;
    for (int gy = 150; gy <= pageSize.height - 150; gy += 100) {
        std::vector<int> ys;
        for (int gx = 200; gx <= pageSize.width - 200; gx += 100) {
            const int x = int(gx * sx), y0 = int(gy * sy);
            int best = y0, bestVal = 256;
            for (int y = y0 - 25; y <= y0 + 25; ++y)
                if (grey.at<uchar>(y, x) < bestVal) bestVal = grey.at<uchar>(y, best = y);
            ys.push_back(best);
        }
        const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
        EXPECT_LE(*hi - *lo, 3) << "grid row " << gy;
    }
    for (int gx = 150; gx <= pageSize.width - 150; gx += 100) {
        std::vector<int> xs;
        for (int gy = 200; gy <= pageSize.height - 200; gy += 100) {
            const int y = int(gy * sy), x0 = int(gx * sx);
            int best = x0, bestVal = 256;
            for (int x = x0 - 25; x <= x0 + 25; ++x)
                if (grey.at<uchar>(y, x) < bestVal) bestVal = grey.at<uchar>(y, best = x);
            xs.push_back(best);
        }
        const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
        EXPECT_LE(*hi - *lo, 3) << "grid column " << gx;
    }
}

TEST(DeskewCrop, RefinementFollowsTheRoughRectangleWhereNoEdgeIsFound) {
    // No edges at all: every side falls back to the rough rectangle's own side.
    const cv::Mat flat(kSmallFrame, CV_8UC3, cv::Scalar(120, 120, 120));
    const cv::RotatedRect rough(cv::Point2f(1000, 700) * kS, cv::Size2f(800, 600) * kS, 10);
    cv::Size size;
    const cv::Mat m = RefineDocumentEdges(nullptr, flat, rough, &size, 8.0, 9, 0, 0.2f, 3);
    ASSERT_FALSE(m.empty());
    EXPECT_NEAR(size.width, rough.size.width, 3);
    EXPECT_NEAR(size.height, rough.size.height, 3);
    const scene::Quad expected = scene::TurnedRect(rough.center, rough.size, rough.angle);
    const scene::Quad got = SourceCorners(m, size);
    EXPECT_LT(scene::CornerError(expected, {got.begin(), got.end()}), 3.0);

    // A margin trims every side.
    cv::Size trimmed;
    RefineDocumentEdges(nullptr, flat, rough, &trimmed, 8.0, 9, 10, 0.2f, 3);
    EXPECT_EQ(trimmed, cv::Size(size.width - 20, size.height - 20));

    // A real page with one side missing (its lower part runs off the frame): that side follows the rough
    // rectangle, the others are still found.
    const scene::Quad off = scene::TurnedRect(cv::Point2f(1000, 1100) * kS, cv::Size2f(1000, 1000) * kS, 0);
    const cv::Mat frame = scene::Frame(kSmallFrame, {{scene::RenderPage(Sized(1000, 1000)), off}});
    cv::RotatedRect r;
    ASSERT_TRUE(DetectDocument(&r, 9, 3, 0.2f, 0.01f, frame, 8.0));
    cv::Mat page = StraightenDocument(nullptr, frame, r, 8.0, 9, 0, 0.2f, 3);
    EXPECT_FALSE(page.empty());
}

TEST(DeskewCrop, DegenerateRefinementFallsBackToTheRotatedCrop) {
    const cv::Mat flat(400, 400, CV_8UC3, cv::Scalar(120, 120, 120));
    cv::Mat m = cv::Mat::eye(3, 3, CV_64F);
    cv::Size size(7, 7);
    // A rectangle of no size gives parallel (coincident) sides and no corner.
    EXPECT_TRUE(RefineDocumentEdges(&m, flat, cv::RotatedRect({200, 200}, {0, 0}, 0), &size, 8, 9, 0, 0.2f, 3)
                    .empty());
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(size, cv::Size(0, 0));
    // A margin that eats the page.
    EXPECT_TRUE(
        RefineDocumentEdges(&m, flat, cv::RotatedRect({200, 200}, {100, 100}, 0), &size, 8, 9, 60, 0.2f, 3)
            .empty());
    // A page far larger than the frame.
    EXPECT_TRUE(
        RefineDocumentEdges(&m, flat, cv::RotatedRect({200, 200}, {5000, 100}, 0), &size, 8, 9, 0, 0.2f, 3)
            .empty());
    EXPECT_TRUE(RefineDocumentEdges(&m, cv::Mat(), cv::RotatedRect({200, 200}, {100, 100}, 0), &size, 8, 9, 0,
                                    0.2f, 3)
                    .empty());
    // Tiny frames give a matrix of their size or none, never a fault.
    for (cv::Size s : {cv::Size(3, 3), cv::Size(1, 1), cv::Size(2, 9)}) {
        const cv::Mat tiny(s, CV_8UC3, cv::Scalar::all(200));
        const cv::Mat t =
            RefineDocumentEdges(&m, tiny, cv::RotatedRect({1, 1}, {2, 2}, 0), &size, 8, 9, 0, 0.2f, 3);
        EXPECT_EQ(t.empty(), size == cv::Size(0, 0)) << s;
        cv::Mat page;
        EXPECT_NO_THROW(
            StraightenDocument(&page, tiny, cv::RotatedRect({1, 1}, {2, 2}, 0), 8, 9, 0, 0.2f, 3));
    }

    // StraightenDocument then uses the rotated crop of the rough rectangle.
    const cv::RotatedRect big({200, 200}, {5000, 100}, 0);
    const cv::Mat page = StraightenDocument(nullptr, flat, big, 8, 9, 0, 0.2f, 3);
    const cv::Mat crop = CropRotatedRect(nullptr, flat, big);
    ASSERT_EQ(page.size(), crop.size());
    EXPECT_EQ(cv::norm(page, crop, cv::NORM_INF), 0);
    EXPECT_TRUE(
        StraightenDocument(nullptr, flat, cv::RotatedRect({200, 200}, {0, 0}, 0), 8, 9, 0, 0.2f, 3).empty());
}

TEST(DeskewCrop, AutoCropWithMarginTrimsOrGrows) {
    const auto quad = scene::TurnedRect(cv::Point2f(1000, 750) * kS, cv::Size2f(1200, 900) * kS, 12);
    const cv::Mat frame = scene::Frame(kSmallFrame, {{scene::RenderPage(Sized(1200, 900)), quad}});
    cv::RotatedRect r;
    ASSERT_TRUE(DetectDocument(&r, 9, 3, 0.2f, 0.01f, frame, 8.0));
    const cv::Mat plain = CropRotatedRect(nullptr, frame, r);

    cv::Mat out;
    ASSERT_TRUE(AutoCropWithMargin(10, &out, frame, 8.0, 9, 3, 0.2f, 0.01f));
    ASSERT_EQ(out.size(), cv::Size(plain.cols - 20, plain.rows - 20));
    EXPECT_EQ(cv::norm(out, plain(cv::Rect(10, 10, plain.cols - 20, plain.rows - 20)), cv::NORM_INF), 0);

    ASSERT_TRUE(AutoCropWithMargin(-10, &out, frame, 8.0, 9, 3, 0.2f, 0.01f));
    EXPECT_NEAR(out.cols, plain.cols + 20, 1);
    EXPECT_NEAR(out.rows, plain.rows + 20, 1);

    // A margin larger than half the crop: true, output unchanged.
    cv::Mat keep(5, 5, CV_8UC1, cv::Scalar(3));
    const uchar* before = keep.data;
    EXPECT_TRUE(AutoCropWithMargin(5000, &keep, frame, 8.0, 9, 3, 0.2f, 0.01f));
    EXPECT_EQ(keep.data, before);

    // No document: false, output unchanged.
    EXPECT_FALSE(AutoCropWithMargin(0, &keep, cv::Mat(kSmallFrame, CV_8UC3, cv::Scalar::all(90)), 8.0, 9, 3,
                                    0.2f, 0.01f));
    EXPECT_EQ(keep.data, before);
    EXPECT_FALSE(AutoCropWithMargin(0, nullptr, frame, 8.0, 9, 3, 0.2f, 0.01f));
}

TEST(DeskewCrop, CleanBordersWhitensLongDarkRunsAlongTheEdges) {
    cv::Mat page(200, 300, CV_8UC1, cv::Scalar(255));
    cv::line(page, {100, 5}, {129, 5}, cv::Scalar(0));      // 30 px along the top, 5 px inside
    cv::line(page, {200, 8}, {214, 8}, cv::Scalar(0));      // 15 px dash: stays
    cv::line(page, {3, 50}, {3, 150}, cv::Scalar(0));       // long run along the left edge
    cv::line(page, {50, 196}, {250, 196}, cv::Scalar(0));   // along the bottom
    cv::line(page, {296, 20}, {296, 28}, cv::Scalar(0));    // short run on the right: stays
    cv::line(page, {100, 100}, {200, 100}, cv::Scalar(0));  // the middle is not touched
    cv::line(page, {60, 30}, {60, 90}, cv::Scalar(0));      // vertical, but outside the top strip's reach
    const cv::Mat before = page.clone();
    ASSERT_TRUE(CleanBorders(page, 20, 21));
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(100, 5, 30, 1)) == 0), 0);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(200, 8, 15, 1)) == 0), 15);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(3, 50, 1, 101)) == 0), 0);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(50, 196, 201, 1)) == 0), 0);
    EXPECT_EQ(cv::countNonZero(page(cv::Rect(296, 20, 1, 9)) == 0), 9);
    EXPECT_EQ(cv::norm(page(cv::Rect(25, 25, 250, 150)), before(cv::Rect(25, 25, 250, 150)), cv::NORM_INF),
              0);

    // Images narrower or lower than the strips: clamped, no fault.
    for (cv::Size s : {cv::Size(10, 10), cv::Size(1, 40), cv::Size(40, 1), cv::Size(1, 1)}) {
        cv::Mat small(s, CV_8UC1, cv::Scalar(0));
        EXPECT_TRUE(CleanBorders(small, 20, 21)) << s;
        cv::Mat tiny(s, CV_8UC1, cv::Scalar(255));
        EXPECT_TRUE(CleanBorders(tiny, 20, 21)) << s;
        EXPECT_EQ(cv::countNonZero(tiny), int(tiny.total())) << s;
    }
    cv::Mat line40(1, 40, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(CleanBorders(line40, 20, 21));
    EXPECT_EQ(cv::countNonZero(line40), 40);  // a 40-px dark run along the top edge
    cv::Mat empty;
    EXPECT_FALSE(CleanBorders(empty, 20, 21));
}

namespace {

// A dark frame with a bright area below one straight edge: the edge passes through (through.x,
// through.y) at `tiltDeg` from horizontal and runs over the columns [fromX, toX) only (the area below
// it is that wide). Crisp enough for a working scale of 1 with a 3-pixel median.
cv::Mat EdgeFrame(cv::Size size, cv::Point2f through, double tiltDeg, int fromX, int toX) {
    cv::Mat frame(size, CV_8UC3, cv::Scalar(40, 40, 40));
    const double t = std::tan(tiltDeg * CV_PI / 180);
    for (int y = 0; y < size.height; ++y)
        for (int x = std::max(fromX, 0); x < std::min(toX, size.width); ++x)
            if (y >= through.y + (x - through.x) * t) frame.at<cv::Vec3b>(y, x) = {220, 220, 220};
    return frame;
}

// The refined top side of rough on frame at working scale s (3-pixel median, sensitivity 8): the
// source positions of the straightened page's top-left and top-right corners.
std::pair<cv::Point2f, cv::Point2f> RefinedTop(const cv::Mat& frame, const cv::RotatedRect& rough, float s) {
    cv::Size size;
    const cv::Mat m = RefineDocumentEdges(nullptr, frame, rough, &size, 8.0, 3, 0, s, 3);
    if (m.empty()) return {{-1, -1}, {-1, -1}};
    const scene::Quad q = SourceCorners(m, size);
    return {q[0], q[1]};
}

}  // namespace

TEST(DeskewCrop, SideBandReachesAQuarterOfItsWidthOutAndThreeQuartersIn) {
    // The band of a side is 160 pixels of the frame wide at any working scale (160·s at scale s): it
    // reaches 40 pixels outside the rough side and 120 inside. An edge within it is the side; an edge
    // beyond it is not seen and the side stays where the rough rectangle put it.
    const cv::Size frameSize(800, 900);
    const cv::RotatedRect rough({400, 450}, {400, 600}, 0);
    const float top = 150;
    struct Case {
        float offset;  // of the edge from the rough top side, inwards positive
        bool seen;
    };
    const Case cases[] = {{104, true}, {136, false}, {-30, true}, {-52, false}, {60, true}};
    for (float s : {1.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "scale " << s << " offset " << c.offset);
            const cv::Mat frame = EdgeFrame(frameSize, {400, top + c.offset}, 0, 0, frameSize.width);
            const auto [left, right] = RefinedTop(frame, rough, s);
            const float expected = c.seen ? top + c.offset : top;
            EXPECT_NEAR(left.y, expected, 3);
            EXPECT_NEAR(right.y, expected, 3);
        }
    }
}

TEST(DeskewCrop, SideLinesAreSearchedWithinTenDegreesOfTheRoughSide) {
    // A tilted edge through the middle of the top band: up to 10 degrees off the rough side it becomes
    // the side, beyond that the rough side stays.
    const cv::Size frameSize(800, 900);
    const cv::RotatedRect rough({400, 450}, {400, 600}, 0);
    const cv::Point2f through(400, 190);  // 40 pixels inside the rough top side at y 150
    for (double tilt : {-8.0, -4.0, 8.0, 14.0, -14.0}) {
        SCOPED_TRACE(testing::Message() << "tilt " << tilt);
        const cv::Mat frame = EdgeFrame(frameSize, through, tilt, 0, frameSize.width);
        const auto [left, right] = RefinedTop(frame, rough, 1.0f);
        const bool seen = std::abs(tilt) < 10;
        const double t = std::tan(tilt * CV_PI / 180);
        EXPECT_NEAR(left.y, seen ? through.y + (left.x - through.x) * t : 150, 3);
        EXPECT_NEAR(right.y, seen ? through.y + (right.x - through.x) * t : 150, 3);
    }
}

TEST(DeskewCrop, SideLineNeedsEdgePixelsAlongAThirdOfTheBand) {
    // The Hough threshold is a third of the band's length (400 here): a straight edge of 0.28 of the
    // band is too short to be the side, one of 0.40 is enough.
    const cv::Size frameSize(800, 900);
    const cv::RotatedRect rough({400, 450}, {400, 600}, 0);
    for (double share : {0.28, 0.40}) {
        SCOPED_TRACE(testing::Message() << "share " << share);
        const int half = static_cast<int>(400 * share / 2);
        const cv::Mat frame = EdgeFrame(frameSize, {400, 200}, 0, 400 - half, 400 + half);
        const auto [left, right] = RefinedTop(frame, rough, 1.0f);
        const float expected = share > 1.0 / 3 ? 200 : 150;
        EXPECT_NEAR(left.y, expected, 3);
        EXPECT_NEAR(right.y, expected, 3);
    }
}

TEST(DeskewCrop, EdgePixelsCountForASideWithinTwentyDegrees) {
    struct Case {
        float gradient;  // degrees, 0..360
        double side;     // degrees, -90..90
        bool along;
    };
    const Case cases[] = {
        {90, 0, true},   {270, 0, true},    {109.9f, 0, true},  {110, 0, false},      {70.1f, 0, true},
        {70, 0, false},  {0, 0, false},     {180, 90, true},    {0, -90, true},       {180, -85, true},
        {10, 85, true},  {14.9f, 85, true}, {15.1f, 85, false}, {164.9f, -85, false}, {165.1f, -85, true},
        {336, 85, true}, {335, 85, false},  {135, 45, true},    {114.9f, 45, false},  {115.1f, 45, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeRunsAlongSide(c.gradient, c.side), c.along) << c.gradient << " " << c.side;
}
