/*
 * Drives the region-selection dialog CTopDlg through its size, mouse and render handlers, checking
 * where the picture sits and how boxes are made, moved, resized, drawn and rotated. Each test
 * builds a dialog for a picture size and calls OnSize before any mouse input, so that view
 * coordinates can be mapped into picture pixels. Mouse handlers take view coordinates, while Box
 * and Rectangle().Points() are in picture pixels. Handles are placed by Render, so a test that
 * drags a handle renders first.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "OrvaneMessages.h"
#include "dialogs/capture/CTopDlg.h"
#include "dialogs/capture/tests/CaptureDialogSupport.h"

namespace {

using apptest::PostedMessage;

// Builds the two-corner form that Rectangle().Points() returns: the top-left corner first, then
// the bottom-right.
std::vector<cv::Point2f> Box(float l, float t, float r, float b) {
    return {{l, t}, {r, b}};
}

// Owner window that keeps every Post call in order, so a test can compare the exact messages the
// dialog sent.
class RecordingWindow : public INotifyWindow {
public:
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        posted.push_back({message, wParam, lParam});
    }
    std::vector<PostedMessage> posted;
};

// The zoom is the smaller of client/picture width and height, capped at 1. For 1600 x 900 in 800 x
// 600 that is min(0.5, 0.667) = 0.5, giving 800 x 450 with (600 - 450) / 2 = 75 above. For 400 x
// 300 the ratio of 2 is capped at 1 and the picture is centred at (200, 150). For 1000 x 2000 it
// is min(0.8, 0.3) = 0.3, giving 300 x 600 at left (800 - 300) / 2 = 250.
TEST(RegionSelect, PictureIsCentredAtAZoomOfAtMostOne) {
    struct Case {
        int pw, ph, cw, ch;
        float zoom;
        IntRect place;
    };
    for (const Case& c : {Case{1600, 900, 800, 600, 0.5f, {0, 75, 800, 525}},
                          Case{400, 300, 800, 600, 1.0f, {200, 150, 600, 450}},
                          Case{1000, 2000, 800, 600, 0.3f, {250, 0, 550, 600}}}) {
        CTopDlg dlg(nullptr, nullptr, c.pw, c.ph);
        dlg.OnSize(c.cw, c.ch);
        EXPECT_FLOAT_EQ(dlg.Zoom(), c.zoom);
        EXPECT_EQ(dlg.PicturePlace(), c.place) << c.pw << "x" << c.ph;
    }
}

// A 400 x 300 picture sits at (200, 150) in the 800 x 600 client, so view (210, 160) is picture
// (10, 10). A side shorter than 200 picture pixels grows to 200 from the box's top-left, while a
// longer side keeps its length. A drag up and left is first put in order: picture (200, 250) to
// (100, 200) becomes (100, 200) and then grows to (300, 400).
TEST(RegionSelect, NewBoxesAreAtLeastTwoHundredPicturePixels) {
    struct Case {
        const char* name;
        int pw, ph;  // picture in a client of 800 x 600
        QPoint down, up;
        std::vector<cv::Point2f> points;
    };
    const std::vector<Case> cases{
        {"a click", 400, 300, {250, 200}, {250, 200}, Box(50, 50, 250, 250)},
        {"150 x 300", 400, 300, {210, 160}, {360, 460}, Box(10, 10, 210, 310)},
        {"dragged up and left", 400, 300, {400, 400}, {300, 350}, Box(100, 200, 300, 400)},
        // zoom 0.5: a view pixel is two picture pixels, plus half a picture pixel at 0.5
        {"reduced picture", 1600, 900, {100, 175}, {500, 275}, Box(201, 201, 1001, 401)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow owner;
        CTopDlg dlg(nullptr, &owner, c.pw, c.ph);
        dlg.OnSize(800, 600);
        // Hovering over the picture before any box exists shows the cross cursor that starts a new
        // box.
        dlg.OnMouseMove(c.down.x(), c.down.y());
        EXPECT_EQ(dlg.cursor().shape(), Qt::CrossCursor);
        dlg.OnLButtonDown(c.down.x(), c.down.y());
        // Moves to a point half-way between press and release, so the box is made by a drag and
        // not only by the two button events.
        dlg.OnMouseMove((c.down.x() + c.up.x()) / 2, (c.down.y() + c.up.y()) / 2);
        dlg.OnLButtonUp(c.up.x(), c.up.y());
        EXPECT_EQ(dlg.Rectangle().Points(), c.points);
        EXPECT_TRUE(dlg.Rectangle().Created());
        EXPECT_TRUE(dlg.Rectangle().Selected());
        // Making the box posts exactly one message to the owner, with both parameters zero.
        EXPECT_EQ(owner.posted, (std::vector<PostedMessage>{{1057, 0, 0}}));
        // (0, 0) lies outside the placed picture in every case, so the cursor goes back to the
        // arrow.
        dlg.OnMouseMove(0, 0);
        EXPECT_EQ(dlg.cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(RegionSelect, SelectedBoxMovesAndResizesWithoutMinimum) {
    RecordingWindow owner;
    CTopDlg dlg(nullptr, &owner, 400, 300);
    // Giving the widget its size matters for Render, which draws at the widget's size and places
    // the handles used for hit-testing below.
    dlg.resize(800, 600);
    dlg.OnSize(800, 600);  // picture at (200, 150)
    dlg.OnLButtonDown(250, 200);
    dlg.OnLButtonUp(250, 200);  // box (50, 50) - (250, 250)
    dlg.Render();               // places the handles
    // Move from inside by (30, 20).
    dlg.OnMouseMove(300, 300);
    // -1 means the point is inside the box but not on a handle, which shows the move cursor.
    EXPECT_EQ(dlg.Rectangle().HandleIndex(), -1);
    EXPECT_EQ(dlg.cursor().shape(), Qt::SizeAllCursor);
    dlg.OnLButtonDown(300, 300);
    dlg.OnMouseMove(330, 320);
    dlg.OnLButtonUp(330, 320);
    // The move keeps the 200 x 200 size and shifts both corners by (30, 20).
    EXPECT_EQ(dlg.Rectangle().Points(), Box(80, 70, 280, 270));
    dlg.Render();
    // The bottom-right handle (view 479, 419) dragged in to a 50 x 40 box.
    dlg.OnMouseMove(479, 419);
    EXPECT_EQ(dlg.Rectangle().HandleIndex(), 4);
    EXPECT_EQ(dlg.cursor().shape(), Qt::SizeFDiagCursor);
    dlg.OnLButtonDown(479, 419);
    dlg.OnMouseMove(329, 259);
    dlg.OnLButtonUp(329, 259);
    // Dragging the handle by (-150, -160) gives a 50 x 40 box: the 200-pixel minimum applies only
    // to new boxes.
    EXPECT_EQ(dlg.Rectangle().Points(), Box(80, 70, 130, 110));
    // A press far outside deselects; the box stays.
    dlg.OnLButtonDown(790, 590);
    EXPECT_FALSE(dlg.Rectangle().Selected());
    dlg.OnMouseMove(795, 595);
    // A drag that starts with a deselecting press leaves the old box as it was and makes no new
    // one.
    dlg.OnLButtonUp(795, 595);
    EXPECT_EQ(dlg.Rectangle().Points(), Box(80, 70, 130, 110));
    // Four messages in all by the end of the test, and only their count is checked.
    EXPECT_EQ(owner.posted.size(), 4u);
}

TEST(RegionSelect, DrawsTheBoxInBlueWithHandlesWhenSelected) {
    CTopDlg dlg(nullptr, nullptr, 400, 300);
    dlg.resize(800, 600);
    dlg.OnSize(800, 600);
    // Magenta is the colour seen inside the placed picture where nothing is drawn.
    EXPECT_EQ(dlg.Render().pixelColor(300, 250), QColor(255, 0, 255));  // nothing drawn yet
    dlg.OnLButtonDown(250, 200);
    dlg.OnLButtonUp(250, 200);  // view box (250, 200) - (450, 400)
    const QImage selected = dlg.Render();
    // The edge is drawn just outside the box, on row 199 above the top at 200.
    EXPECT_EQ(selected.pixelColor(290, 199), QColor(0, 0, 255));              // the edge
    EXPECT_EQ(selected.pixelColor(350, 300), QColor(255, 0, 255));            // inside: background
    EXPECT_EQ(selected.pixelColor(449 - 2, 399 - 2), QColor(250, 250, 250));  // bottom-right handle
    dlg.OnLButtonDown(790, 590);
    dlg.OnLButtonUp(790, 590);
    const QImage plain = dlg.Render();
    EXPECT_EQ(plain.pixelColor(290, 199), QColor(0, 0, 255));
    // x 350 is the middle of the top edge, between 250 and 450, where a handle would cover the
    // edge while the box is selected.
    EXPECT_EQ(plain.pixelColor(350, 199), QColor(0, 0, 255));  // no handle over the edge
    EXPECT_EQ(plain.pixelColor(449 - 2, 399 - 2), QColor(255, 0, 255));
}

// A 400 x 300 picture in a 400 x 300 client sits at (0, 0) at zoom 1, so the click makes the box
// (10, 20) - (210, 220). A half turn maps (x, y) to (399 - x, 299 - y) and keeps the order of the
// points, so (10, 20) becomes (389, 279).
TEST(RegionSelect, RotationsTurnThePointsWithinThePicture) {
    CTopDlg dlg(nullptr, nullptr, 400, 300);
    dlg.OnSize(400, 300);
    dlg.OnLButtonDown(10, 20);
    dlg.OnLButtonUp(10, 20);
    // Rectangle() gives only a const reference, so the cast is what lets the test call RotateHalf
    // directly.
    auto& rect = const_cast<CDrawRectangle&>(dlg.Rectangle());
    rect.RotateHalf();
    EXPECT_EQ(rect.Points(), (std::vector<cv::Point2f>{{389, 279}, {189, 79}}));
}

}  // namespace
