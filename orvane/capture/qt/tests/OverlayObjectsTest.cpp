/*
 * Tests the overlay objects drawn over the camera preview. CTrackRectangle is a crop box created
 * by a press-drag-release gesture and then resized by its handles or moved. CSubImageBox is a
 * movable picture that can be turned by a skew angle. Cursor shapes map to Qt cursors, and cv::Mat
 * and QImage convert into each other. FakeCanvas stands in for the preview: it records the areas
 * asked to repaint and the cursor last set, and reports a 640 x 480 frame, which bounds the crop
 * box.
 */
#include <gtest/gtest.h>

#include <vector>

#include <QImage>

#include <opencv2/imgproc.hpp>

#include "preview/ImageConversion.h"
#include "preview/OverlayCursor.h"
#include "preview/SubImageBox.h"
#include "preview/TrackRectangle.h"

namespace {

// GetFrameSize gives the frame that clamps and cuts the crop box, 640 x 480 unless changed.
struct FakeCanvas : IOverlayOwner {
    int width = 640, height = 480;
    bool hasFrame = true;
    std::vector<overlay::Rect> invalidated;
    overlay::Cursor cursor = overlay::Cursor::Arrow;
    void InvalidateView(const overlay::Rect& r) override { invalidated.push_back(r); }
    bool GetFrameSize(int* w, int* h) const override {
        if (!hasFrame) return false;
        *w = width;
        *h = height;
        return true;
    }
    void SetCursorShape(overlay::Cursor c) override { cursor = c; }
};

overlay::Rect RectOf(const CDrawObject& o) {
    overlay::Rect r;
    o.GetRect(&r);
    return r;
}

void ExpectRect(const overlay::Rect& r, int l, int t, int rt, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

// This is a uniform grey image, so any pixel still at (100, 100, 100) shows a spot the drawing did
// not touch.
QImage GreyTarget(int w, int h) {
    QImage image(w, h, QImage::Format_BGR888);
    image.fill(QColor(100, 100, 100));
    return image;
}

QColor Pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

}  // namespace

TEST(CropBox, GestureTable) {
    const struct {
        const char* what;
        float zoom;
        int x0, y0, x1, y1;
        int l, t, r, b;
    } cases[] = {
        {"click without drag", 1.0f, 200, 150, 200, 150, 120, 70, 200, 150},
        {"click near the origin is clamped", 1.0f, 30, 50, 30, 50, 0, 0, 30, 50},
        {"drag past the right edge is cut", 1.0f, 500, 100, 700, 300, 500, 100, 640, 300},
        {"drag at zoom 2 works in frame pixels", 2.0f, 100, 100, 500, 400, 50, 50, 250, 200},
        {"short drag grows to 80", 1.0f, 100, 100, 120, 300, 100, 100, 180, 300},
    };
    // Each case presses at (x0, y0), moves through the midpoint to (x1, y1) and releases. Worked
    // cases: a click at (200, 150) makes an 80 x 80 box ending at the click. A click at (30, 50)
    // would start at (-50, -30), so it is clamped to 0, 0. A drag to x 700 is cut at the frame
    // width 640. At zoom 2 the view points (100, 100) and (500, 400) halve to frame (50, 50) and
    // (250, 200). A 20-wide drag from x 100 grows to right edge 180 while its 200 height stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCanvas canvas;
        CTrackRectangle box;
        box.SetOwner(&canvas);
        EXPECT_TRUE(box.HitTest(c.x0, c.y0, c.zoom));  // undrawn: takes every point
        box.OnMouseMove(0, c.x0, c.y0, c.zoom);
        EXPECT_EQ(canvas.cursor, overlay::Cursor::Cross);
        EXPECT_FALSE(box.OnLButtonDown(0, c.x0, c.y0, c.zoom));
        box.OnMouseMove(0, (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2, c.zoom);
        box.OnMouseMove(0, c.x1, c.y1, c.zoom);
        box.OnLButtonUp(0, c.x1, c.y1, c.zoom);
        EXPECT_TRUE(box.IsCreated());
        EXPECT_TRUE(box.IsSelected());
        EXPECT_FALSE(box.IsDragging());
        ExpectRect(RectOf(box), c.l, c.t, c.r, c.b);
    }
}

TEST(CropBox, DragInvalidatesAroundTheBox) {
    FakeCanvas canvas;
    CTrackRectangle box;
    box.SetOwner(&canvas);
    box.OnLButtonDown(0, 100, 100, 1.0f);
    box.OnMouseMove(0, 110, 104, 1.0f);  // one point: nothing to invalidate yet... two points now
    // Growing (100, 100, 110, 104) by 16 on every side gives 84, 84, 126 and 120.
    ASSERT_EQ(canvas.invalidated.size(), 1u);
    // max(pen 3, 5) + max(10, 4) + 1 = 16 around (100, 100, 110, 104).
    ExpectRect(canvas.invalidated[0], 84, 84, 126, 120);
}

TEST(CropBox, ResizeByHandlesRefusesBelowTheMinimum) {
    FakeCanvas canvas;
    CTrackRectangle box;
    box.SetOwner(&canvas);
    // Starting at height 81, moving the top handle down by 5 gives 76, and the next step expects
    // the box unchanged.
    box.SetRect(100, 100, 200, 181, false);  // 100 x 81
    box.Select(true);
    QImage target = GreyTarget(640, 480);
    box.Draw(target, {0, 0, 640, 480}, 1.0f);  // records the handle positions
    ASSERT_EQ(box.HandleList().size(), 8u);

    box.OnMouseMove(0, 150, 100, 1.0f);  // over the top handle
    EXPECT_EQ(box.HandleIndex(), overlay::kHandleTop);
    EXPECT_EQ(canvas.cursor, overlay::Cursor::SizeNS);
    EXPECT_TRUE(box.HitTest(150, 95, 1.0f));
    box.OnLButtonDown(0, 150, 100, 1.0f);
    box.OnMouseMove(0, 150, 105, 1.0f);  // height 76: refused
    ExpectRect(RectOf(box), 100, 100, 200, 181);
    box.OnMouseMove(0, 150, 90, 1.0f);  // from the last position (105) up by 15: enlarges
    ExpectRect(RectOf(box), 100, 85, 200, 181);
    box.OnLButtonUp(0, 150, 90, 1.0f);

    // A press inside then a drag of (10, 10) moves the whole box from (100, 85, 200, 181) to (110,
    // 95, 210, 191), keeping its size.
    box.OnMouseMove(0, 150, 130, 1.0f);  // inside: move
    EXPECT_EQ(box.HandleIndex(), overlay::kHandleInside);
    EXPECT_EQ(canvas.cursor, overlay::Cursor::SizeAll);
    box.OnLButtonDown(0, 150, 130, 1.0f);
    box.OnMouseMove(0, 160, 140, 1.0f);
    box.OnLButtonUp(0, 160, 140, 1.0f);
    ExpectRect(RectOf(box), 110, 95, 210, 191);

    // A press outside the box and its handles deselects it; then it ignores the mouse.
    EXPECT_FALSE(box.OnLButtonDown(0, 500, 400, 1.0f));
    box.OnLButtonUp(0, 500, 400, 1.0f);
    EXPECT_FALSE(box.HitTest(150, 130, 1.0f));
}

TEST(CropBox, KeepAspectRightHandleMovesTheBottomToo) {
    CTrackRectangle box;
    box.SetRect(0, 0, 200, 100, true);
    box.Select(true);
    QImage target = GreyTarget(400, 300);
    box.Draw(target, {0, 0, 400, 300}, 1.0f);
    // (199, 50) is the right handle: one pixel in from the right edge, at mid height. Dragging it
    // right by 40 makes the box 240 wide, and with the aspect kept at 2:1 the bottom follows to
    // 120.
    box.OnMouseMove(0, 199, 50, 1.0f);
    ASSERT_EQ(box.HandleIndex(), overlay::kHandleRight);
    box.OnLButtonDown(0, 199, 50, 1.0f);
    box.OnMouseMove(0, 239, 50, 1.0f);
    box.OnLButtonUp(0, 239, 50, 1.0f);
    ExpectRect(RectOf(box), 0, 0, 240, 120);
}

TEST(CropBox, DrawsOutlineAndHandlesRelativeToTheVisibleRectangle) {
    CTrackRectangle box;
    box.SetRect(50, 40, 150, 140, false);
    QImage target = GreyTarget(200, 200);
    box.Draw(target, {20, 10, 220, 210}, 1.0f);  // the view is scrolled by (20, 10)
    // Left edge at view x 50 - 1 -> target x 29, centred 3-pixel pen.
    EXPECT_EQ(Pixel(target, 29, 80), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(target, 33, 80), QColor(100, 100, 100));
    EXPECT_EQ(Pixel(target, 80, 60), QColor(100, 100, 100));  // no fill
    EXPECT_TRUE(box.HandleList().empty());                    // not selected: no handles

    box.Select(true);
    target = GreyTarget(200, 200);
    box.Draw(target, {20, 10, 220, 210}, 1.0f);
    // The first handle sits on the top-left corner in frame coordinates, unaffected by the scroll.
    ASSERT_EQ(box.HandleList().size(), 8u);
    EXPECT_EQ(box.HandleList()[0], cv::Point(50, 40));
    // The bottom-right handle at view (149, 139) is an 11 x 11 white square with a blue border.
    EXPECT_EQ(Pixel(target, 129, 129), QColor(255, 255, 255));
    EXPECT_EQ(Pixel(target, 124, 129), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(target, 134, 129), QColor(0, 0, 255));
}

// Each overlay cursor used above is expected to map to one fixed Qt cursor shape.
TEST(OverlayCursor, MapsToQtShapes) {
    EXPECT_EQ(ToQtCursor(overlay::Cursor::Cross), Qt::CrossCursor);
    EXPECT_EQ(ToQtCursor(overlay::Cursor::SizeNWSE), Qt::SizeFDiagCursor);
    EXPECT_EQ(ToQtCursor(overlay::Cursor::SizeNESW), Qt::SizeBDiagCursor);
    EXPECT_EQ(ToQtCursor(overlay::Cursor::SizeNS), Qt::SizeVerCursor);
    EXPECT_EQ(ToQtCursor(overlay::Cursor::SizeWE), Qt::SizeHorCursor);
    EXPECT_EQ(ToQtCursor(overlay::Cursor::SizeAll), Qt::SizeAllCursor);
}

TEST(SubImageBox, TakesPicturesMovesAndRenders) {
    FakeCanvas canvas;
    CSubImageBox box;
    box.SetOwner(&canvas);
    EXPECT_EQ(box.PenWidth(), 5);
    cv::Mat picture(30, 40, CV_8UC3, cv::Scalar(10, 20, 30));
    // The first picture sizes the box to 40 x 30 at the origin without asking for a repaint;
    // replacing it repaints the box grown by the pen width 5.
    box.SetImage(picture.data, 40, 30);
    ExpectRect(RectOf(box), 0, 0, 40, 30);
    EXPECT_TRUE(canvas.invalidated.empty());
    box.SetImage(picture.data, 40, 30);
    ASSERT_EQ(canvas.invalidated.size(), 1u);
    ExpectRect(canvas.invalidated[0], -5, -5, 45, 35);

    // Moving: press inside, drag; a press outside does not move it.
    EXPECT_TRUE(box.OnLButtonDown(0, 10, 10, 1.0f));
    // The press at (10, 10) and the release at (110, 60) shift the box by (100, 50).
    box.OnMouseMove(0, 110, 60, 1.0f);
    box.OnLButtonUp(0, 110, 60, 1.0f);
    ExpectRect(RectOf(box), 100, 50, 140, 80);
    box.OnMouseMove(0, 120, 70, 1.0f);
    EXPECT_EQ(canvas.cursor, overlay::Cursor::SizeAll);
    // After the move, (10, 10) lies outside the box, so the press is refused and the drag moves
    // nothing.
    EXPECT_FALSE(box.OnLButtonDown(0, 10, 10, 1.0f));
    box.OnMouseMove(0, 50, 50, 1.0f);
    box.OnLButtonUp(0, 50, 50, 1.0f);
    ExpectRect(RectOf(box), 100, 50, 140, 80);

    QImage target = GreyTarget(200, 150);
    box.RenderFull(target);
    // The picture was filled with OpenCV BGR (10, 20, 30), which reads as RGB (30, 20, 10). Column
    // 140 is the box's right edge and stays grey.
    EXPECT_EQ(Pixel(target, 120, 65), QColor(30, 20, 10));
    EXPECT_EQ(Pixel(target, 99, 65), QColor(100, 100, 100));
    EXPECT_EQ(Pixel(target, 140, 65), QColor(100, 100, 100));

    target = GreyTarget(200, 150);
    box.Draw(target, {0, 0, 200, 150}, 0.5f);
    // At zoom 0.5 the box (100, 50, 140, 80) is drawn at (50, 25, 70, 40), so (60, 32) is inside
    // it and (80, 32) outside.
    EXPECT_EQ(Pixel(target, 60, 32), QColor(30, 20, 10));
    EXPECT_EQ(Pixel(target, 80, 32), QColor(100, 100, 100));
}

TEST(SubImageBox, SkewTurnsThePictureLikeTheDocument) {
    CSubImageBox box;
    // A 41 x 21 picture: left half red, right half blue.
    cv::Mat picture(21, 41, CV_8UC3, cv::Scalar(0, 0, 255));
    picture(cv::Rect(21, 0, 20, 21)).setTo(cv::Scalar(255, 0, 0));
    box.SetImage(picture.data, 41, 21);
    box.SetRect(100, 100, 141, 121, false);
    // Seen from the checks below, a skew just over 90 degrees leaves the picture upright: red at
    // left, blue at right.
    box.SetSkew(true, 90 * CV_PI / 180 + 0.0001);  // folds to about 0: upright
    EXPECT_TRUE(box.SkewOn());
    QImage target = GreyTarget(300, 300);
    box.RenderFull(target);
    EXPECT_EQ(Pixel(target, 105, 110), QColor(255, 0, 0));
    EXPECT_EQ(Pixel(target, 135, 110), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(target, 120, 95), QColor(100, 100, 100));  // outside the picture: untouched

    // 90 degrees less a little folds to about 0 too; a skew of 30 degrees turns the picture clockwise, so
    // a point right of the centre moves down.
    box.SetSkew(true, 30 * CV_PI / 180);
    target = GreyTarget(300, 300);
    box.RenderFull(target);
    const double a = 30 * CV_PI / 180;
    // About the centre (120, 110), a point 15 to the right turned 30 degrees clockwise lands near
    // (132, 117), which should be blue. Its mirror point (108, 103) should be red.
    const int x = static_cast<int>(120 + 15 * std::cos(a)), y = static_cast<int>(110 + 15 * std::sin(a));
    EXPECT_EQ(Pixel(target, x, y), QColor(0, 0, 255));
    EXPECT_EQ(Pixel(target, 120 - (x - 120), 110 - (y - 110)), QColor(255, 0, 0));
    EXPECT_EQ(Pixel(target, 135, 102), QColor(100, 100, 100));  // the upright corner is not covered

    // Clipped at the target's edge without harm.
    box.SetRect(-30, -10, 11, 11, false);
    target = GreyTarget(50, 50);
    box.RenderFull(target);
    // The box spans (-30, -10) to (11, 11), so only its lower-right part falls on the 50 x 50
    // target, and (40, 40) must stay grey.
    EXPECT_EQ(Pixel(target, 40, 40), QColor(100, 100, 100));
}

TEST(SubImageBox, DrawShowsTheFoldedSkewIndicator) {
    CSubImageBox box;
    cv::Mat picture(40, 80, CV_8UC3, cv::Scalar(50, 50, 50));
    box.SetImage(picture.data, 80, 40);
    box.SetRect(60, 80, 140, 120, false);
    box.SetSkew(true, 50 * CV_PI / 180);  // shown as -40 degrees: counter-clockwise
    QImage target = GreyTarget(200, 200);
    box.Draw(target, {0, 0, 200, 200}, 1.0f);
    // The top-right corner (140, 80) turned by -40 degrees about (100, 100).
    const double a = -40 * CV_PI / 180;
    const double dx = 40, dy = -20;
    // The corner's offset (40, -20) turned by -40 degrees about (100, 100) lands near (118, 59),
    // where the green indicator is expected.
    const int x = static_cast<int>(std::lround(100 + dx * std::cos(a) - dy * std::sin(a)));
    const int y = static_cast<int>(std::lround(100 + dx * std::sin(a) + dy * std::cos(a)));
    EXPECT_EQ(Pixel(target, x, y), QColor(0, 255, 0));
}

// A 13-pixel BGR row is 39 bytes, while QImage aligns each row to 32 bits. The round trip
// therefore has to deal with row padding, and it must come back with no byte changed.
TEST(ImageConversion, RoundTripKeepsOddWidthRows) {
    cv::Mat mat(7, 13, CV_8UC3);
    cv::randu(mat, 0, 256);
    QImage image(2, 2, QImage::Format_RGB32);
    ASSERT_TRUE(MatToImage(mat, image));
    EXPECT_EQ(image.format(), QImage::Format_BGR888);
    EXPECT_EQ(image.width(), 13);
    const cv::Vec3b p = mat.at<cv::Vec3b>(6, 12);
    EXPECT_EQ(image.pixelColor(12, 6), QColor(p[2], p[1], p[0]));
    cv::Mat back;
    ASSERT_TRUE(ImageToMat(image, back));
    EXPECT_EQ(cv::norm(back, mat, cv::NORM_INF), 0);

    // A single-channel Mat is refused and leaves the image null; a null QImage is refused and
    // leaves the Mat empty.
    EXPECT_FALSE(MatToImage(cv::Mat(3, 3, CV_8UC1), image));
    EXPECT_TRUE(image.isNull());
    EXPECT_FALSE(ImageToMat(QImage(), back));
    EXPECT_TRUE(back.empty());

    QImage rgb32(5, 4, QImage::Format_RGB32);
    rgb32.fill(QColor(1, 2, 3));
    ASSERT_TRUE(ImageToMat(rgb32, back));
    // An RGB32 image becomes a 3-channel BGR Mat, so the fill colour (1, 2, 3) reads back as (3,
    // 2, 1).
    EXPECT_EQ(back.at<cv::Vec3b>(3, 4), cv::Vec3b(3, 2, 1));
}
