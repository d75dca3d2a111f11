#include "geometry/DocumentDetection.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "DocumentScene.h"
#include "ImagingCommon.h"
#include "TestWait.h"

using namespace imaging;

namespace {

// The scenes below are drawn at half their size in the sanitizer trees, where detection runs many times
// slower: frame, pages and positions alike, so the tolerances (shares of the diagonal) hold as they are.
// Scenes whose sizes are what a case checks are drawn as they stand.
constexpr float kS = testsupport::kSanitizerTree ? 0.5f : 1.0f;

cv::Size Sized(int w, int h) {
    return {cvRound(w * kS), cvRound(h * kS)};
}
scene::Quad Turned(cv::Point2f centre, cv::Size2f size, float angle) {
    return scene::TurnedRect(centre * kS, size * kS, angle);
}

const cv::Size kFrame = Sized(2000, 1500);
const double kDiagonal = std::hypot(double(kFrame.width), double(kFrame.height));

cv::RotatedRect Detect(const cv::Mat& frame, bool* ok, float scale = 0.2f, float minArea = 0.01f) {
    cv::RotatedRect r({-1, -1}, {0, 0}, 0);
    *ok = DetectDocument(&r, 9, 3, scale, minArea, frame, 8.0);
    return r;
}

}  // namespace

TEST(DocumentDetection, TurnedPageOnTexturedTableIsFound) {
    const auto quad = Turned({1000, 750}, {1200, 900}, 17);
    const cv::Mat frame = scene::Frame(kFrame, {{scene::RenderPage(Sized(1200, 900)), quad}});

    bool ok = false;
    const cv::RotatedRect r = Detect(frame, &ok);
    ASSERT_TRUE(ok);
    const double err = scene::CornerError(quad, scene::Corners(r));
    EXPECT_LT(err, 0.015 * kDiagonal) << "worst corner off by " << err;
    EXPECT_GT(r.angle, -45.0f);
    EXPECT_LE(r.angle, 45.0f);

    std::vector<cv::RotatedRect> all = {cv::RotatedRect()};
    ASSERT_TRUE(DetectAllDocuments(&all, 9, 3, 0.2f, 0.01f, frame, 8.0));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_LT(scene::CornerError(quad, scene::Corners(all[0])), 0.015 * kDiagonal);

    // A grey frame of the same scene gives the same page.
    cv::Mat grey = ToGrey(frame);
    cv::RotatedRect g;
    ASSERT_TRUE(DetectDocument(&g, 9, 3, 0.2f, 0.01f, grey, 8.0));
    EXPECT_LT(scene::CornerError(quad, scene::Corners(g)), 0.015 * kDiagonal);
}

TEST(DocumentDetection, SeparatePagesGiveOneRectangleEachAndOverlappingPagesOne) {
    const auto left = Turned({520, 700}, {700, 900}, -8);
    const auto right = Turned({1480, 780}, {700, 900}, 12);
    const cv::Mat page = scene::RenderPage(Sized(700, 900));
    const cv::Mat two = scene::Frame(kFrame, {{page, left}, {page, right}});

    std::vector<cv::RotatedRect> found;
    ASSERT_TRUE(DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, two, 8.0));
    ASSERT_EQ(found.size(), 2u);
    std::vector<cv::Point2f> corners;
    for (const auto& r : found) {
        const auto c = scene::Corners(r);
        corners.insert(corners.end(), c.begin(), c.end());
    }
    EXPECT_LT(scene::CornerError(left, corners), 0.015 * kDiagonal);
    EXPECT_LT(scene::CornerError(right, corners), 0.015 * kDiagonal);

    // The bounding rectangle covers both pages.
    bool ok = false;
    const cv::RotatedRect both = Detect(two, &ok);
    ASSERT_TRUE(ok);
    for (const auto& q : {left, right})
        for (const auto& p : q) EXPECT_GE(cv::pointPolygonTest(scene::Corners(both), p, true), -30.0 * kS);

    // The second page lies over half of the first.
    const auto a = Turned({750, 750}, {800, 1000}, 0);
    const auto b = Turned({1150, 750}, {800, 1000}, 0);
    const cv::Mat overlapped = scene::Frame(
        kFrame, {{scene::RenderPage(Sized(800, 1000)), a}, {scene::RenderPage(Sized(800, 1000)), b}});
    ASSERT_TRUE(DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, overlapped, 8.0));
    EXPECT_EQ(found.size(), 1u);
}

