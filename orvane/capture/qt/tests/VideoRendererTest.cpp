// The sample renderer: which frames it takes, how it turns them, the overlay and the document outline,
// the message after each frame, and its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <atomic>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "OrvaneMessages.h"
#include "render/VideoRenderer.h"

namespace {

// Bits default to 24, so a row can change only the bit depth.
VideoMediaType Rgb24(int width, int height, int bits = 24) {
    VideoMediaType t;
    t.majorType = MEDIATYPE_Video;
    t.subtype = MEDIASUBTYPE_RGB24;
    t.formatType = FORMAT_VideoInfo;
    t.width = width;
    t.height = height;
    t.bitCount = bits;
    return t;
}

// A packed bottom-up frame of an upright picture (top row first).
std::vector<unsigned char> BottomUp(const cv::Mat& upright) {
    // Flipping and copying total() * 3 bytes gives a packed 3-channel buffer of width * height * 3
    // bytes.
    cv::Mat flipped;
    cv::flip(upright, flipped, 0);
    return std::vector<unsigned char>(flipped.data, flipped.data + flipped.total() * 3);
}

// An upright picture whose every pixel differs: B = x, G = y, R = 7.
cv::Mat Numbered(int width, int height) {
    // x and y are stored in bytes, so the pixels stay distinct only while both sizes are at most
    // 256; the tests use 8 x 6 and 5 x 3.
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x, y, 7);
    return m;
}

cv::Vec3b At(const QImage& image, int x, int y) {
    // Reads the three bytes at x in row y as stored, so the image must have three bytes per pixel.
    const uchar* p = image.constScanLine(y) + 3 * x;
    return cv::Vec3b(p[0], p[1], p[2]);
}

struct Posts : INotifyWindow {
    void Post(uint32_t message, uintptr_t, intptr_t) override {
        // Only frame notifications are counted; each Draw is expected to post one.
        if (message == WM_PREVIEW_SUBFRAME) ++frames;
    }
    std::atomic<int> frames{0};
};

TEST(VideoRenderer, TakesOnly24BitRgbVideo) {
    VideoMediaType yuy2 = Rgb24(8, 6, 16);
    yuy2.subtype = MEDIASUBTYPE_YUY2;
    VideoMediaType other = Rgb24(8, 6);
    other.majorType = FORMAT_VideoInfo;  // not video
    // Only 24-bit RGB video with a nonzero width is accepted; depth 32, YUY2, a non-video major
    // type and width 0 all fail.
    const std::pair<VideoMediaType, HRESULT> rows[] = {
        {Rgb24(8, 6), S_OK}, {Rgb24(8, 6, 32), E_FAIL}, {yuy2, E_FAIL},
        {other, E_FAIL},     {Rgb24(0, 6), E_FAIL},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        CVideoRenderer r;
        EXPECT_EQ(rows[i].second, r.CheckMediaType(rows[i].first)) << i;
    }
    CVideoRenderer r;
    std::vector<unsigned char> frame(8 * 6 * 3, 0);
    EXPECT_EQ(E_FAIL, r.DoRenderSample(frame.data(), frame.size()));  // nothing connected
    ASSERT_EQ(S_OK, r.SetMediaType(Rgb24(8, 6)));
    EXPECT_EQ(S_OK, r.DoRenderSample(frame.data(), frame.size()));
    // A buffer one byte short of a full frame fails.
    EXPECT_EQ(E_FAIL, r.DoRenderSample(frame.data(), frame.size() - 1));  // shorter than a frame
    EXPECT_EQ(E_FAIL, r.DoRenderSample(nullptr, frame.size()));
    EXPECT_STREQ("Sample Video Renderer", CVideoRenderer::kName);
}

