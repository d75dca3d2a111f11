/*
 * Tests for the overlay geometry helpers, each feeding fixed numbers and checking exact results,
 * so any change in rounding, clamping or handle order fails here. The areas covered are
 * view-to-frame mapping, rounding of scaled rectangles, the eight handles and their hit squares,
 * building a box from a click or drag, and tracking edges freely or at a fixed aspect. Point turns
 * inside bounds, skew folding, the polygon test and channel blending are covered as well. Box and
 * ExpectBox only build and compare BoxF values.
 */
#include "preview/OverlayGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace overlay;

namespace {

BoxF Box(float l, float t, float r, float b) {
    return BoxF{l, t, r, b};
}

// Compares all four edges with EXPECT_FLOAT_EQ, so the float results must agree to a few units in
// the last place.
void ExpectBox(const BoxF& got, const BoxF& want) {
    EXPECT_FLOAT_EQ(got.left, want.left);
    EXPECT_FLOAT_EQ(got.top, want.top);
    EXPECT_FLOAT_EQ(got.right, want.right);
    EXPECT_FLOAT_EQ(got.bottom, want.bottom);
}

}  // namespace

// At zoom 1 and above the point is only divided by the zoom; below 1 it also gains the integer
// part of 0.5 / zoom, e.g. 50 / 0.25 = 200 plus int(2.0) gives 202.
TEST(OverlayGeometry, ViewToFrameAddsTheHalfPixelBelowZoomOne) {
    cv::Point2f p = ViewToFrame(50, 20, 1.0f);
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.y, 20);
    p = ViewToFrame(50, 20, 2.0f);
    EXPECT_FLOAT_EQ(p.x, 25);
    p = ViewToFrame(50, 20, 0.25f);  // 200 + int(2.0)
    EXPECT_FLOAT_EQ(p.x, 202);
    EXPECT_FLOAT_EQ(p.y, 82);
    p = ViewToFrame(10, 10, 0.3f);  // 33.33 + int(1.67)
    EXPECT_NEAR(p.x, 34.333f, 1e-3);
}

TEST(OverlayGeometry, ScaledRectRoundsHalfAwayAndNormalises) {
    const std::vector<cv::Point2f> pts{{10.5f, 20.0f}, {3.0f, 4.25f}};
    Rect r = ScaledRect(pts, 1.0f);
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, 11);
    EXPECT_EQ(r.bottom, 20);
    r = ScaledRect(pts, 2.0f);
    EXPECT_EQ(r.top, 9);  // 8.5 rounds up
    r = ScaledRect({}, 2.0f);
    EXPECT_EQ(r.right, 0);
}

TEST(OverlayGeometry, HandlesAndHitTests) {
    // The right and bottom handles sit one pixel inside the exclusive edges, at 300 and 150, and
    // the midpoints fall at (100 + 300) / 2 = 200 and (50 + 150) / 2 = 100.
    const Rect v{100, 50, 301, 151};
    const auto h = HandlePositions(v);
    EXPECT_EQ(h[0], cv::Point(100, 50));
    EXPECT_EQ(h[1], cv::Point(200, 50));
    EXPECT_EQ(h[2], cv::Point(300, 50));
    EXPECT_EQ(h[3], cv::Point(300, 100));
    EXPECT_EQ(h[4], cv::Point(300, 150));
    EXPECT_EQ(h[5], cv::Point(200, 150));
    EXPECT_EQ(h[6], cv::Point(100, 150));
    EXPECT_EQ(h[7], cv::Point(100, 100));
    const std::vector<cv::Point> list(h.begin(), h.end());
    EXPECT_EQ(FindHandle(v, list, 200, 100), kHandleInside);
    EXPECT_EQ(FindHandle(v, list, 90, 40), kHandleTopLeft);  // 10 px off: inside the 21 x 21 square
    EXPECT_EQ(FindHandle(v, list, 89, 40), kHandleNone);     // 11 px off
    EXPECT_EQ(FindHandle(v, list, 305, 100), kHandleRight);
    EXPECT_EQ(FindHandle(v, list, 102, 52), kHandleTopLeft);  // a handle inside the box wins
    EXPECT_EQ(HandleCursor(kHandleBottomRight), Cursor::SizeNWSE);
    EXPECT_EQ(HandleCursor(kHandleTopRight), Cursor::SizeNESW);
    EXPECT_EQ(HandleCursor(kHandleBottom), Cursor::SizeNS);
    EXPECT_EQ(HandleCursor(kHandleLeft), Cursor::SizeWE);
    EXPECT_EQ(HandleCursor(kHandleInside), Cursor::SizeAll);
}

