// The preview canvas (zoom steps, layout, rendering, panning, rotation, mouse gestures) and, offscreen,
// the preview widget on top of the engine: a crop box dragged with the mouse cuts out what it encloses.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <opencv2/imgproc.hpp>

#include "OrvaneMessages.h"
#include "preview/ObjectContainer.h"
#include "preview/PreviewParent.h"
#include "preview/PreviewWidget.h"
#include "preview/ShowVideoImpl.h"
#include "preview/ShowVideoThread.h"
#include "TestWait.h"

namespace {

cv::Mat Gradient(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x * 255 / w), static_cast<uchar>(y * 255 / h), 77);
    return m;
}

// A canvas of the given client size showing a frame of the given size.
struct Canvas {
    CObjectContainer c;
    Canvas(int clientW, int clientH, int frameW, int frameH) {
        c.SetClientSize(clientW, clientH);
        c.SetImage(Gradient(frameW, frameH));
    }
    // Moving the mouse first puts the pointer at (x, y), so the wheel step that follows is
    // anchored there, as WheelKeepsThePointUnderTheMouse checks.
    void Wheel(int delta, int x, int y) {
        c.OnMouseMove(0, x, y);
        c.OnMouseWheel(delta, true);
    }
};

// The visible rectangle is in scaled-frame pixels, so it must lie within 0..cols*zoom by
// 0..rows*zoom; for a 2592 x 1944 frame at zoom 8 that is 20736 x 15552.
void ExpectInsideScaledFrame(const CObjectContainer& c) {
    const int zw = static_cast<int>(c.FramePicture().cols * c.Zoom());
    const int zh = static_cast<int>(c.FramePicture().rows * c.Zoom());
    const PreviewRect& v = c.Visible();
    EXPECT_GE(v.left, 0);
    EXPECT_GE(v.top, 0);
    EXPECT_LE(v.right, zw);
    EXPECT_LE(v.bottom, zh);
}

// Keeps every posted message number in arrival order and drops the parameters, so a test can check
// the last notification the owner got.
class RecordingOwner : public INotifyWindow {
public:
    std::vector<uint32_t> messages;
    void Post(uint32_t message, uintptr_t, intptr_t) override { messages.push_back(message); }
};

}  // namespace

// Pins the step table as the code has it: snapping 0.37 gives 0.5 and 8 gives 0.125, steps double
// below 1 and go by one above it, the floor 0.125 stays put, and a zero client side yields 1
// instead of a zero zoom.
TEST(PreviewCanvas, ZoomStepRules) {
    EXPECT_EQ(canvas::SnapZoom(0.37f), 0.5f);
    EXPECT_EQ(canvas::SnapZoom(8.0f), 0.125f);
    EXPECT_EQ(canvas::ZoomInStep(0.25f), 0.5f);
    EXPECT_EQ(canvas::ZoomInStep(1.0f), 2.0f);
    EXPECT_EQ(canvas::ZoomOutStep(2.0f), 1.0f);
    EXPECT_EQ(canvas::ZoomOutStep(0.125f), 0.125f);
    EXPECT_EQ(canvas::ComputeFitZoom(100, 100, 0, 50), 1.0f);
    EXPECT_EQ(canvas::ComputeFitZoom(100, 100, 50, 0), 1.0f) << "a zero-height client never gives zoom 0";
}