TEST(DocumentDetection, SeparateRegionsWhoseBoxesOverlapByHalfAreMerged) {
    // A small page in the empty corner of a large diamond-turned page's bounding box: the pages do not
    // touch, but the small page's box lies wholly inside the large one's, so they are one region.
    const cv::Size frameSize = Sized(1500, 1500);
    const auto diamond = Turned({750, 750}, {990, 990}, 45);
    const auto small = Turned({1290, 210}, {300, 300}, 0);
    const cv::Mat frame = scene::Frame(
        frameSize, {{scene::RenderPage(Sized(990, 990)), diamond},
                    {scene::RenderPage(Sized(300, 300), false, 150, 100, cvRound(40 * kS)), small}});
    std::vector<cv::RotatedRect> found;
    ASSERT_TRUE(DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, frame, 8.0));
    ASSERT_EQ(found.size(), 1u);
    const auto corners = scene::Corners(found[0]);
    for (const auto& q : {diamond, small})
        for (const auto& p : q) EXPECT_GE(cv::pointPolygonTest(corners, p, true), -30.0 * kS) << p;

    // Moved out of the large page's box, the small page is a region of its own.
    const auto apart = Turned({1290, 210}, {300, 300}, 0);
    const auto shifted = Turned({680, 880}, {760, 760}, 45);
    const cv::Mat two = scene::Frame(
        frameSize, {{scene::RenderPage(Sized(760, 760)), shifted},
                    {scene::RenderPage(Sized(300, 300), false, 150, 100, cvRound(40 * kS)), apart}});
    ASSERT_TRUE(DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, two, 8.0));
    EXPECT_EQ(found.size(), 2u);
}

TEST(DocumentDetection, FramesWithoutDocumentGiveFalseAndLeaveOutputUntouched) {
    const cv::RotatedRect marker({12, 34}, {56, 78}, 9);
    for (const cv::Mat& frame : {cv::Mat(kFrame, CV_8UC3, cv::Scalar(128, 128, 128)), cv::Mat(),
                                 cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(0)), cv::Mat(3, 2, CV_8UC1)}) {
        cv::RotatedRect r = marker;
        EXPECT_FALSE(DetectDocument(&r, 9, 3, 0.2f, 0.01f, frame, 8.0));
        EXPECT_EQ(r.center, marker.center);
        EXPECT_EQ(r.size, marker.size);
        std::vector<cv::RotatedRect> all = {marker};
        EXPECT_FALSE(DetectAllDocuments(&all, 9, 3, 0.2f, 0.01f, frame, 8.0));
        EXPECT_TRUE(all.empty());
    }
    EXPECT_FALSE(DetectDocument(nullptr, 9, 3, 0.2f, 0.01f, cv::Mat(kFrame, CV_8UC3), 8.0));
}

TEST(DocumentDetection, PageRunningOffABorderOrACornerIsStillFound) {
    struct Case {
        const char* name;
        scene::Quad page;
        cv::Rect2f visible;  // the part of the page inside the frame, at full size
    };
    const Case cases[] = {
        // Off the right border only: the first pass drops it, the second fills it.
        {"right border", Turned({1700, 750}, {900, 800}, 0), cv::Rect2f(1250, 350, 750, 800)},
        // Off the top-left corner and larger than a third of the frame: closed along both borders.
        {"top-left corner", Turned({600, 450}, {1900, 1300}, 0), cv::Rect2f(0, 0, 1550, 1100)},
        {"bottom-right corner", Turned({1400, 1050}, {1900, 1300}, 0), cv::Rect2f(450, 400, 1550, 1100)},
    };
    for (const auto& c : cases) {
        const cv::Mat frame = scene::Frame(
            kFrame,
            {{scene::RenderPage({int(cv::norm(c.page[1] - c.page[0])), int(cv::norm(c.page[3] - c.page[0]))}),
              c.page}});
        bool ok = false;
        const cv::RotatedRect r = Detect(frame, &ok);
        ASSERT_TRUE(ok) << c.name;
        const cv::Rect2f v(c.visible.tl() * kS, c.visible.size() * kS);
        const scene::Quad expected = {v.tl(), cv::Point2f(v.x + v.width, v.y), v.br(),
                                      cv::Point2f(v.x, v.y + v.height)};
        EXPECT_LT(scene::CornerError(expected, scene::Corners(r)), 0.03 * kDiagonal) << c.name;
    }
}