// A click or a drag shorter than 80 grows to an 80 x 80 box, up-left for a plain click, then is
// clamped into W x H. A start at x 700 ends with right 640 and left 640 - 80 = 560, and W = H = 0
// turns clamping off.
TEST(OverlayGeometry, NewBoxGestureTable) {
    const struct {
        const char* what;
        cv::Point2f start, end;
        int W, H;
        BoxF want;
    } cases[] = {
        {"click without drag: 80 x 80 up-left", {200, 150}, {200, 150}, 640, 480, Box(120, 70, 200, 150)},
        {"click near the corner: clamped", {30, 50}, {30, 50}, 640, 480, Box(0, 0, 30, 50)},
        {"short drag right and down", {100, 100}, {130, 110}, 640, 480, Box(100, 100, 180, 180)},
        {"drag past the right edge is cut at the width",
         {500, 100},
         {700, 300},
         640,
         480,
         Box(500, 100, 640, 300)},
        {"drag up-left past the origin", {100, 100}, {-50, -20}, 640, 480, Box(0, 0, 100, 100)},
        {"start beyond the frame", {700, 100}, {900, 300}, 640, 480, Box(560, 100, 640, 300)},
        {"frame narrower than 80: no negative edge", {100, 10}, {150, 100}, 50, 200, Box(0, 10, 50, 100)},
        {"no frame: no clamp", {10, 10}, {10, 10}, 0, 0, Box(-70, -70, 10, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectBox(FinishNewBox(c.start, c.end, c.W, c.H), c.want);
    }
}

// A refused track leaves the box untouched; the minimum applies only to shrinking, so a 50 x 50
// box may still grow, and an unknown handle such as 9 returns false.
TEST(OverlayGeometry, TrackRefusesShrinkingBelowTheMinimum) {
    BoxF b = Box(0, 0, 100, 81);
    EXPECT_FALSE(TrackBox(b, 0, 5, kHandleTop));  // height 76
    ExpectBox(b, Box(0, 0, 100, 81));
    EXPECT_TRUE(TrackBox(b, 0, -5, kHandleTop));  // enlarging is allowed
    ExpectBox(b, Box(0, -5, 100, 81));
    EXPECT_FALSE(TrackBox(b, -25, 0, kHandleRight));  // width 75
    EXPECT_TRUE(TrackBox(b, 30, 40, kHandleInside));  // moves keep the size
    ExpectBox(b, Box(30, 35, 130, 121));
    EXPECT_FALSE(TrackBox(b, 0, 0, 9));
    // A small box may still grow.
    BoxF small = Box(0, 0, 50, 50);
    EXPECT_TRUE(TrackBox(small, 10, 10, kHandleBottomRight));
    ExpectBox(small, Box(0, 0, 60, 60));
}

// The ratio is height over width (100 / 200 = 0.5): right +20 gives width 220 and height 110,
// bottom +11 gives 121 and width 242. A zero height or width must not divide by zero.
TEST(OverlayGeometry, ProportionalTrackKeepsTheAspect) {
    BoxF b = Box(0, 0, 200, 100);  // r = 0.5
    ASSERT_TRUE(TrackBoxProportional(b, 20, 0, kHandleRight));
    ExpectBox(b, Box(0, 0, 220, 110));  // the right handle also moves the bottom edge
    ASSERT_TRUE(TrackBoxProportional(b, 0, 11, kHandleBottom));
    ExpectBox(b, Box(0, 0, 242, 121));
    ASSERT_TRUE(TrackBoxProportional(b, -22, 0, kHandleTopLeft));
    EXPECT_FLOAT_EQ(b.left, -22);
    EXPECT_NEAR(b.top, -11, 1e-4);
    EXPECT_FALSE(TrackBoxProportional(b, 200, 0, kHandleLeft));  // would shrink below the minimum

    // A box without height has no ratio: tracked plainly, no division by zero.
    BoxF flat = Box(0, 0, 100, 0);
    EXPECT_TRUE(TrackBoxProportional(flat, 0, 90, kHandleBottom));
    ExpectBox(flat, Box(0, 0, 100, 90));
    BoxF thin = Box(0, 0, 0, 100);
    EXPECT_TRUE(TrackBoxProportional(thin, 90, 0, kHandleRight));
    EXPECT_TRUE(std::isfinite(thin.bottom));
}

TEST(OverlayGeometry, PointTurnsAndSkewFolding) {
    std::vector<cv::Point2f> pts{{0, 0}, {3, 1}};
    const Rect bounds{0, 0, 4, 2};
    // Within 4 x 2 bounds a clockwise turn maps (x, y) to (1 - y, x), a counter-clockwise turn to
    // (y, 3 - x), and a half turn to (3 - x, 1 - y).
    RotatePointsClockwise(pts, bounds);
    EXPECT_EQ(pts[0], cv::Point2f(1, 0));
    EXPECT_EQ(pts[1], cv::Point2f(0, 3));
    pts = {{0, 0}, {3, 1}};
    RotatePointsCounterClockwise(pts, bounds);
    EXPECT_EQ(pts[0], cv::Point2f(0, 3));
    EXPECT_EQ(pts[1], cv::Point2f(1, 0));
    pts = {{0, 0}};
    RotatePointsHalf(pts, bounds);
    EXPECT_EQ(pts[0], cv::Point2f(3, 1));

    // Angles beyond 45 degrees fold by 90 towards zero (50 to -40, -50 to 40), and exactly 45
    // degrees folds to -45.
    EXPECT_NEAR(FoldSkewAngle(50 * CV_PI / 180) * 180 / CV_PI, -40, 1e-9);
    EXPECT_NEAR(FoldSkewAngle(-50 * CV_PI / 180) * 180 / CV_PI, 40, 1e-9);
    EXPECT_NEAR(FoldSkewAngle(10 * CV_PI / 180) * 180 / CV_PI, 10, 1e-9);
    EXPECT_NEAR(FoldSkewAngle(CV_PI / 4), -CV_PI / 4, 1e-12);

    const cv::Point2f q = RotateAbout({10, 0}, {0, 0}, CV_PI / 2);  // clockwise on screen
    EXPECT_NEAR(q.x, 0, 1e-5);
    EXPECT_NEAR(q.y, 10, 1e-5);
}

// BlendChannel weights the first value by alpha, rounding 127.5 up to 128, and clamps alpha into
// 0..1, so 1.5 yields the first value and -1 the second.
TEST(OverlayGeometry, PolygonAndBlend) {
    const std::vector<cv::Point2f> diamond{{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    EXPECT_TRUE(PointInPolygon(diamond, 50, 50));
    EXPECT_FALSE(PointInPolygon(diamond, 5, 5));
    EXPECT_FALSE(PointInPolygon({}, 0, 0));
    EXPECT_EQ(BlendChannel(100, 200, 0.5f), 150);
    EXPECT_EQ(BlendChannel(0, 255, 0.5f), 128);
    EXPECT_EQ(BlendChannel(10, 20, 1.5f), 10);
    EXPECT_EQ(BlendChannel(10, 20, -1.0f), 20);
}