TEST(PreviewCanvas, WheelZoomSequenceOfALargeFrame) {
    // 648 / 2592 and 486 / 1944 are both 0.25, so the fit zoom is the same on both axes.
    Canvas t(648, 486, 2592, 1944);
    EXPECT_FLOAT_EQ(t.c.FitZoom(), 0.25f);
    EXPECT_TRUE(t.c.FitMode());
    // The first wheel notch leaves fit mode and goes to the next step above the fit zoom, 0.25 to
    // 0.5.
    t.Wheel(120, 300, 200);
    EXPECT_EQ(t.c.Zoom(), 0.5f);
    EXPECT_FALSE(t.c.FitMode());
    // Above 1 the zoom climbs by whole numbers and stops at 8: the ninth notch leaves it at 8.
    for (float expected : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 8.f}) {
        t.Wheel(120, 300, 200);
        EXPECT_EQ(t.c.Zoom(), expected);
        ExpectInsideScaledFrame(t.c);
    }
    // Going back down retraces the same steps; even at 0.25, which equals the fit zoom, the canvas
    // is not yet in fit mode.
    for (float expected : {7.f, 6.f, 5.f, 4.f, 3.f, 2.f, 1.f, 0.5f, 0.25f}) {
        t.Wheel(-120, 300, 200);
        EXPECT_EQ(t.c.Zoom(), expected);
        EXPECT_FALSE(t.c.FitMode());
        ExpectInsideScaledFrame(t.c);
    }
    // Only a further notch out at the lowest step switches back to fit mode, with the zoom
    // unchanged.
    t.Wheel(-120, 300, 200);
    EXPECT_TRUE(t.c.FitMode());
    EXPECT_EQ(t.c.Zoom(), 0.25f);
}

TEST(PreviewCanvas, SmallFrameIsShownCentredAtFullSize) {
    // The frame is smaller than the client, so it stays at zoom 1 and is centred: (1280 - 1024) /
    // 2 = 128 and (1024 - 768) / 2 = 128 give the left and top, and adding the frame size gives
    // 1152 and 896.
    Canvas t(1280, 1024, 1024, 768);
    EXPECT_EQ(t.c.Zoom(), 1.0f);
    const PreviewRect& d = t.c.Display();
    EXPECT_EQ(d.left, 128);
    EXPECT_EQ(d.top, 128);
    EXPECT_EQ(d.right, 1152);
    EXPECT_EQ(d.bottom, 896);
}

TEST(PreviewCanvas, FitZoomBetweenSteps) {
    // 370 / 1000 puts the fit zoom at 0.37, between the steps 0.25 and 0.5, so leaving fit mode
    // goes up to 0.5 and stepping out again returns to 0.37 rather than to 0.25.
    Canvas t(370, 370, 1000, 1000);
    EXPECT_FLOAT_EQ(t.c.FitZoom(), 0.37f);
    t.c.ZoomOut();
    EXPECT_TRUE(t.c.FitMode()) << "no zoom out in fit mode";
    t.c.ZoomIn();
    EXPECT_EQ(t.c.Zoom(), 0.5f);
    EXPECT_FALSE(t.c.FitMode());
    t.c.ZoomOut();
    EXPECT_TRUE(t.c.FitMode());
    EXPECT_FLOAT_EQ(t.c.Zoom(), 0.37f);
}

TEST(PreviewCanvas, WheelKeepsThePointUnderTheMouse) {
    // The scaled frame exceeds the control both ways from zoom 1 on; mouse points far enough from the
    // edges that no clamp applies.
    Canvas t(400, 300, 1600, 1200);
    // Fit is 400 / 1600 = 0.25, and this step gives 0.5, where the scaled frame (800 x 600) is
    // already larger than the 400 x 300 client.
    t.c.ZoomIn();  // fit 0.25 -> 0.5
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        // Mouse points lie in x 150..249 and y 110..189, well away from the edges.
        const int x = 150 + static_cast<int>(rng() % 100), y = 110 + static_cast<int>(rng() % 80);
        const float before = t.c.Zoom();
        // Offset inside the display plus the visible left gives a scaled-frame coordinate;
        // dividing by the zoom gives a frame pixel, e.g. x 200, display left 0, visible left 100
        // at zoom 0.5 gives 600.
        const double ix = (x - t.c.Display().left + t.c.Visible().left) / before;
        const double iy = (y - t.c.Display().top + t.c.Visible().top) / before;
        // Zooms in until 4 and then flips between 3 and 4, so the steps 0.5, 1, 2, 3, 4 and both
        // directions are covered.
        const int delta = (before >= 4.0f) ? -120 : 120;
        t.Wheel(delta, x, y);
        const float after = t.c.Zoom();
        // The frame point under the mouse after the step, in frame pixels.
        const double ax = (x - t.c.Display().left + t.c.Visible().left) / static_cast<double>(after);
        const double ay = (y - t.c.Display().top + t.c.Visible().top) / static_cast<double>(after);
        // One frame pixel of slack allows for the integer rounding of the visible rectangle.
        EXPECT_LE(std::abs(ax - ix), 1.0) << "zoom " << before << " -> " << after;
        EXPECT_LE(std::abs(ay - iy), 1.0) << "zoom " << before << " -> " << after;
        ExpectInsideScaledFrame(t.c);
    }
}

