/*
 * Tests the Qt text renderer, through CImageSaver's watermark path, and the Qt message box
 * notifier. The renderer tests check what RenderText returns: canvas size and colours, empty
 * results, font family mapping and real CJK glyphs. The saver tests run ProcessFrame or
 * DrawWatermark on white pages and find the mark's ink pixel by pixel, which checks its place,
 * colour, transparency and the shrinking of a text too wide for the picture. The notifier test
 * closes its modal box from a zero-delay timer so that ShowMessage returns. main builds a
 * QApplication before any test, because fonts and widgets need one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "save/ImageSaver.h"
#include "QtMessageNotifier.h"
#include "QtWatermarkTextRenderer.h"

namespace {

// Canvas background grey, the same value CImageSaver uses as kKeyGrey when it skips canvas pixels.
const cv::Vec3b kKey(168, 168, 168);

// Every canvas pixel must be exactly the key or exactly the text colour, so the renderer may draw
// no blended edge pixels; for a 40-pixel font the canvas is 36 to 40 rows high and holds more than
// 300 text pixels.
TEST(QtWatermarkTextRenderer, CanvasHoldsOnlyKeyAndTextColour) {
    QtWatermarkTextRenderer renderer;
    imaging::WatermarkFont font;
    font.pixelHeight = 40;
    const cv::Vec3b red(0, 0, 255);
    const cv::Mat canvas = renderer.RenderText("Orvane 2026/12/14", font, red, kKey);
    ASSERT_FALSE(canvas.empty());
    EXPECT_EQ(canvas.type(), CV_8UC3);
    EXPECT_LE(canvas.rows, 40);
    EXPECT_GE(canvas.rows, 36);
    EXPECT_GT(canvas.cols, 200);
    int text = 0;
    for (int y = 0; y < canvas.rows; ++y)
        for (int x = 0; x < canvas.cols; ++x) {
            const cv::Vec3b p = canvas.at<cv::Vec3b>(y, x);
            ASSERT_TRUE(p == kKey || p == red) << x << "," << y;
            text += p == red;
        }
    EXPECT_GT(text, 300);

    // An empty text and a zero font height each give an empty canvas rather than a blank one.
    EXPECT_TRUE(renderer.RenderText("", font, red, kKey).empty());
    font.pixelHeight = 0;
    EXPECT_TRUE(renderer.RenderText("x", font, red, kKey).empty());
    // a canvas of more than 2^26 pixels is not drawn; a large one below that is
    font.pixelHeight = 16000;  // about 9600 x 16000 pixels
    EXPECT_TRUE(renderer.RenderText("A", font, red, kKey).empty());
    font.pixelHeight = 2000;
    const cv::Mat large = renderer.RenderText("A", font, red, kKey);
    EXPECT_LE(large.rows, 2000);
    EXPECT_GE(large.rows, 1800);
}

TEST(QtWatermarkTextRenderer, FontsOfThisDesktop) {
    // DesktopFamily replaces a family this desktop lacks ("Arial") with one it has, and leaves a
    // family it has unchanged; QFontInfo then confirms that Qt resolves the replacement.
    EXPECT_EQ(QtWatermarkTextRenderer::DesktopFamily("Arial"), "Liberation Sans");
    EXPECT_EQ(QtWatermarkTextRenderer::DesktopFamily("Noto Sans CJK SC"), "Noto Sans CJK SC");
    QFont font;
    font.setFamilies({QtWatermarkTextRenderer::DesktopFamily("Arial")});
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");

    // Chinese characters get real glyphs: two different characters draw differently.
    QtWatermarkTextRenderer renderer;
    imaging::WatermarkFont wanted;
    wanted.pixelHeight = 32;
    const cv::Vec3b black(0, 0, 0);
    const cv::Mat a = renderer.RenderText("\xE6\xB5\x8B", wanted, black, kKey);  // 测
    const cv::Mat b = renderer.RenderText("\xE8\xAF\x95", wanted, black, kKey);  // 试
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(cv::norm(a, b, cv::NORM_L1), 0);
    // reshape(1) turns the three channels into separate values, so this counts black channel
    // samples: more than 30 means real ink, not an empty box.
    EXPECT_GT(cv::countNonZero(a.reshape(1) == 0), 30);
}

// Position 3 places the mark at the bottom right (x = cols − w, y = rows − h in DrawWatermark), so
// every changed pixel lies in the right half and within the 30 rows of a 30-pixel mark.
TEST(QtWatermarkTextRenderer, SaverWatermarkOnWhitePage) {
    QtWatermarkTextRenderer renderer;
    CSystemInfo s;
    s.colorMode = 0;
    s.cropMode = 0;
    s.removeShadow = 0;
    s.customMark = 1;
    s.dateMark = 0;
    s.markText = "Orvane \xE6\xB5\x8B\xE8\xAF\x95";
    s.markPosition = 3;
    s.markSize = 30;
    // DrawWatermark puts the high byte in channel 0, so 0x0000FF gives (0, 0, 255): red in
    // OpenCV's BGR order, which the check p[2] > p[0] + 200 expects.
    s.markColor = 0x0000FF;
    s.markTransparency = 0;
    const cv::Mat white(400, 600, CV_8UC3, cv::Scalar::all(255));

    CImageSaver saver;
    saver.SetSettings(s);
    saver.SetTextRenderer(&renderer);
    cv::Mat frame = white.clone();
    std::vector<cv::Mat> out;
    ASSERT_EQ(saver.ProcessFrame(&frame, &out, cv::Mat()), 0);
    ASSERT_EQ(out.size(), 1u);
    int changed = 0;
    for (int y = 0; y < white.rows; ++y)
        for (int x = 0; x < white.cols; ++x) {
            const cv::Vec3b p = out[0].at<cv::Vec3b>(y, x);
            if (p == cv::Vec3b(255, 255, 255)) continue;
            ++changed;
            EXPECT_GE(x, white.cols / 2);
            EXPECT_GE(y, white.rows - 30);
            EXPECT_GT(p[2], p[0] + 200);
        }
    EXPECT_GT(changed, 100);

    // At transparency 100 each blended channel is (src·0 + dst·100) / 100 = dst, so the page comes
    // back exactly white.
    s.markTransparency = 100;
    saver.SetSettings(s);
    frame = white.clone();
    out.clear();
    saver.ProcessFrame(&frame, &out, cv::Mat());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(cv::norm(out[0], white, cv::NORM_INF), 0);
}

// The text's ink: the pixels of an image that are not white (255 in every channel).
cv::Mat Ink(const cv::Mat& image) {
    cv::Mat ink;
    // inRange marks pure white pixels with 255, and comparing with 0 inverts that into the ink
    // mask.
    cv::inRange(image, cv::Scalar::all(255), cv::Scalar::all(255), ink);
    return ink == 0;
}

// The default watermark (date and text, centred, 256 pixels) on a picture of the largest camera frame
// most models give, 2592 wide: the text would be wider than the picture, so it is drawn smaller and
// whole, its ink inside the picture with a margin. A text that fits keeps its size.
TEST(QtWatermarkTextRenderer, ATextWiderThanThePictureIsDrawnWholeAndSmaller) {
    // Records every pixelHeight that RenderFitting asks for; the last entry is the size whose
    // canvas was drawn.
    class NotingRenderer : public QtWatermarkTextRenderer {
    public:
        cv::Mat RenderText(const std::string& text, const imaging::WatermarkFont& font,
                           const cv::Vec3b& colour, const cv::Vec3b& background) override {
            sizes.push_back(font.pixelHeight);
            return QtWatermarkTextRenderer::RenderText(text, font, colour, background);
        }
        std::vector<int> sizes;
    };
    struct Case {
        int size;
        bool smaller;
    };
    const std::string text = "2026/12/16-10:09:23 QA TEST";
    const cv::Mat page(1944, 2592, CV_8UC3, cv::Scalar::all(255));
    // 2592 / 32 = 81 pixels, the margin RenderFitting keeps at either side, which leaves a room of
    // 2430 pixels.
    const int margin = page.cols / 32;
    for (const Case& c : {Case{256, true}, Case{60, false}}) {
        SCOPED_TRACE(c.size);
        NotingRenderer renderer;
        CImageSaver saver;
        saver.SetTextRenderer(&renderer);
        // Kind 0, transparency 0, position 4 (centred), colour black.
        ASSERT_TRUE(saver.SetWatermark(text.c_str(), 0, 0, 4, c.size, 0x000000));
        cv::Mat image = page.clone();
        saver.DrawWatermark(image, saver.Watermark());
        ASSERT_FALSE(renderer.sizes.empty());
        const int used = renderer.sizes.back();
        if (c.smaller)
            EXPECT_LT(used, c.size);
        else
            EXPECT_EQ(used, c.size);

        const cv::Mat ink = Ink(image);
        ASSERT_GT(cv::countNonZero(ink), 0);
        const cv::Rect drawn = cv::boundingRect(ink);
        EXPECT_GE(drawn.x, margin);
        EXPECT_LE(drawn.x + drawn.width, page.cols - margin);
        EXPECT_GE(drawn.y, page.rows / 32);
        EXPECT_LE(drawn.y + drawn.height, page.rows - page.rows / 32);
        // the whole text at the size used: as much ink, as wide, as the text drawn on its own
        imaging::WatermarkFont font;
        font.pixelHeight = used;
        QtWatermarkTextRenderer plain;
        const cv::Mat alone = plain.RenderText(text, font, cv::Vec3b(0, 0, 0), cv::Vec3b(255, 255, 255));
        ASSERT_FALSE(alone.empty());
        const cv::Mat aloneInk = Ink(alone);
        // The same ink count and width as the text drawn alone show that no edge cut any character
        // off.
        EXPECT_EQ(cv::countNonZero(ink), cv::countNonZero(aloneInk));
        EXPECT_EQ(drawn.width, cv::boundingRect(aloneInk).width);
        // and large still: no smaller than needed
        if (c.smaller) {
            // The shrink must not overshoot: the canvas stays wider than 2592 − 162 − 259 = 2171
            // pixels, within a tenth of the page of the room.
            EXPECT_GT(alone.cols, page.cols - 2 * margin - page.cols / 10);
        }
    }
}

TEST(QtMessageNotifier, ShowsTextCaptionAndIcon) {
    struct Case {
        imaging::MessageIcon icon;
        QMessageBox::Icon expected;
    };
    for (const Case& c : {Case{imaging::MessageIcon::None, QMessageBox::NoIcon},
                          Case{imaging::MessageIcon::Information, QMessageBox::Information},
                          Case{imaging::MessageIcon::Warning, QMessageBox::Warning},
                          Case{imaging::MessageIcon::Error, QMessageBox::Critical}}) {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool seen = false;
        // The zero-delay timer fires inside the message box's own event loop, reads the active
        // modal widget and accepts it; without this ShowMessage would block the test.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = true;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            box->accept();
        });
        QtMessageNotifier notifier;
        // The empty caption must give a box with an empty window title.
        notifier.ShowMessage("\xE6\x8F\x90\xE7\xA4\xBA text", "", c.icon);
        ASSERT_TRUE(seen);
        EXPECT_EQ(text, QString::fromUtf8("\xE6\x8F\x90\xE7\xA4\xBA text"));
        EXPECT_TRUE(title.isEmpty());
        EXPECT_EQ(icon, c.expected);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication must exist before InitGoogleTest runs the tests, because every renderer and box
    // here needs it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
