// The X11 layer against a real X server (run under xvfb-run): hot-key grabs and BadAccess, hot keys
// pressed through XTest in every lock state, the keyboard state, and text typed into another process.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "KeyInjector.h"
#include "SystemHotKeys.h"
#include "X11TestSupport.h"
#include "VirtualKeys.h"

// Xlib last: its macros (None, Bool, Status) clash with Qt's and GoogleTest's headers
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace platform::x11;
using x11test::WaitUntil;

namespace {

constexpr int kVkF5 = 116, kVkF6 = 117, kVkF7 = 118, kVkA = 65, kVkK = 75, kVkCapsLock = 20, kVkNumLock = 144;

// A plain second X client with its own error handler, to see what the server answers it.
class RawClient {
public:
    RawClient() : display_(XOpenDisplay(nullptr)) {}
    ~RawClient() {
        if (display_) XCloseDisplay(display_);
    }
    Display* Get() const { return display_; }

    // Grabs keysym with mods (and nothing else) on the root window; returns the X error code (0: none).
    int Grab(KeySym sym, unsigned mods) { return Run(sym, mods, true); }
    int Ungrab(KeySym sym, unsigned mods) { return Run(sym, mods, false); }
    // Lets go of every grab.
    void UngrabAll() {
        if (!display_) return;
        XUngrabKey(display_, AnyKey, AnyModifier, DefaultRootWindow(display_));
        XSync(display_, False);
    }

private:
    static int Handler(Display*, XErrorEvent* e) {
        if (!error_) error_ = e->error_code;
        return 0;
    }
    int Run(KeySym sym, unsigned mods, bool grab) {
        error_ = 0;
        XErrorHandler previous = XSetErrorHandler(Handler);
        const int keycode = XKeysymToKeycode(display_, sym);
        if (grab)
            XGrabKey(display_, keycode, mods, DefaultRootWindow(display_), False, GrabModeAsync,
                     GrabModeAsync);
        else
            XUngrabKey(display_, keycode, mods, DefaultRootWindow(display_));
        XSync(display_, False);
        XSetErrorHandler(previous);
        return error_;
    }
    static inline int error_ = 0;
    Display* display_;
};

// The X clients of this program, open from the first test to the end (see X11TestSupport.h); the typing
// target, a second process whose connection ends with it, runs in the last test.
struct Clients {
    SystemHotKeys hotKeys;        // this program's hot keys
    SystemHotKeys secondProgram;  // another program's, through this layer
    KeyInjector keys;
    RawClient other, third;  // other programs, through plain Xlib
};

using AppEnvironment = x11test::ClientsEnvironment<Clients>;
[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Each test starts and ends with no grab held by any client.
class X11Layer : public ::testing::Test {
protected:
    void SetUp() override { Release(); }
    void TearDown() override { Release(); }
    void Release() {
        hotKeys.UnregisterAll();
        secondProgram.UnregisterAll();
        other.UngrabAll();
        third.UngrabAll();
    }
    Clients& x = *AppEnvironment::clients;
    SystemHotKeys& hotKeys = x.hotKeys;
    SystemHotKeys& secondProgram = x.secondProgram;
    KeyInjector& keys = x.keys;
    RawClient& other = x.other;
    RawClient& third = x.third;
};

unsigned AltMask(Display* display) {
    // Mod1 on every keymap this test runs on; checked so a surprise shows as a clear failure
    XModifierKeymap* map = XGetModifierMapping(display);
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    unsigned mask = 0;
    for (int mod = 0; mod < 8; ++mod)
        for (int j = 0; j < map->max_keypermod; ++j)
            if (map->modifiermap[mod * map->max_keypermod + j] == alt) mask = 1u << mod;
    XFreeModifiermap(map);
    return mask;
}

}  // namespace

TEST_F(X11Layer, RegistrationAndRefusals) {
    ASSERT_TRUE(hotKeys.IsOpen()) << "no X display";
    ASSERT_TRUE(other.Get());
    const unsigned alt = AltMask(other.Get());
    ASSERT_EQ(alt, static_cast<unsigned>(Mod1Mask));

    struct Case {
        const char* what;
        int vk;
        unsigned mods;
        bool registers;
    } cases[] = {
        {"code 0 with Ctrl", 0, kModControl, false},
        {"code 0 alone", 0, 0, false},
        {"a code that names no key", 7, kModControl, false},
        {"a code above the table", 223, kModControl, false},
        {"a code the table leaves empty", 22, kModControl, false},
        {"Ctrl+Alt+F5", kVkF5, kModControl | kModAlt, true},
        {"Ctrl+keypad 5, on the Num Lock level of its key", 101, kModControl, true},
        {"Shift+F6", kVkF6, kModShift, true},
    };
    int id = 100;
    for (const Case& c : cases) {
        EXPECT_EQ(hotKeys.Register(++id, c.mods, c.vk), c.registers) << c.what;
        EXPECT_EQ(hotKeys.IsRegistered(id), c.registers) << c.what;
    }

    // a second client asking for a reserved key, in any lock state, gets BadAccess
    for (unsigned lock : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask)})
        EXPECT_EQ(other.Grab(XK_F5, ControlMask | alt | lock), BadAccess) << "lock bits " << lock;
    // the keypad key is held with Num Lock on, as a hot key on keypad 5 is pressed
    EXPECT_EQ(other.Grab(XK_KP_5, ControlMask | Mod2Mask), BadAccess);
    // the same keys under another id of ours, and through a second program's hot keys, are refused
    EXPECT_FALSE(hotKeys.Register(200, kModControl | kModAlt, kVkF5));
    EXPECT_FALSE(secondProgram.Register(1, kModControl | kModAlt, kVkF5));
    // other modifiers on the same key are another hot key
    EXPECT_EQ(other.Grab(XK_F5, ControlMask), 0);
    EXPECT_EQ(other.Ungrab(XK_F5, ControlMask), 0);

    // registering an id again replaces its key: the old one (Shift+F6, the last case) is free for others
    ASSERT_TRUE(hotKeys.Register(id, kModShift, kVkF7));
    EXPECT_EQ(other.Grab(XK_F6, ShiftMask), 0);
    EXPECT_EQ(other.Ungrab(XK_F6, ShiftMask), 0);
    EXPECT_EQ(other.Grab(XK_F7, ShiftMask | LockMask), BadAccess);

    // unregistering frees the key
    EXPECT_TRUE(hotKeys.Unregister(id));
    EXPECT_FALSE(hotKeys.Unregister(id));
    EXPECT_EQ(other.Grab(XK_F7, ShiftMask | LockMask), 0);
    EXPECT_EQ(other.Ungrab(XK_F7, ShiftMask | LockMask), 0);

    // and so does unregistering all
    ASSERT_TRUE(secondProgram.Register(1, kModControl | kModShift, kVkA));
    EXPECT_EQ(other.Grab(XK_a, ControlMask | ShiftMask), BadAccess);
    secondProgram.UnregisterAll();
    EXPECT_FALSE(secondProgram.IsRegistered(1));
    EXPECT_EQ(other.Grab(XK_a, ControlMask | ShiftMask), 0);
}