TEST(PreviewCanvas, PanningStaysInsideAndNeverInFitMode) {
    Canvas t(200, 150, 800, 600);
    // In fit mode the whole frame is shown, so a left drag leaves the visible rectangle where it
    // was.
    const PreviewRect fitted = t.c.Visible();
    t.c.OnLButtonDown(0, 100, 75);
    t.c.OnMouseMove(0, 50, 40);
    t.c.OnLButtonUp(0, 50, 40);
    EXPECT_EQ(t.c.Visible().left, fitted.left);
    // Two steps from fit: 0.25 to 0.5, then 1.
    t.c.ZoomIn();
    t.c.ZoomIn();  // 1
    const PreviewRect start = t.c.Visible();
    t.c.OnLButtonDown(0, 100, 75);
    // At zoom 1 the picture follows the mouse: moving it 20 left and 10 up moves the visible
    // rectangle 20 right and 10 down.
    t.c.OnMouseMove(0, 80, 65);
    EXPECT_EQ(t.c.Visible().left, start.left + 20);
    EXPECT_EQ(t.c.Visible().top, start.top + 10);
    // A drag far past the edge is clamped so the visible rectangle ends flush with the scaled
    // frame's right edge, 800 at zoom 1.
    t.c.OnMouseMove(0, -5000, -5000);
    ExpectInsideScaledFrame(t.c);
    EXPECT_EQ(t.c.Visible().right, 800);
    // Dragging far the other way clamps at the frame's origin.
    t.c.OnMouseMove(0, 5000, 5000);
    EXPECT_EQ(t.c.Visible().left, 0);
    EXPECT_EQ(t.c.Visible().top, 0);
    t.c.OnLButtonUp(0, 5000, 5000);
}

TEST(PreviewCanvas, PanningRendersTheSamePictureAsAFullRender) {
    cv::Mat frame(600, 800, CV_8UC3);
    // Random pixels make any strip drawn at a wrong offset show up in the comparison.
    cv::randu(frame, 0, 256);
    for (int steps : {1, 2, 4}) {  // zoom 0.5, 1, 3 from fit 0.25
        SCOPED_TRACE(steps);
        CObjectContainer c;
        c.SetClientSize(200, 150);
        c.SetImage(frame);
        for (int i = 0; i < steps; ++i) c.ZoomIn();
        const PreviewRect before = c.Visible();
        c.OnLButtonDown(0, 100, 75);
        // Drags in differing directions, ending far from the start, so both axes move both ways.
        for (auto [x, y] : {std::pair{93, 70}, {60, 90}, {75, 40}, {140, 120}, {20, 10}})
            c.OnMouseMove(0, x, y);
        c.OnLButtonUp(0, 20, 10);
        // Both coordinates must have changed, so the comparison below covers a real pan and not an
        // unchanged view.
        EXPECT_NE(c.Visible().left, before.left);
        EXPECT_NE(c.Visible().top, before.top);
        const QImage panned = c.Compose();
        c.SetClientSize(200, 150);  // renders the same visible rectangle afresh
        EXPECT_EQ(panned, c.Compose());
    }
}