TEST(VideoRenderer, SourceRectangleTurnsWithTheVideo) {
    const RenderRect r{1, 2, 5, 4};  // in an 8 x 6 video
    // At 180 both axes mirror: left 8 - 5 = 3, right 8 - 1 = 7, top 6 - 4 = 2, bottom 6 - 2 = 4;
    // 90 swaps x and y; 270 mirrors y into x and x into y, giving {2, 3, 4, 7}; 45 leaves the
    // rectangle as it is.
    const std::pair<int, RenderRect> rows[] = {
        {0, {1, 2, 5, 4}}, {180, {3, 2, 7, 4}}, {90, {2, 1, 4, 5}}, {270, {2, 3, 4, 7}}, {45, {1, 2, 5, 4}},
    };
    for (const auto& [angle, expected] : rows) EXPECT_EQ(expected, RotateSourceRect(r, angle, 8, 6)) << angle;

    CVideoRenderer renderer;
    ASSERT_EQ(S_OK, renderer.SetMediaType(Rgb24(8, 6)));
    EXPECT_EQ((RenderRect{0, 0, 8, 6}), renderer.DefaultSourceRect());
    renderer.Drawer().SetRotation(90);
    const std::vector<unsigned char> frame = BottomUp(Numbered(8, 6));
    ASSERT_EQ(S_OK, renderer.DoRenderSample(frame.data(), frame.size()));
    // After a quarter turn the drawer's source rectangle takes the turned size, 6 x 8.
    EXPECT_EQ((RenderRect{0, 0, 6, 8}), renderer.Drawer().SourceRect());
}

TEST(VideoRenderer, FramesAreShownUprightAndTurnedByQuarterTurns) {
    const cv::Mat upright = Numbered(5, 3);
    const std::vector<unsigned char> frame = BottomUp(upright);
    CDrawVideo drawer;
    Posts posts;
    drawer.SetTarget(&posts);

    // Unturned, Draw reverses the bottom-up order, so the output matches the upright picture pixel
    // for pixel.
    const QImage straight = drawer.Draw(frame.data(), frame.size(), 5, 3, 1);
    ASSERT_EQ(QSize(5, 3), straight.size());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(upright.at<cv::Vec3b>(y, x), At(straight, x, y));

    drawer.SetRotation(180);
    const QImage half = drawer.Draw(frame.data(), frame.size(), 5, 3, 2);
    ASSERT_EQ(QSize(5, 3), half.size());
    // At 180, output (x, y) comes from upright (row 2 - y, column 4 - x).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(upright.at<cv::Vec3b>(2 - y, 4 - x), At(half, x, y));

    drawer.SetRotation(90);
    const QImage quarter = drawer.Draw(frame.data(), frame.size(), 5, 3, 3);
    drawer.SetRotation(270);
    const QImage threeQuarters = drawer.Draw(frame.data(), frame.size(), 5, 3, 4);
    // Quarter turns swap the size to 3 x 5.
    ASSERT_EQ(QSize(3, 5), quarter.size());
    ASSERT_EQ(QSize(3, 5), threeQuarters.size());
    // the two quarter turns go opposite ways: each is the other turned by half
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(At(quarter, x, y), At(threeQuarters, 2 - x, 4 - y));
    // and a picture row becomes a column: the quarter turn's first column is one of the picture's corner rows
    std::vector<cv::Vec3b> column, top, bottom;
    for (int y = 0; y < 5; ++y) column.push_back(At(quarter, 0, y));
    for (int x = 0; x < 5; ++x)
        top.push_back(upright.at<cv::Vec3b>(0, x)), bottom.push_back(upright.at<cv::Vec3b>(2, x));
    std::vector<cv::Vec3b> topReversed(top.rbegin(), top.rend()),
        bottomReversed(bottom.rbegin(), bottom.rend());
    EXPECT_TRUE(column == top || column == bottom || column == topReversed || column == bottomReversed);

    drawer.SetRotation(45);  // ignored
    // A 45-degree request is dropped and the last quarter turn, 270, stays.
    EXPECT_EQ(270, drawer.Rotation());
    // Four Draw calls give four frame notifications.
    EXPECT_EQ(4, posts.frames.load());
}

struct RedCorner : IRenderOverlay {
    // Paints the top-left 2 x 2 pixels pure red in BGR order.
    void Draw(cv::Mat& picture) override { picture(cv::Rect(0, 0, 2, 2)).setTo(cv::Scalar(0, 0, 255)); }
};

TEST(VideoRenderer, OverlayDrawsIntoTheUprightPicture) {
    const std::vector<unsigned char> frame = BottomUp(cv::Mat(6, 8, CV_8UC3, cv::Scalar(10, 10, 10)));
    const std::vector<unsigned char> before = frame;
    CDrawVideo drawer;
    RedCorner overlay;
    drawer.SetOverlay(&overlay);
    const QImage picture = drawer.Draw(frame.data(), frame.size(), 8, 6, 1);
    // The red square lands at the picture's top-left, so the overlay is drawn after the frame is
    // made upright.
    EXPECT_EQ(cv::Vec3b(0, 0, 255), At(picture, 0, 0));
    EXPECT_EQ(cv::Vec3b(0, 0, 255), At(picture, 1, 1));
    EXPECT_EQ(cv::Vec3b(10, 10, 10), At(picture, 7, 5));
    // Draw works on its own copy: the sample's bytes are unchanged.
    EXPECT_EQ(before, frame);  // the sample itself is left alone
}