TEST_F(X11Layer, KeyTakenByAnotherClientLeavesNoGrabBehind) {
    ASSERT_TRUE(other.Get() && third.Get());
    // the other program holds only the Num Lock form of Ctrl+Shift+F6
    ASSERT_EQ(other.Grab(XK_F6, ControlMask | ShiftMask | Mod2Mask), 0);
    EXPECT_FALSE(hotKeys.Register(11001, kModControl | kModShift, kVkF6));
    EXPECT_FALSE(hotKeys.IsRegistered(11001));
    // the forms our failed attempt grabbed first were given back
    for (unsigned lock : {0u, static_cast<unsigned>(LockMask)}) {
        EXPECT_EQ(third.Grab(XK_F6, ControlMask | ShiftMask | lock), 0) << "lock bits " << lock;
        EXPECT_EQ(third.Ungrab(XK_F6, ControlMask | ShiftMask | lock), 0);
    }
    // once the other program lets go, the key registers
    ASSERT_EQ(other.Ungrab(XK_F6, ControlMask | ShiftMask | Mod2Mask), 0);
    EXPECT_TRUE(hotKeys.Register(11001, kModControl | kModShift, kVkF6));
}

TEST_F(X11Layer, PressedHotKeyIsAnnouncedInEveryLockState) {
    ASSERT_TRUE(keys.IsOpen()) << "no XTest";
    std::vector<int> pressed;
    QObject receiver;
    QObject::connect(&hotKeys, &SystemHotKeys::hotKeyPressed, &receiver,
                     [&](int id) { pressed.push_back(id); });
    // (not Ctrl+Alt+F5: the X server keeps Ctrl+Alt+F1-F12 for switching consoles and never delivers them)
    ASSERT_TRUE(hotKeys.Register(7, kModControl | kModAlt, kVkK));
    ASSERT_TRUE(hotKeys.Register(8, kModShift, kVkA));

    auto toggle = [&](int vk) {
        ASSERT_TRUE(keys.SendKey(vk, true));
        ASSERT_TRUE(keys.SendKey(vk, false));
    };
    struct Case {
        const char* what;
        bool caps, num;
    } cases[] = {{"no lock", false, false},
                 {"Caps Lock", true, false},
                 {"Num Lock", false, true},
                 {"both locks", true, true}};
    for (const Case& c : cases) {
        if (c.caps) toggle(kVkCapsLock);
        if (c.num) toggle(kVkNumLock);
        pressed.clear();
        // Ctrl+K is no hot key of ours; it comes first, so nothing for it can arrive after the wait
        ASSERT_TRUE(keys.SendKey(kVkControl, true));
        ASSERT_TRUE(keys.SendKey(kVkK, true));
        ASSERT_TRUE(keys.SendKey(kVkK, false));
        ASSERT_TRUE(keys.SendKey(kVkMenu, true));
        ASSERT_TRUE(keys.SendKey(kVkK, true));
        ASSERT_TRUE(keys.SendKey(kVkK, false));
        ASSERT_TRUE(keys.SendKey(kVkMenu, false));
        ASSERT_TRUE(keys.SendKey(kVkControl, false));
        ASSERT_TRUE(WaitUntil([&] { return !pressed.empty(); })) << c.what;
        ASSERT_TRUE(keys.SendKey(kVkShift, true));
        ASSERT_TRUE(keys.SendKey(kVkA, true));
        ASSERT_TRUE(keys.SendKey(kVkA, false));
        ASSERT_TRUE(keys.SendKey(kVkShift, false));
        ASSERT_TRUE(WaitUntil([&] { return pressed.size() >= 2; })) << c.what;
        EXPECT_EQ(pressed, (std::vector<int>{7, 8})) << c.what;
        if (c.caps) toggle(kVkCapsLock);
        if (c.num) toggle(kVkNumLock);
    }
}