TEST(PreviewCanvas, RedPixelBecomesAnEightByEightBlockAtZoomEight) {
    // A 40 x 30 frame in a 400 x 300 client is shown at zoom 1; the pixel at row 10, column 12 is
    // pure red in BGR order.
    cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    frame.at<cv::Vec3b>(10, 12) = cv::Vec3b(0, 0, 255);
    CObjectContainer c;
    c.SetClientSize(400, 300);
    c.SetImage(frame);
    EXPECT_EQ(c.Zoom(), 1.0f);
    // Seven steps up from 1: 2, 3, ... 8.
    for (int i = 0; i < 7; ++i) c.ZoomIn();
    ASSERT_EQ(c.Zoom(), 8.0f);
    const QImage painted = c.Compose();
    // Counts the pure red screen pixels and takes their bounding box.
    int count = 0, minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            if (painted.pixelColor(x, y) == QColor(255, 0, 0)) {
                ++count;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // Exactly 64 red pixels in an 8 x 8 box means each frame pixel is repeated as a block with no
    // blending into its neighbours.
    EXPECT_EQ(count, 64);
    EXPECT_EQ(maxX - minX, 7);
    EXPECT_EQ(maxY - minY, 7);
    // The block lies where frame pixel (12, 10) maps.
    EXPECT_EQ(minX, c.Display().left - c.Visible().left + 12 * 8);
    EXPECT_EQ(minY, c.Display().top - c.Visible().top + 10 * 8);
}

TEST(PreviewCanvas, NewFrameSizeResetsTheLayoutAndZeroHeightSkipsIt) {
    // Fit 0.25, then two steps to zoom 1, out of fit mode.
    Canvas t(200, 150, 800, 600);
    t.c.ZoomIn();
    t.c.ZoomIn();
    EXPECT_FALSE(t.c.FitMode());
    // A frame of a new size resets to fit mode: min(200 / 400, 150 / 400) = 0.375.
    t.c.SetImage(Gradient(400, 400));
    EXPECT_TRUE(t.c.FitMode());
    EXPECT_FLOAT_EQ(t.c.Zoom(), 0.375f);
    // With a zero-height client SetImage still leaves a positive zoom, and Compose returns a null
    // image instead of a picture.
    t.c.SetClientSize(200, 0);
    t.c.SetImage(Gradient(300, 300));
    EXPECT_GT(t.c.Zoom(), 0.0f);
    EXPECT_TRUE(t.c.Compose().isNull());
}

TEST(PreviewCanvas, RotationTurnsFrameAndCropBoxKeepingTheLayout) {
    // A 100 x 50 frame; a clockwise turn makes it 50 wide and 100 high, and the crop box turns
    // with it.
    Canvas t(200, 200, 100, 50);
    t.c.SetCropBox(CropBoxArgs{0, 0, 10, 20, false});
    t.c.RotateViewClockwise();
    EXPECT_EQ(t.c.FramePicture().cols, 50);
    EXPECT_EQ(t.c.FramePicture().rows, 100);
    PreviewRect r;
    ASSERT_TRUE(t.c.GetCropBoxRect(&r));
    // (x, y) -> (h - 1 - y, x) with h = 50: (0, 0) -> (49, 0), (10, 20) -> (29, 10).
    EXPECT_EQ(r.left, 29);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 49);
    EXPECT_EQ(r.bottom, 10);
    // Counter-clockwise undoes the turn, back to 100 columns; a half turn then keeps the 100 x 50
    // size, 50 rows.
    t.c.RotateViewCounterClockwise();
    EXPECT_EQ(t.c.FramePicture().cols, 100);
    t.c.RotateViewHalf();
    EXPECT_EQ(t.c.FramePicture().rows, 50);
}