TEST(DocumentDetection, ScaleBelowOneTenthBehavesAsOneTenth) {
    const auto quad = Turned({1000, 750}, {1200, 900}, -25);
    const cv::Mat frame = scene::Frame(kFrame, {{scene::RenderPage(Sized(1200, 900)), quad}});
    bool ok1 = false, ok2 = false;
    const cv::RotatedRect a = Detect(frame, &ok1, 0.05f);
    const cv::RotatedRect b = Detect(frame, &ok2, 0.1f);
    ASSERT_TRUE(ok1 && ok2);
    EXPECT_EQ(a.center, b.center);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_LT(scene::CornerError(quad, scene::Corners(a)), 0.02 * kDiagonal);
}

TEST(DocumentDetection, AngleNormalisationKeepsTheRectangle) {
    struct Case {
        cv::RotatedRect in;
        float angle;
        bool swapped;
    };
    const Case cases[] = {{{{50, 60}, {100, 200}, 90}, 0, true},   {{{50, 60}, {100, 200}, -90}, 0, true},
                          {{{50, 60}, {100, 200}, 45}, 45, false}, {{{50, 60}, {100, 200}, -45}, 45, true},
                          {{{50, 60}, {100, 200}, 50}, -40, true}, {{{50, 60}, {100, 200}, -73}, 17, true},
                          {{{50, 60}, {100, 200}, 180}, 0, false}, {{{50, 60}, {100, 200}, 10}, 10, false}};
    for (const auto& c : cases) {
        const cv::RotatedRect n = NormalizeRectAngle(c.in);
        EXPECT_NEAR(n.angle, c.angle, 1e-4) << c.in.angle;
        EXPECT_EQ(n.size.width, c.swapped ? 200.0f : 100.0f) << c.in.angle;
        EXPECT_LT(
            scene::CornerError(scene::TurnedRect(c.in.center, c.in.size, c.in.angle), scene::Corners(n)),
            1e-3);
    }
}

TEST(DocumentDetection, ValidateRegionRectReturnsTheUprightBoxForAProtrudingRectangle) {
    const cv::Rect box(10, 20, 100, 50);
    const cv::RotatedRect inside({60, 45}, {90, 40}, 3);
    const cv::RotatedRect same = ValidateRegionRect(inside, box);
    EXPECT_EQ(same.center, inside.center);
    EXPECT_EQ(same.angle, inside.angle);
    // A corner 30 px outside the box is more than half the shorter side (40) away.
    const cv::RotatedRect sticking({60, 45}, {160, 40}, 0);
    const cv::RotatedRect upright = ValidateRegionRect(sticking, box);
    EXPECT_EQ(upright.center, cv::Point2f(60, 45));
    EXPECT_EQ(upright.size, cv::Size2f(100, 50));
    EXPECT_EQ(upright.angle, 0.0f);
    // 15 px out is within the tolerance.
    const cv::RotatedRect slightly({60, 45}, {130, 40}, 0);
    EXPECT_EQ(ValidateRegionRect(slightly, box).size, slightly.size);
}

TEST(DocumentDetection, CloseCornerPieceFillsTheCornerRegion) {
    // An L-shaped edge band: a side from the top border down and a side to the left border.
    cv::Mat edges = cv::Mat::zeros(100, 150, CV_8UC1);
    cv::line(edges, {90, 0}, {90, 60}, cv::Scalar(255), 3);
    cv::line(edges, {90, 60}, {0, 60}, cv::Scalar(255), 3);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(contours.size(), 1u);

    cv::Mat mask = cv::Mat::zeros(edges.size(), CV_8UC1);
    ASSERT_TRUE(CloseCornerPiece(mask, false, contours[0]));
    EXPECT_EQ(mask.at<uchar>(0, 0), 255);
    EXPECT_EQ(mask.at<uchar>(30, 45), 255);
    EXPECT_EQ(mask.at<uchar>(80, 45), 0);
    EXPECT_EQ(mask.at<uchar>(30, 120), 0);
    // The page between the band and the corner, with at most the band itself.
    EXPECT_GE(cv::countNonZero(mask), 89 * 59);
    EXPECT_LE(cv::countNonZero(mask), 93 * 63);

    ASSERT_TRUE(CloseCornerPiece(mask, true, contours[0]));
    EXPECT_EQ(cv::countNonZero(mask), 0);

    cv::Mat untouched = cv::Mat::zeros(10, 10, CV_8UC1);
    EXPECT_FALSE(CloseCornerPiece(untouched, false, {}));
    EXPECT_EQ(cv::countNonZero(untouched), 0);
}