TEST(VideoRenderer, DocumentOutlineIsFoundAgainOnlyOnANewTick) {
    // a light page on a dark desk, then the page moved to the right
    auto page = [](int left) {
        cv::Mat m(240, 320, CV_8UC3, cv::Scalar(30, 30, 30));
        // A 120 x 120 light square on a 320 x 240 dark picture, starting at column 40 or 170.
        cv::rectangle(m, cv::Rect(left, 60, 120, 120), cv::Scalar(235, 235, 235), cv::FILLED);
        return BottomUp(m);
    };
    const std::vector<unsigned char> left = page(40), right = page(170);
    CDrawVideo drawer;
    drawer.SetAutoCrop(true);
    auto outlineNear = [](const QImage& picture, int x) {
        // the blue outline crosses the page's vertical middle line near the page's left edge
        for (int dx = -8; dx <= 8; ++dx) {
            // Scans row 120, within 8 pixels either side of x, for a strongly blue pixel.
            const cv::Vec3b p = At(picture, x + dx, 120);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) return true;
        }
        return false;
    };
    const QImage first = drawer.Draw(left.data(), left.size(), 320, 240, 100);
    EXPECT_TRUE(outlineNear(first, 40));
    // On the same tick the outline found for the left page is kept, though the page has moved.
    const QImage sameTick = drawer.Draw(right.data(), right.size(), 320, 240, 100);
    EXPECT_TRUE(outlineNear(sameTick, 40));  // the outline found at tick 100
    EXPECT_FALSE(outlineNear(sameTick, 170));
    // A new tick finds the outline again, now at the page's new place.
    const QImage newTick = drawer.Draw(right.data(), right.size(), 320, 240, 101);
    EXPECT_TRUE(outlineNear(newTick, 170));
    EXPECT_FALSE(outlineNear(newTick, 40));
}

TEST(VideoRenderer, WindowFollowsTheVideoAndHidesWhenClosed) {
    CVideoRenderer renderer;
    ASSERT_EQ(S_OK, renderer.SetMediaType(Rgb24(40, 30)));
    // Connecting sizes the window to the 40 x 30 video.
    ASSERT_EQ(S_OK, renderer.CompleteConnect());
    CMVideoControl& window = renderer.Window();
    EXPECT_EQ("VideoTextRenderer", window.objectName());
    EXPECT_EQ(QSize(40, 30), window.size());
    window.resize(80, 60);
    ASSERT_EQ(S_OK, renderer.CompleteConnect());  // the same size again: the window keeps its size
    EXPECT_EQ(QSize(80, 60), window.size());

    EXPECT_TRUE(window.isHidden());
    // Activation shows the window only while auto show is on.
    renderer.SetAutoShow(false);
    renderer.Active();
    EXPECT_TRUE(window.isHidden());
    renderer.SetAutoShow(true);
    renderer.Active();
    EXPECT_TRUE(window.isVisible());

    const std::vector<unsigned char> frame = BottomUp(cv::Mat(30, 40, CV_8UC3, cv::Scalar(0, 200, 0)));
    ASSERT_EQ(S_OK, renderer.DoRenderSample(frame.data(), frame.size()));
    QApplication::processEvents();
    QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(QSize(80, 60), shown.size());
    EXPECT_EQ(QColor(0, 200, 0), shown.pixelColor(10, 10));
    // Unstretched, the 40 x 30 picture covers (10, 10) but not (70, 50) in the 80 x 60 window.
    EXPECT_EQ(QColor(0, 0, 0), shown.pixelColor(70, 50));  // unstretched: black beyond the picture
    window.SetStretch(true);
    shown = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
    // Stretched, the picture fills the window, so (70, 50) is green too.
    EXPECT_EQ(QColor(0, 200, 0), shown.pixelColor(70, 50));

    int aborts = 0;
    window.SetAbortHandler([&] { ++aborts; });
    // Closing hides the window and calls the abort handler once.
    window.close();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(1, aborts);
}

}  // namespace

int main(int argc, char** argv) {
    // The QApplication must exist before the tests create windows or grab them.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