TEST(PreviewCanvas, MouseGesturesOnTheCropBox) {
    // A right drag with no crop box leaves it null.
    Canvas t(400, 300, 400, 300);  // zoom 1, display at the origin
    // A right drag without a crop box does nothing.
    t.c.OnRButtonDown(0, 10, 10);
    t.c.OnMouseMove(0, 100, 100);
    t.c.OnRButtonUp(0, 100, 100);
    EXPECT_EQ(t.c.CropBox(), nullptr);

    // With the display at the origin and zoom 1, a left drag after NewCropBox spans exactly the
    // mouse corners, (50, 40) to (150, 140).
    t.c.NewCropBox();
    t.c.OnLButtonDown(0, 50, 40);
    t.c.OnMouseMove(0, 150, 140);
    t.c.OnLButtonUp(0, 150, 140);
    PreviewRect r;
    ASSERT_TRUE(t.c.GetCropBoxRect(&r));
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.bottom, 140);

    // A right drag replaces it by a new box.
    t.c.OnRButtonDown(0, 200, 100);
    t.c.OnMouseMove(0, 350, 250);
    t.c.OnRButtonUp(0, 350, 250);
    ASSERT_TRUE(t.c.GetCropBoxRect(&r));
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 350);
    EXPECT_EQ(r.bottom, 250);
    // The box made by the right drag is selected, and a double click clears the selection.
    EXPECT_TRUE(t.c.CropBox()->IsSelected());
    t.c.OnLButtonDblClk();
    EXPECT_FALSE(t.c.CropBox()->IsSelected());
}