TEST(DocumentDetection, HoughBestLineFindsTheStrongestLineInItsWindow) {
    const double step = 0.2 * CV_PI / 180;
    cv::Mat img = cv::Mat::zeros(200, 300, CV_8UC1);
    cv::line(img, {20, 100}, {280, 100}, cv::Scalar(255), 1);  // horizontal: theta 90°, rho 100
    cv::line(img, {150, 10}, {150, 60}, cv::Scalar(255), 1);   // a shorter vertical line

    std::vector<DocumentLine> lines;
    HoughBestLine(img, &lines, 50, 1.0, step, 80 * CV_PI / 180, 100 * CV_PI / 180);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].theta, CV_PI / 2, 0.5 * CV_PI / 180);
    EXPECT_NEAR(lines[0].rho, 100, 1.0);
    EXPECT_EQ(lines[0].score, 255);
    EXPECT_NEAR(std::abs(lines[0].direction.x), 1.0, 1e-3);

    // The window's upper end is never an angle: up to 90° the best angle is one step below it.
    lines.clear();
    HoughBestLine(img, &lines, 50, 1.0, step, 80 * CV_PI / 180, 90 * CV_PI / 180);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].theta, 90 * CV_PI / 180 - step / 2);

    // The vertical line in its own window; appended after what is there.
    HoughBestLine(img, &lines, 30, 1.0, step, -10 * CV_PI / 180, 10 * CV_PI / 180);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[1].theta, 0, 0.5 * CV_PI / 180);
    EXPECT_NEAR(lines[1].rho, 150, 1.0);

    struct Case {
        const char* name;
        cv::Mat image;
        int threshold;
        double thetaMin, thetaMax;
    };
    const Case none[] = {
        {"below threshold", img, 1000, 80 * CV_PI / 180, 100 * CV_PI / 180},
        {"all zero", cv::Mat::zeros(50, 50, CV_8UC1), 0, 80 * CV_PI / 180, 100 * CV_PI / 180},
        {"window under two steps", img, 0, 1.0, 1.0 + 1.5 * step},
        {"empty window", img, 0, 1.0, 1.0},
        {"reversed window", img, 0, 1.2, 1.0},
        {"tiny image", cv::Mat(1, 1, CV_8UC1, cv::Scalar(255)), 0, 1.0, 1.0 + step},
        {"empty image", cv::Mat(), 0, 80 * CV_PI / 180, 100 * CV_PI / 180},
        {"colour image", cv::Mat(20, 20, CV_8UC3, cv::Scalar::all(255)), 0, 80 * CV_PI / 180,
         100 * CV_PI / 180},
    };
    for (const auto& c : none) {
        std::vector<DocumentLine> out;
        HoughBestLine(c.image, &out, c.threshold, 1.0, step, c.thetaMin, c.thetaMax);
        EXPECT_TRUE(out.empty()) << c.name;
    }
    HoughBestLine(img, nullptr, 0, 1.0, step, 0, 1);  // must not crash
}

TEST(DocumentDetection, HoughBestLineBreaksTiesByAngleThenDistance) {
    // Two equal, parallel lines: the same angle, so the smaller distance wins.
    cv::Mat img = cv::Mat::zeros(100, 100, CV_8UC1);
    cv::line(img, {5, 30}, {94, 30}, cv::Scalar(255), 1);
    cv::line(img, {5, 70}, {94, 70}, cv::Scalar(255), 1);
    std::vector<DocumentLine> lines;
    HoughBestLine(img, &lines, 10, 1.0, 0.2 * CV_PI / 180, 80 * CV_PI / 180, 100 * CV_PI / 180);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].rho, 30, 1.0);
}

