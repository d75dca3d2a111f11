/*
 * Checks the splash dialog against a synthetic picture. The dialog takes the picture's size, has
 * no frame, shows centred on the primary screen and paints each pixel in its place. Without an
 * explicit picture it uses the branding record's splash and leaves it in place when the dialog is
 * destroyed. With no picture at all it still shows and can be grabbed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>

#include "CBrandingData.h"
#include "dialogs/CSplashDlg.h"

namespace {

// One QApplication for the whole test binary, built on the first call. Its arguments are statics
// because QApplication keeps referring to argc and argv for its lifetime.
QApplication& App() {
    static int argc = 1;
    static char name[] = "splash_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Pixel (x, y) holds the bytes x, y, 200, so a grab can tell where each pixel landed. This works
// only while x and y stay below 256, which every size used here keeps.
cv::Mat Picture(int w, int h) {
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x), uchar(y), uchar(200));
    return m;
}

}  // namespace

TEST(SplashDlg, SizedToThePictureAndCentredOnThePrimaryScreen) {
    App();
    for (auto [w, h] : {std::pair{301, 157}, std::pair{120, 80}}) {
        const cv::Mat picture = Picture(w, h);
        CSplashDlg dlg(nullptr, &picture);
        EXPECT_EQ(dlg.size(), QSize(w, h));
        EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        dlg.show();
        // Integer centring: on a 1920x1080 screen at the origin, a 301-wide picture sits at x =
        // (1920 - 301) / 2 = 809.
        EXPECT_EQ(dlg.pos(),
                  QPoint(screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2));
    }
}

TEST(SplashDlg, DrawsThePictureAtItsOrigin) {
    App();
    const cv::Mat picture = Picture(64, 40);
    CSplashDlg dlg(nullptr, &picture);
    const QImage shot = dlg.grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(shot.size(), QSize(64, 40));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 39}, std::pair{17, 23}}) {
        const QColor c = shot.pixelColor(x, y);
        // the picture's bytes are blue, green, red
        EXPECT_EQ(c.blue(), x) << x << "," << y;
        EXPECT_EQ(c.green(), y) << x << "," << y;
        EXPECT_EQ(c.red(), 200) << x << "," << y;
    }
}

TEST(SplashDlg, UsesTheBrandingSplashWithoutOwningIt) {
    App();
    // The branding record is process-wide. Its splash is released below so later tests and dialogs
    // do not pick it up.
    BrandingRecord().splash = Picture(30, 20);
    {
        CSplashDlg dlg(nullptr);
        EXPECT_EQ(dlg.size(), QSize(30, 20));
    }
    EXPECT_EQ(BrandingRecord().splash.cols, 30);  // still there after the window has gone
    BrandingRecord().splash.release();

    // without a picture nothing is drawn and nothing breaks
    CSplashDlg empty(nullptr);
    empty.show();
    (void)empty.grab();
}
