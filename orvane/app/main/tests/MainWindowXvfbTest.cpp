// The main window on a real X server (xvfb-run) with the virtual camera playing the build's sample pages:
// in each language the window starts, shows the page in its live preview and is saved as a PNG under
// the build tree's screenshots folder; the painted background and group-box colours are checked there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "ControlIds.h"
#include "MainWindowSupport.h"
#include "VideoController.h"

// Xlib last: its macros (None, Bool, Status) clash with Qt's and GoogleTest's headers
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace mainwintest;

namespace {

// Mean grey level of a square of 2r + 1 pixels around (x, y).
double MeanGrey(const QImage& image, int x, int y, int r = 8) {
    double sum = 0;
    int n = 0;
    for (int yy = y - r; yy <= y + r; ++yy)
        for (int xx = x - r; xx <= x + r; ++xx) {
            if (!image.valid(xx, yy)) continue;
            sum += qGray(image.pixel(xx, yy));
            ++n;
        }
    return n ? sum / n : -1;
}

struct Language {
    const char* key;
    const char* file;
    QString groupTitle;
};

TEST(MainWindowOnX, EachLanguageShowsTheLivePageAndIsSaved) {
    const Language languages[] = {{"CHS", "orvane_zh_CN.png", QStringLiteral("视频控制")},
                                  {"CNT", "orvane_zh_TW.png", QStringLiteral("視訊流控制")},
                                  {"EN", "orvane_en.png", QStringLiteral("Image control")}};
    const QString folder = QStringLiteral(ORVANE_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const Language& language : languages) {
        SCOPED_TRACE(language.key);
        auto world = std::make_unique<MainWindowWorld>(std::string("xvfb_") + language.key);
        world->WriteSysIni({{"Language", "Current", language.key}});
        auto dlg = std::make_unique<CountingDlg>(world->Services());
        ASSERT_TRUE(dlg->OnInitDialog());
        EXPECT_TRUE(world->boxes.shown.empty());
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        EXPECT_EQ(language.groupTitle, FindControl<QGroupBox>(dlg.get(), 1051)->title());
        // the six system hot keys, Ctrl+keypad 5 (id 5) included, whose key gives 5 only with Num Lock
        for (int id = 0; id < 6; ++id) EXPECT_TRUE(dlg->HotKeyRegistered(id)) << "hot key " << id;

        // The sample page is a white sheet on a darker table: the preview's centre turns bright once the
        // camera's frames are shown.
        const IntRect preview{dlg->previewArea.left, dlg->previewArea.top, dlg->previewArea.right,
                              dlg->previewArea.bottom};
        const int cx = (preview.left + preview.right) / 2, cy = (preview.top + preview.bottom) / 2;
        QImage shot;
        const bool pageShown = ctltest::WaitUntil([&] {
            QApplication::processEvents();
            shot = dlg->grab().toImage();
            return MeanGrey(shot, cx, cy) > 170 && MeanGrey(shot, preview.left + 20, cy) < 150;
        });
        ASSERT_TRUE(shot.save(folder + QStringLiteral("/") + QString::fromUtf8(language.file)));
        EXPECT_TRUE(pageShown) << "centre " << MeanGrey(shot, cx, cy) << ", left edge "
                               << MeanGrey(shot, preview.left + 20, cy);

        // background, and the inside of a group box below its controls
        EXPECT_EQ(QColor(243, 243, 243), shot.pixelColor(2, shot.height() - 3));
        const IntRect group = dlg->ControlRect(1012);
        EXPECT_EQ(QColor(238, 238, 238), shot.pixelColor(group.left + 6, group.bottom - 6));
        dlg->DestroyWindow();
        EXPECT_FALSE(dlg->HotKeyRegistered(0));
        dlg.reset();
        world.reset();
    }
}

// Another program's X connection: the X error its grab of a key on the root window gets (0: none).
class OtherClient {
public:
    OtherClient() : display_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (display_) XCloseDisplay(display_);
    }
    bool IsOpen() const { return display_ != nullptr; }
    int Grab(KeySym sym, unsigned mods) {
        error_ = 0;
        XErrorHandler previous = XSetErrorHandler(Handler);
        const int keycode = XKeysymToKeycode(display_, sym);
        XGrabKey(display_, keycode, mods, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
        XUngrabKey(display_, keycode, mods, DefaultRootWindow(display_));
        XSync(display_, False);
        XSetErrorHandler(previous);
        return error_;
    }

protected:
    Display* display_;

private:
    static int Handler(Display*, XErrorEvent* e) {
        if (!error_) error_ = e->error_code;
        return 0;
    }
    static inline int error_ = 0;
};

// Maximising through the title bar: the window manager marks the window maximised (_NET_WM_STATE) and
// gives it the screen, and on a restore takes both back; it may send the size before the state or after
// it. The right-hand controls follow the right edge, the preview grows, and a restore puts them back.
// There is no window manager under xvfb-run: the test does its part from a connection of its own.
class WindowManager : public OtherClient {
public:
    void Maximise(const QWidget& window, QSize screen, bool sizeFirst) {
        Change(window, screen, true, sizeFirst);
    }
    void Restore(const QWidget& window, QSize normal, bool sizeFirst) {
        Change(window, normal, false, sizeFirst);
    }

private:
    void Change(const QWidget& window, QSize size, bool maximised, bool sizeFirst) {
        const Window id = window.winId();
        if (sizeFirst) XResizeWindow(display_, id, size.width(), size.height());
        const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        const Atom both[] = {XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
                             XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)};
        XChangeProperty(display_, id, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(both), maximised ? 2 : 0);
        if (!sizeFirst) XResizeWindow(display_, id, size.width(), size.height());
        XSync(display_, False);
    }
};

