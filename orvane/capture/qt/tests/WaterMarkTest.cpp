/*
 * These tests check CWaterMarkObject: how it measures and centres a text stamp, how it blends text
 * and picture stamps into a QImage at half transparency (including clipping at the image edge),
 * how it builds text for each kind, and how mouse drags move it or turn it. The fixture sets up
 * one QGuiApplication for the whole suite. Each test then builds its own object from a
 * WaterMarkParam and reads the result back through GetParam and the pixels of the target.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include <opencv2/imgcodecs.hpp>

#include "preview/WaterMarkObject.h"

namespace {

class WaterMark : public ::testing::Test {
protected:
    // This runs once before the suite's tests. QGuiApplication keeps references to argc and argv,
    // so they and the application are statics that outlive every test; an application that already
    // exists is reused.
    static void SetUpTestSuite() {
        if (QGuiApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "capture_qt_WaterMarkTest";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }
};

// The uniform grey (100, 100, 100) is the background: any pixel that differs from it was written
// by Draw.
QImage GreyTarget(int w, int h) {
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(QColor(100, 100, 100));
    return image;
}

// This gives a 200 by 100 box centred on (200, 150), with colour (200, 100, 0) and transparency
// 50, which the tests treat as an even blend.
WaterMarkParam TextParam(const std::string& text) {
    WaterMarkParam p;
    p.kind = WaterMarkParam::kCustomText;
    p.text = text;
    p.colour = RgbRef(200, 100, 0);
    p.left = 100;
    p.top = 100;
    p.right = 300;
    p.bottom = 200;
    p.transparency = 50;
    p.fontHeight = 40;
    return p;
}

}  // namespace

TEST_F(WaterMark, TextBlendAtHalfTransparencyIsExact) {
    CWaterMarkObject mark;
    mark.SetParam(TextParam("HH"));
    const cv::Size size = mark.Measure();
    ASSERT_GT(size.width, 0);
    ASSERT_GT(size.height, 0);
    // The box is the text extent plus 20 each way, centred on (200, 150).
    const WaterMarkParam back = mark.GetParam();
    EXPECT_NEAR((back.left + back.right) / 2.0, 200, 1);
    EXPECT_NEAR(back.right - back.left, size.width + 20, 1);
    EXPECT_NEAR(back.bottom - back.top, size.height + 20, 1);

    QImage target = GreyTarget(400, 300);
    mark.Draw(target, {0, 0, 400, 300}, 1.0f);
    int blended = 0;
    std::set<int> seen;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const QColor c = target.pixelColor(x, y);
            if (c == QColor(100, 100, 100)) continue;
            // 0.5 * 100 + 0.5 * (200, 100, 0), nothing in between.
            ASSERT_EQ(c, QColor(150, 100, 50)) << x << "," << y;
            EXPECT_GE(x, back.left);
            EXPECT_LT(x, back.right);
            ++blended;
        }
    // Requiring more than 50 changed pixels keeps the loop above from passing when nothing was
    // drawn at all.
    EXPECT_GT(blended, 50);
}

TEST_F(WaterMark, PictureBlendClipsAtTheTargetEdge) {
    const char* tmp = std::getenv("SUITE_TEST_TMP");
    const std::string dir = tmp ? tmp : "/tmp";
    std::system(("mkdir -p '" + dir + "'").c_str());
    const std::string path = dir + "/capture_watermark_stamp.png";
    // The cv::Scalar is in BGR order, so the picture is red 250, green 50, blue 0. It is 30
    // columns by 20 rows.
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 50, 250))));

    WaterMarkParam p;
    p.kind = WaterMarkParam::kPicture;
    p.text = path;
    p.left = -10;  // centred on (5, 10): partly outside the target
    p.top = 0;
    p.right = 20;
    p.bottom = 20;
    p.transparency = 50;
    CWaterMarkObject mark;
    mark.SetParam(p);
    // For a picture, Measure gives the image's own size, width 30 and height 20.
    EXPECT_EQ(mark.Measure(), cv::Size(30, 20));
    QImage target = GreyTarget(60, 40);
    mark.Draw(target, {0, 0, 60, 40}, 1.0f);
    // Pixel of the picture: 0.5 * (100, 100, 100) + 0.5 * (250, 50, 0) as R, G, B.
    EXPECT_EQ(target.pixelColor(0, 10), QColor(175, 75, 50));
    // The picture is 30 wide and centred at x = 5, so it covers columns -10 to 19. Column 19 is
    // its last blended column, and column 21 lies beyond it and stays grey.
    EXPECT_EQ(target.pixelColor(19, 10), QColor(175, 75, 50));
    EXPECT_EQ(target.pixelColor(21, 10), QColor(100, 100, 100));
    std::remove(path.c_str());
}

TEST_F(WaterMark, TextKindsAndDragging) {
    CWaterMarkObject mark;
    WaterMarkParam p = TextParam("abc");
    p.kind = WaterMarkParam::kDateTimeAndText;
    mark.SetParam(p);
    const std::string text = mark.MakeText();
    // The text is 19 characters of date and time, then two spaces, then "abc": 19 + 2 + 3 = 24.
    ASSERT_EQ(text.size(), 19u + 2 + 3);
    EXPECT_EQ(text[4], '/');
    EXPECT_EQ(text[10], '-');
    EXPECT_EQ(text.substr(19), "  abc");
    // A kind value of 7 produces an empty string.
    p.kind = 7;
    mark.SetParam(p);
    EXPECT_EQ(mark.MakeText(), "");

    mark.SetParam(TextParam("MOVE"));
    const WaterMarkParam before = mark.GetParam();
    // A press at the box centre hits the stamp. Dragging by (30, 5) shifts left and top by the
    // same amounts.
    const int cx = (before.left + before.right) / 2, cy = (before.top + before.bottom) / 2;
    ASSERT_TRUE(mark.OnLButtonDown(0, cx, cy, 1.0f));
    mark.OnMouseMove(0, cx + 30, cy + 5, 1.0f);
    mark.OnLButtonUp(0, cx + 30, cy + 5, 1.0f);
    const WaterMarkParam moved = mark.GetParam();
    EXPECT_EQ(moved.left, before.left + 30);
    EXPECT_EQ(moved.top, before.top + 5);
    // The point (5, 5) is far outside the box centred on (200, 150), so the press misses and
    // returns false.
    EXPECT_FALSE(mark.OnLButtonDown(0, 5, 5, 1.0f));

    // Dragging a corner a quarter turn about the centre turns the stamp by 90 degrees.
    mark.SetParam(TextParam("TURN"));
    const auto corners = mark.Points();
    ASSERT_EQ(corners.size(), 4u);
    // The centre is the midpoint of the diagonal corners 0 and 2.
    const cv::Point2f c = (corners[0] + corners[2]) * 0.5f;
    const cv::Point2f tr = corners[1];
    ASSERT_TRUE(mark.OnLButtonDown(0, static_cast<int>(tr.x), static_cast<int>(tr.y), 1.0f));
    const cv::Point2f d = tr - c;
    // Turning d = (dx, dy) by +90 degrees gives (-dy, dx). For example, d = (50, -30) becomes (30,
    // 50).
    const int nx = static_cast<int>(std::lround(c.x - d.y)), ny = static_cast<int>(std::lround(c.y + d.x));
    mark.OnMouseMove(0, nx, ny, 1.0f);
    mark.OnLButtonUp(0, nx, ny, 1.0f);
    EXPECT_NEAR(mark.GetParam().angle, CV_PI / 2, 0.05);
}