TEST(PreviewCanvas, RenderObjectsDrawsThePictureInPictureAtFullResolution) {
    CObjectContainer c;
    cv::Mat picture(60, 80, CV_8UC3, cv::Scalar(0, 0, 0));
    // An empty container draws nothing and returns 0.
    EXPECT_EQ(c.RenderObjects(kPreviewImagePieces, picture), 0);
    EXPECT_EQ(cv::countNonZero(picture.reshape(1)), 0) << "no objects: unchanged";
    // A box of 20 x 10 at (10, 10), matching the 20 x 10 green sub picture, is drawn at frame
    // resolution: (row 15, column 20) lies inside it and (5, 5) stays black.
    c.ShowSubImageBox(PreviewRect{10, 10, 30, 20});
    cv::Mat sub(10, 20, CV_8UC3, cv::Scalar(0, 255, 0));
    c.SetSubImage(sub.data, 20, 10);
    EXPECT_EQ(c.RenderObjects(kPreviewImagePieces, picture), 0);
    EXPECT_EQ(picture.at<cv::Vec3b>(15, 20), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(picture.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
    cv::Mat empty;
    // An empty picture gives 1 instead of 0.
    EXPECT_EQ(c.RenderObjects(kPreviewImagePieces, empty), 1);
}

TEST(PreviewWidget, CropBoxDraggedWithTheMouseCutsTheEnclosedRegion) {
    QWidget parent;
    parent.resize(400, 300);
    RecordingOwner owner;
    CPreviewParent previewParent(&parent, &owner);
    CShowVideoThread preview;
    ASSERT_TRUE(preview.Create(&previewParent, PreviewRect{0, 0, 320, 240}));
    ASSERT_NE(preview.GetHWnd(), nullptr);
    parent.show();
    // Every wait below is bounded by the hang guard so a stuck engine thread fails the test
    // instead of hanging it.
    const int guardMs = static_cast<int>(testsupport::HangGuard().count());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, guardMs));
    auto* widget = parent.findChild<CPreviewWidget*>();
    ASSERT_NE(widget, nullptr);

    // A frame through the engine's threads.
    const cv::Mat frame = Gradient(320, 240);
    cv::Mat bottomUp;
    // The slot is fed the frame bottom row first, so the frame read back and the crops compare
    // against the upright frame.
    cv::flip(frame, bottomUp, 0);
    ASSERT_TRUE(WriteFrameSlot(bottomUp.total() * 3, preview.RawSlot(0), MEDIASUBTYPE_RGB24, bottomUp.data,
                               320, 240));
    // Waits until the engine's threads have delivered the frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.GetFrame().empty(); }, guardMs));
    QCoreApplication::processEvents();  // the queued repaint

    EXPECT_EQ(preview.ShowCropBox(true), 0);
    // With a 320 x 240 frame in a 320 x 240 widget, widget and frame coordinates coincide, so the
    // drag (40, 30) to (200, 150) becomes a 160 x 120 crop at (40, 30).
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    QTest::mouseMove(widget, QPoint(120, 90));
    QTest::mouseMove(widget, QPoint(200, 150));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    PreviewRect r;
    ASSERT_TRUE(preview.GetCropBoxRect(&r));
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 150);
    const std::vector<cv::Mat> pieces = preview.GetCroppedImages();
    ASSERT_EQ(pieces.size(), 1u);
    cv::Mat diff;
    cv::absdiff(pieces[0], frame(cv::Rect(40, 30, 160, 120)), diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);

    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_FALSE(owner.messages.empty());
    EXPECT_EQ(owner.messages.back(), static_cast<uint32_t>(WM_PREVIEW_DBLCLK));
    EXPECT_EQ(owner.messages.back(), 1126u);  // the owner window's number for it

    // At zoom 8 one frame pixel is an 8 x 8 block on the screen.
    {
        // The same red dot as the canvas test, but put straight into the preview's state and
        // zoomed through the preview, so the widget's own painting is checked.
        cv::Mat dot(30, 40, CV_8UC3, cv::Scalar(0, 0, 0));
        dot.at<cv::Vec3b>(10, 12) = cv::Vec3b(0, 0, 255);
        PreviewFrameMessage message;
        message.frame = dot;
        message.display = dot.clone();
        preview.State().OnFrame(message);
        for (int i = 0; i < 7; ++i) preview.StepZoom(true);
        const QImage zoomed = widget->grab().toImage();
        int red = 0;
        for (int y = 0; y < zoomed.height(); ++y)
            for (int x = 0; x < zoomed.width(); ++x) red += zoomed.pixelColor(x, y) == QColor(255, 0, 0);
        EXPECT_EQ(red, 64);
        // The gradient frame goes back in so the recording and paint checks below compare against
        // it.
        preview.State().OnFrame(PreviewFrameMessage{frame, frame.clone(), {}});
    }

    // The display rendering grabs what the canvas shows, without the crop box.
    preview.SetRecording(true);
    cv::Mat recorded = preview.GetRecordImage();
    ASSERT_EQ(recorded.size(), frame.size());
    cv::absdiff(recorded, frame, diff);
    EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);

    // The widget paints the frame.
    const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_BGR888);
    ASSERT_EQ(shown.size(), QSize(320, 240));
    // Gradient's red channel is always 77, so only green and blue come from the frame; the grab is
    // in RGB order, the frame in BGR.
    EXPECT_EQ(shown.pixelColor(160, 20),
              QColor(77, frame.at<cv::Vec3b>(20, 160)[1], frame.at<cv::Vec3b>(20, 160)[0]));
}

