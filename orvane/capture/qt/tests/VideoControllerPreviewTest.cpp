// The capture controller with the real preview window, offscreen, over fake cameras: rotation, the
// preview's placement and a camera that is not attached.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "../../tests/ControllerTestSupport.h"
#include "preview/PreviewParent.h"
#include "preview/PreviewWidget.h"
#include "VideoController.h"

using namespace ctltest;

namespace {

// Polls pred while the GUI thread handles its events.
bool PumpUntil(const std::function<bool()>& pred) {
    // Each poll handles pending GUI events first, so queued frames and repaints are delivered
    // before pred looks at them.
    return WaitUntil([&] {
        QApplication::processEvents();
        return pred();
    });
}

// Which quarter of the half-dark test picture is dark: 0 left, 1 top, 2 right, 3 bottom, -1 none.
int DarkSide(const cv::Mat& f) {
    // Averages the green channel of each border strip a quarter of the picture wide or high; a
    // side counts as dark when its mean is below 80 and the opposite strip's is above 160.
    if (f.empty() || f.type() != CV_8UC3) return -1;
    const int w = f.cols, h = f.rows;
    const double sides[4] = {
        cv::mean(f(cv::Rect(0, 0, w / 4, h)))[1], cv::mean(f(cv::Rect(0, 0, w, h / 4)))[1],
        cv::mean(f(cv::Rect(w - w / 4, 0, w / 4, h)))[1], cv::mean(f(cv::Rect(0, h - h / 4, w, h / 4)))[1]};
    for (int i = 0; i < 4; ++i)
        if (sides[i] < 80 && sides[(i + 2) % 4] > 160) return i;
    return -1;
}

class ControllerPreviewTest : public ::testing::Test {
protected:
    FakeMachine machine{"qtpreview"};
    QWidget host;
    CPreviewParent parent{&host, nullptr};
    void SetUp() override { host.resize(1000, 800); }
};

TEST_F(ControllerPreviewTest, RotationTableOnTheLivePreview) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    CVideoController c;
    c.Init(1, 0);
    c.SetResolution(640, 480);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", PreviewRect{0, 0, 800, 600}, false, 0));
    ASSERT_NE(nullptr, host.findChild<CPreviewWidget*>());
    ASSERT_TRUE(c.Start());
    struct Row {
        int angle, width, dark;
    };
    // Each row gives the angle, the expected frame width and the dark side: 450 and -270 act like
    // 90, -90 darkens the bottom, 360 is upright, and 45 and 100 are expected to act like 90.
    const Row rows[] = {{0, 640, 0},   {90, 480, 1},  {45, 480, 1},   {180, 640, 2}, {450, 480, 1},
                        {-90, 480, 3}, {360, 640, 0}, {-270, 480, 1}, {100, 480, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        c.SetRotation(row.angle);
        EXPECT_TRUE(PumpUntil([&] {
            cv::Mat f = c.GetFrame();
            return f.cols == row.width && DarkSide(f) == row.dark;
        }));
        // The display image has the turned width too, and stays 8-bit BGR.
        cv::Mat shown = c.GetDisplayImage();
        EXPECT_EQ(CV_8UC3, shown.type());
        EXPECT_EQ(row.width, shown.cols);
    }
    c.Close();
    // Close removes the preview widget from the host.
    EXPECT_EQ(nullptr, host.findChild<CPreviewWidget*>());
}

TEST_F(ControllerPreviewTest, AbsentCameraGetsAPreviewThatMovesAndHides) {
    CVideoController c;
    c.Init(1, 0);
    // With no camera attached Open returns 1, yet a preview widget is still created.
    EXPECT_EQ(1, c.Open(&parent, "3C4D", "1A2B", "", PreviewRect{0, 0, 400, 300}, false, 0));
    auto* widget = host.findChild<CPreviewWidget*>();
    ASSERT_NE(nullptr, widget);
    EXPECT_TRUE(c.ShowPreview(true));
    // The rectangle is given as corners, so (10, 20) to (330, 260) becomes a 320 x 240 widget at
    // (10, 20).
    c.SetPreviewRect(10, 20, 330, 260);
    c.UpdatePreviewPos();
    EXPECT_EQ(QRect(10, 20, 320, 240), widget->geometry());
    EXPECT_TRUE(c.ShowPreview(false));
    EXPECT_TRUE(widget->isHidden());
    QApplication::processEvents();
    EXPECT_TRUE(c.GetFrame().empty());
    // a second Open replaces the preview window
    EXPECT_EQ(1, c.Open(&parent, "3C4D", "1A2B", "", PreviewRect{0, 0, 400, 300}, false, 0));
    // Only one preview widget remains after the second Open.
    EXPECT_EQ(1, host.findChildren<CPreviewWidget*>().size());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