TEST(DocumentDetection, LineToolsAgreeWithGeometry) {
    const DocumentLine horizontal = LineFromPoints(0, 10, 100, 10);
    EXPECT_NEAR(horizontal.theta, CV_PI / 2, 1e-9);
    EXPECT_NEAR(horizontal.rho, 10, 1e-9);
    EXPECT_EQ(horizontal.score, 0);
    const DocumentLine vertical = LineFromPoints(25, 0, 25, 100);
    EXPECT_NEAR(std::cos(vertical.theta) * 25 + std::sin(vertical.theta) * 0, vertical.rho, 1e-6);

    struct Case {
        cv::Point2f a1, a2, b1, b2, expected;
    };
    const Case cases[] = {
        {{0, 10}, {100, 10}, {25, 0}, {25, 100}, {25, 10}},
        {{0, 0}, {100, 100}, {0, 100}, {100, 0}, {50, 50}},
        {{10, 20}, {200, 80}, {150, -40}, {120, 300}, {0, 0}},  // computed below
    };
    for (const auto& c : cases) {
        const DocumentLine l1 = LineFromPoints(c.a1.x, c.a1.y, c.a2.x, c.a2.y);
        const DocumentLine l2 = LineFromPoints(c.b1.x, c.b1.y, c.b2.x, c.b2.y);
        const cv::Point2f p = IntersectLines(l1, l2);
        // The point lies on both lines.
        EXPECT_NEAR(p.x * std::cos(l1.theta) + p.y * std::sin(l1.theta), l1.rho, 1e-3);
        EXPECT_NEAR(p.x * std::cos(l2.theta) + p.y * std::sin(l2.theta), l2.rho, 1e-3);
        if (c.expected != cv::Point2f(0, 0)) {
            EXPECT_NEAR(p.x, c.expected.x, 1e-3);
            EXPECT_NEAR(p.y, c.expected.y, 1e-3);
        }
    }
    // Parallel lines meet nowhere: non-finite, never a division fault.
    const cv::Point2f none = IntersectLines(LineFromPoints(0, 0, 10, 10), LineFromPoints(0, 5, 10, 15));
    EXPECT_FALSE(std::isfinite(none.x) && std::isfinite(none.y));
    const cv::Point2f same = IntersectLines(horizontal, horizontal);
    EXPECT_FALSE(std::isfinite(same.x) && std::isfinite(same.y));
}

TEST(DocumentDetection, RotatePointAndOutline) {
    const cv::RotatedRect r({100, 50}, {40, 20}, 90);
    const cv::Point2f p = RotatePoint(r, 120, 50);
    EXPECT_NEAR(p.x, 100, 1e-4);
    EXPECT_NEAR(p.y, 70, 1e-4);
    const std::vector<cv::Point> outline = RotatedRectOutline(r);
    ASSERT_EQ(outline.size(), 5u);
    EXPECT_EQ(outline.front(), outline.back());
    EXPECT_EQ(outline[0], cv::Point(110, 30));  // (80, 40) turned by 90 degrees
    EXPECT_EQ(outline[2], cv::Point(90, 70));
    // Halves round to even.
    const std::vector<cv::Point> half = RotatedRectOutline(cv::RotatedRect({10, 10}, {5, 5}, 0));
    EXPECT_EQ(half[0], cv::Point(8, 8));    // 7.5 -> 8
    EXPECT_EQ(half[2], cv::Point(12, 12));  // 12.5 -> 12

    DocumentLine a, b;
    a.score = 3;
    b.score = 2;
    EXPECT_TRUE(CompareLineScore(a, b));
    EXPECT_FALSE(CompareLineScore(b, a));
    DocumentCorner c1, c2;
    c1.angle = 0.5;
    c2.angle = 1.5;
    EXPECT_TRUE(CompareCornerAngle(c1, c2));
    EXPECT_FALSE(CompareCornerAngle(c2, c1));
}

namespace {

// A plain light page (no print) drawn onto the dark table at quad.
cv::Mat PlainPage(cv::Size size) {
    return cv::Mat(size, CV_8UC3, cv::Scalar(226, 230, 232));
}

// Regions of a 1000 × 750 frame holding one shape (right) and, with `large`, a large page (left).
std::vector<cv::RotatedRect> Regions(const scene::Quad& shape, cv::Size shapeSize, bool large = true) {
    std::vector<std::pair<cv::Mat, scene::Quad>> pages = {{PlainPage(shapeSize), shape}};
    if (large) pages.push_back({PlainPage({400, 500}), scene::TurnedRect({280, 375}, {400, 500}, 0)});
    std::vector<cv::RotatedRect> found;
    DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, scene::Frame({1000, 750}, pages), 8.0);
    return found;
}

}  // namespace