TEST(PreviewWidget, PiecesCarryThePictureInPictureAndTheSkewFollowsDetection) {
    CShowVideoThread preview;  // not created: passes by hand, canvas without a window
    auto canvas = std::make_unique<CObjectContainer>();
    // The raw pointer stays usable for inspection after ownership moves into the state.
    CObjectContainer* c = canvas.get();
    preview.State().SetCanvas(std::move(canvas));
    const cv::Mat frame(120, 160, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat bottomUp;
    cv::flip(frame, bottomUp, 0);
    // The box {100, 10, 140, 40} is 40 x 30, the size of the sub picture later written to slot 1.
    ASSERT_TRUE(preview.ShowSubImage(PreviewRect{100, 10, 140, 40}));
    const cv::Mat sub(30, 40, CV_8UC3, cv::Scalar(0, 200, 0));
    ASSERT_TRUE(WriteFrameSlot(bottomUp.total() * 3, preview.RawSlot(0), MEDIASUBTYPE_RGB24, bottomUp.data,
                               160, 120));
    ASSERT_TRUE(WriteFrameSlot(sub.total() * 3, preview.RawSlot(1), MEDIASUBTYPE_RGB24, sub.data, 40, 30));
    // The decode pass and then the process pass run the engine's two steps on this thread, in that
    // order.
    preview.Engine().DecodePass();
    preview.Engine().ProcessPass();

    const std::vector<cv::Mat> pieces = preview.GetCroppedImages();
    ASSERT_EQ(pieces.size(), 1u);
    // Column 120, row 25 lies inside the sub-image box, so the crop carries the green sub picture
    // there while the frame keeps its own colour.
    EXPECT_EQ(pieces[0].at<cv::Vec3b>(25, 120), cv::Vec3b(0, 200, 0)) << "the sub picture is drawn in";
    EXPECT_EQ(pieces[0].at<cv::Vec3b>(80, 20), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(preview.GetFrame().at<cv::Vec3b>(25, 120), cv::Vec3b(10, 20, 30)) << "the frame stays clean";
    EXPECT_FALSE(c->SubImageBox()->SkewOn());

    PreviewFrameMessage message;
    message.frame = frame.clone();
    message.display = frame.clone();
    // A detection rectangle turned by 50 degrees; with auto crop on, the sub-image box takes its
    // angle, in radians.
    message.rectangles = {cv::RotatedRect(cv::Point2f(80, 60), cv::Size2f(100, 60), 50)};
    preview.SetAutoCrop(true, false, 0.03f);
    preview.State().OnFrame(message);
    EXPECT_TRUE(c->SubImageBox()->SkewOn());
    EXPECT_NEAR(c->SubImageBox()->SkewAngle(), 50 * 3.141592653589793 / 180, 1e-9);
    // Hiding returns 0 and removes the sub-image box altogether.
    EXPECT_EQ(preview.HideSubImage(), 0);
    EXPECT_EQ(c->SubImageBox(), nullptr);
}

TEST(PreviewWidget, InProcessVariantShowsItsCanvasAndZoomsDirectly) {
    QWidget parent;
    parent.resize(200, 150);
    CPreviewParent previewParent(&parent, nullptr);
    CShowVideoImpl preview;
    ASSERT_TRUE(preview.Create(&previewParent, PreviewRect{0, 0, 200, 150}));
    ASSERT_NE(preview.GetHWnd(), nullptr);
    PreviewFrameMessage message;
    message.frame = Gradient(800, 600);
    message.display = message.frame;
    preview.State().OnFrame(message);
    auto* widget = parent.findChild<CPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    // Move resizes the widget to the requested 160 x 120.
    EXPECT_TRUE(preview.Move(0, 0, 160, 120));
    EXPECT_EQ(widget->size(), QSize(160, 120));
    preview.StepZoom(true);
    preview.StepZoom(true);
    cv::Mat shown;
    EXPECT_EQ(preview.GetDisplayImage(&shown), 0);
    // After two zoom steps the display image still has the frame's full 800 x 600 size, so zoom
    // only affects the screen.
    EXPECT_EQ(shown.size(), cv::Size(800, 600));
    EXPECT_TRUE(preview.SetRotation(90)) << "no canvas check in this variant";
    EXPECT_TRUE(preview.Show(false));
    // Show(false) hides the widget.
    EXPECT_FALSE(widget->isVisible());
}

int main(int argc, char** argv) {
    // The QApplication must exist before any test creates widgets or paints QImages.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