TEST_F(X11Layer, KeyStateFollowsPressesOnEitherSide) {
    ASSERT_TRUE(keys.IsOpen());
    for (int vk : {int{kVkShift}, int{kVkControl}, int{kVkMenu}, kVkA, kVkF5}) {
        EXPECT_FALSE(keys.IsKeyDown(vk)) << vk;
        ASSERT_TRUE(keys.SendKey(vk, true)) << vk;
        EXPECT_TRUE(keys.IsKeyDown(vk)) << vk;
        ASSERT_TRUE(keys.SendKey(vk, false)) << vk;
        EXPECT_FALSE(keys.IsKeyDown(vk)) << vk;
    }
    // the right-hand Ctrl counts as Ctrl
    ASSERT_TRUE(keys.SendKey(163, true));
    EXPECT_TRUE(keys.IsKeyDown(kVkControl));
    ASSERT_TRUE(keys.SendKey(163, false));
    EXPECT_FALSE(keys.IsKeyDown(kVkControl));
    EXPECT_FALSE(keys.SendKey(0, true));
    EXPECT_FALSE(keys.IsKeyDown(0));
}

// Last: the target's connection ends with it.
TEST_F(X11Layer, TypesUnicodeIntoAnotherProgram) {
    ASSERT_TRUE(keys.IsOpen());
    x11test::TypeTarget target(TYPE_TARGET_PATH);
    ASSERT_TRUE(target.WaitReady()) << "the target window never became active";

    // CJK, both letter cases, shifted and unshifted symbols, digits and blanks
    const QString first = QString::fromUtf8("张三 Zhang X123-4 (ok)");
    ASSERT_TRUE(x11test::TypeAll(keys, first.toStdString()));
    EXPECT_TRUE(target.WaitEdit1(first)) << target.Edit1().toStdString();

    // Caps Lock does not turn letters typed on spare keycodes
    ASSERT_TRUE(keys.SendKey(kVkCapsLock, true));
    ASSERT_TRUE(keys.SendKey(kVkCapsLock, false));
    ASSERT_TRUE(x11test::TypeAll(keys, "ah"));
    EXPECT_TRUE(target.WaitEdit1(first + "ah")) << target.Edit1().toStdString();
    ASSERT_TRUE(keys.SendKey(kVkCapsLock, true));
    ASSERT_TRUE(keys.SendKey(kVkCapsLock, false));

    // a key press moves the focus; control characters in a text press no keys (a tab would move the
    // focus back, a backspace take the character before it); the same characters again reuse their
    // keycodes
    ASSERT_TRUE(keys.PressKey(9, std::chrono::milliseconds(30)));
    ASSERT_TRUE(x11test::TypeAll(keys, "长期"));
    EXPECT_TRUE(target.WaitEdit2(QString::fromUtf8("长期"))) << target.Edit2().toStdString();
    ASSERT_TRUE(x11test::TypeAll(keys, "\t张\n\b三\r\x7f"));
    EXPECT_TRUE(target.WaitEdit2(QString::fromUtf8("长期张三"))) << target.Edit2().toStdString();
    EXPECT_EQ(target.Edit1(), first + "ah");
    EXPECT_GT(keys.SpareKeycodeCount(), 0u);
}