TEST(DocumentDetection, FirstPassKeepsOnlyRegionsOfAtLeastThreeAndAQuarterPercent) {
    // With a large page present the first pass decides alone: a second page is a region of its own only
    // when its outline covers at least 3.25 % of the frame, whatever smaller minimum the caller asks.
    // The outline of the 144-pixel square covers about 3.1 % of the 200 × 150 working frame, that of the
    // 156-pixel square about 3.6 %.
    struct Case {
        int side;  // of the small square page, frame pixels
        size_t regions;
    };
    const Case cases[] = {{144, 1}, {156, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const scene::Quad square = scene::TurnedRect({780, 375}, cv::Size2f(c.side, c.side), 0);
        const auto found = Regions(square, {c.side, c.side});
        ASSERT_EQ(found.size(), c.regions);
        // Alone, the page is found all the same (by the second pass).
        EXPECT_EQ(Regions(square, {c.side, c.side}, false).size(), 1u);
        for (const auto& r : found) {
            // The kept square's outline (the size found plus the Sobel aperture) is just above the floor.
            const double share = (r.size.width * 0.2 + 3) * (r.size.height * 0.2 + 3) / (200.0 * 150.0);
            if (r.center.x > 500) {
                EXPECT_LT(share, 0.04);
            }
            EXPECT_GE(share, 0.0325);
        }
    }
}

TEST(DocumentDetection, FirstPassDropsOutlinesFillingLessThanFourFifthsOfTheirRectangle) {
    // A trapezoid page next to a large page: kept when its hull covers at least 0.8 of its minimum-area
    // rectangle, dropped below that. At the working scale (edge band included) the outline of the first
    // trapezoid fills about 0.85 of its rectangle, that of the second about 0.78.
    struct Case {
        float slant;  // how far the bottom-left corner lies right of the top-left one, frame pixels
        size_t regions;
    };
    const Case cases[] = {{120, 2}, {150, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slant);
        const scene::Quad trapezoid = {cv::Point2f(600, 250), cv::Point2f(900, 250), cv::Point2f(900, 500),
                                       cv::Point2f(600 + c.slant, 500)};
        EXPECT_EQ(Regions(trapezoid, {300, 250}).size(), c.regions);
        // Alone, the trapezoid is found all the same (by the second pass).
        EXPECT_EQ(Regions(trapezoid, {300, 250}, false).size(), 1u);
    }
}

TEST(DocumentDetection, RegionsWhoseBoxesOverlapByHalfOfEitherAreJoined) {
    // Regions as their upright boxes (as four corner points); the overlap is measured against each box.
    auto box = [](int x, int y, int w, int h) {
        return std::vector<cv::Point>{{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}};
    };
    struct Case {
        const char* label;
        std::vector<std::vector<cv::Point>> regions;
        size_t left;
    };
    const Case cases[] = {
        {"exactly half of the first", {box(0, 0, 100, 50), box(50, 0, 100, 50)}, 1},
        {"just under half of both", {box(0, 0, 100, 50), box(51, 0, 100, 50)}, 2},
        {"half of the smaller only", {box(0, 0, 200, 200), box(180, 0, 40, 40)}, 1},
        {"apart", {box(0, 0, 10, 10), box(20, 20, 10, 10)}, 2},
        // The second touches neither other box; it joins once the third has widened the first's box.
        {"chain", {box(0, 0, 100, 100), box(100, 0, 20, 20), box(70, 70, 40, 40)}, 1},
    };
    for (const Case& c : cases) {
        auto regions = c.regions;
        MergeOverlappingRegions(regions);
        EXPECT_EQ(regions.size(), c.left) << c.label;
        size_t points = 0;
        for (const auto& r : regions) points += r.size();
        EXPECT_EQ(points, 4 * c.regions.size()) << c.label << ": joined regions keep every point";
    }
}

TEST(DocumentDetection, RegionSidesLoseTheSobelApertureBeforeScalingBack) {
    // A bright rectangle on a flat dark frame whose outline at scale 0.2 spans 103 × 203 working pixels
    // (the edge band reaches one pixel outside the rectangle): reported as (103 − 3) / 0.2 by
    // (203 − 3) / 0.2.
    cv::Mat frame(1500, 1000, CV_8UC3, cv::Scalar(30, 30, 30));
    frame(cv::Rect(250, 200, 510, 1010)).setTo(cv::Scalar(220, 220, 220));
    std::vector<cv::RotatedRect> found;
    ASSERT_TRUE(DetectAllDocuments(&found, 9, 3, 0.2f, 0.01f, frame, 8.0));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FLOAT_EQ(found[0].size.width, 500.0f);
    EXPECT_FLOAT_EQ(found[0].size.height, 1000.0f);
    EXPECT_FLOAT_EQ(found[0].angle, 0.0f);
}