TEST(MainWindowOnX, MaximiseAndRestoreMoveTheControlsThroughTheLayout) {
    auto world = std::make_unique<MainWindowWorld>("xvfb_maximise");
    auto dlg = std::make_unique<CountingDlg>(world->Services());
    ASSERT_TRUE(dlg->OnInitDialog());
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    WindowManager manager;
    ASSERT_TRUE(manager.IsOpen());
    const QSize normal = dlg->size();
    const IntRect capture = dlg->ControlRect(1018), settingsButton = dlg->ControlRect(1041),
                  preview = dlg->ControlRect(1007);
    const int dx = 200, dy = 120;
    auto settle = [&](auto done) {
        return ctltest::WaitUntil([&] {
            QApplication::processEvents();
            return done();
        });
    };

    for (bool sizeFirst : {true, false}) {
        SCOPED_TRACE(sizeFirst ? "size before state" : "state before size");
        manager.Maximise(*dlg, QSize(normal.width() + dx, normal.height() + dy), sizeFirst);
        EXPECT_TRUE(settle([&] {
            return dlg->isMaximized() && dlg->ControlRect(1018).left == capture.left + dx;
        })) << "capture button at "
            << dlg->ControlRect(1018).left;
        EXPECT_EQ(settingsButton.left + dx, dlg->ControlRect(1041).left);
        EXPECT_EQ(capture.top, dlg->ControlRect(1018).top);
        EXPECT_EQ((IntRect{preview.left, preview.top, preview.right + dx, preview.bottom + dy}),
                  dlg->ControlRect(1007));
        EXPECT_EQ(dlg->ControlRect(1007).right, dlg->previewArea.right);

        manager.Restore(*dlg, normal, sizeFirst);
        EXPECT_TRUE(settle([&] { return !dlg->isMaximized() && dlg->ControlRect(1018) == capture; }))
            << "capture button at " << dlg->ControlRect(1018).left;
        EXPECT_EQ(settingsButton, dlg->ControlRect(1041));
        EXPECT_EQ(preview, dlg->ControlRect(1007));
    }
    dlg->DestroyWindow();
    dlg.reset();
    world.reset();
}

TEST(MainWindowOnX, ReservedHotKeysAreRefusedToOtherProgramsWhileTheWindowRuns) {
    auto world = std::make_unique<MainWindowWorld>("xvfb_hotkeys");
    auto dlg = std::make_unique<CountingDlg>(world->Services());
    ASSERT_TRUE(dlg->OnInitDialog());
    OtherClient other;
    ASSERT_TRUE(other.IsOpen());
    // the six keys, in every state of Num Lock (Mod2) and Caps Lock: Win+Space, Win+F1, Win+keypad "/",
    // Ctrl+F2, Ctrl+F8, Ctrl+keypad 5 (the key that gives 5 with Num Lock)
    struct Key {
        KeySym sym;
        unsigned mods;
    };
    const Key reserved[] = {{XK_space, Mod4Mask}, {XK_F1, Mod4Mask},    {XK_KP_Divide, Mod4Mask},
                            {XK_F2, ControlMask}, {XK_F8, ControlMask}, {XK_KP_5, ControlMask}};
    for (const Key& key : reserved)
        for (const unsigned lock :
             {0u, unsigned{Mod2Mask}, unsigned{LockMask}, unsigned{Mod2Mask | LockMask}})
            EXPECT_EQ(BadAccess, other.Grab(key.sym, key.mods | lock)) << key.sym << " lock " << lock;
    // the same keys with other modifiers, and keys the window does not reserve
    const Key free[] = {{XK_F3, ControlMask}, {XK_space, ControlMask}, {XK_F1, ControlMask},
                        {XK_F2, Mod4Mask},    {XK_F8, ShiftMask},      {XK_KP_Divide, ControlMask}};
    for (const Key& key : free) EXPECT_EQ(0, other.Grab(key.sym, key.mods)) << key.sym;
    dlg->DestroyWindow();
    for (const Key& key : reserved) EXPECT_EQ(0, other.Grab(key.sym, key.mods)) << key.sym;
    dlg.reset();
    world.reset();
}

}  // namespace

int main(int argc, char** argv) {
    // The virtual camera is read once, when the capture layer first looks for devices.
    const std::filesystem::path pages = std::filesystem::current_path() / "sample_pages";
    const std::string camera = "3C4D:1A2B:2048x1536,640x480:" + pages.string();
    ::setenv("ORVANE_VIRTUAL_CAMERA", camera.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
