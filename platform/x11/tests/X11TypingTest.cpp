// Typing into another program on a real X server (run under xvfb-run), as a plain Xlib program (the key
// recorder) receives it: every character with its keysym from the very first use on, nothing while a key
// is down, and the spare keycodes of a killed program given back when the next one starts.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KeyInjector.h"
#include "X11TestSupport.h"

// Xlib last: its macros (None, Bool, Status) clash with Qt's and GoogleTest's headers
#include <X11/Xlib.h>

using platform::x11::KeyInjector;
using x11test::TextOf;
using x11test::TypeAll;
using x11test::WaitUntil;

namespace {

constexpr int kVkF5 = 116;

// The keysyms each keycode of the server's map holds now, and the record of the typing keycodes, read on a
// connection of this test.
class MapReader {
public:
    MapReader() : display_(XOpenDisplay(nullptr)) {}
    ~MapReader() {
        if (display_) XCloseDisplay(display_);
    }
    // True while a window recorded as the marker of an injector's keycodes exists.
    bool AnyRecordedOwnerExists() const {
        const Atom record = XInternAtom(display_, "_PLATFORM_X11_TYPING_KEYCODES", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, DefaultRootWindow(display_), record, 0, 65536, False, AnyPropertyType,
                           &type, &format, &count, &after, &data);
        std::vector<long> pairs;
        if (data && format == 32)
            pairs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        bool exists = false;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (size_t i = 0; i + 2 < pairs.size(); i += 3) {  // (marker, token, keycode)
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, static_cast<Window>(pairs[i]), &attributes)) exists = true;
        }
        XSync(display_, False);
        XSetErrorHandler(previous);
        return exists;
    }
    // The keycodes that hold sym at any level.
    std::set<int> KeycodesWith(unsigned long sym) const {
        std::set<int> out;
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(display_, &min, &max);
        KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
        for (int kc = min; kc <= max; ++kc)
            for (int i = 0; i < per; ++i)
                if (syms[(kc - min) * per + i] == sym) out.insert(kc);
        XFree(syms);
        return out;
    }

private:
    Display* display_;
};

// This program's X clients, open from the first test to the end: the injector of this program, the
// recorder whose window has the keyboard focus, and another program that types (the test client).
struct Clients {
    KeyInjector keys;
    MapReader map;
    x11test::KeyRecorder recorder{KEY_RECORDER_PATH};
    x11test::ChildProgram other{TEST_CLIENT_PATH};
};

using Environment = x11test::ClientsEnvironment<Clients>;
[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

class X11Typing : public ::testing::Test {
protected:
    // What the recorder got since the last call.
    std::string Received() {
        const std::vector<unsigned long> all = x.recorder.KeySyms();
        const std::vector<unsigned long> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())),
                                               all.end());
        seen_ = all.size();
        return TextOf(fresh);
    }
    // Waits until the recorder has got as many keys (other than modifiers) as the text `expected` shows
    // (a character each, or a <keysym>), then takes what it got.
    std::string ReceivedText(const std::string& expected) {
        size_t keys = 0;
        bool inName = false;
        for (char ch : expected) {
            if ((static_cast<unsigned char>(ch) & 0xC0) == 0x80) continue;
            if (ch == '<') inName = true;
            if (!inName) ++keys;
            if (ch == '>') inName = false, ++keys;
        }
        WaitUntil([&] {
            const std::vector<unsigned long> all = x.recorder.KeySyms();
            size_t fresh = 0;
            for (size_t i = seen_; i < all.size(); ++i) fresh += all[i] < 0xFFE1 || all[i] > 0xFFEE;
            return fresh >= keys;
        });
        return Received();
    }
    Clients& x = *Environment::clients;
    static inline size_t seen_ = 0;
};

}  // namespace

// First: the test client's keycodes must come from the spare keycodes no test of this program took yet.
TEST_F(X11Typing, TheSpareKeycodesOfAKilledProgramAreGivenBackAtTheNextStart) {
    ASSERT_TRUE(x.keys.IsOpen()) << "no X display with XTest";
    ASSERT_TRUE(x.recorder.WaitReady()) << "the recorder's window never got the focus";
    const std::u32string chars = U"上三号路";
    ASSERT_EQ(x.other.Ask("type 上三号路"), "typed");
    std::set<int> taken;
    for (char32_t cp : chars) {
        const std::set<int> keycodes = x.map.KeycodesWith(0x01000000 | cp);
        EXPECT_EQ(keycodes.size(), 1u) << static_cast<unsigned>(cp);
        taken.insert(keycodes.begin(), keycodes.end());
    }
    EXPECT_EQ(ReceivedText("上三号路"), "上三号路");

    // killed: its keycodes stay as they were
    x.other.Kill();
    EXPECT_EQ(x.map.KeycodesWith(0x01000000 | U'上').size(), 1u);
    // the next start gives them back, once the server has seen the program go
    ASSERT_TRUE(WaitUntil([&] { return !x.map.AnyRecordedOwnerExists(); }));
    x11test::ChildProgram next(TEST_CLIENT_PATH);
    ASSERT_EQ(next.Ask("type "), "typed");
    for (char32_t cp : chars)
        EXPECT_TRUE(x.map.KeycodesWith(0x01000000 | cp).empty()) << static_cast<unsigned>(cp);
}

TEST_F(X11Typing, NothingIsTypedWhileAKeyIsDown) {
    ASSERT_TRUE(x.keys.SendKey(kVkF5, true));
    const KeyInjector::Typed held = x.keys.TypeText("张三");
    EXPECT_EQ(held.bytes, 0u);
    EXPECT_TRUE(held.later);
    ASSERT_TRUE(x.keys.SendKey(kVkF5, false));
    const KeyInjector::Typed typed = x.keys.TypeText("张三");
    EXPECT_EQ(typed.bytes, std::string("张三").size());
    // F5 went down and up: the recorder got it, then the name, nothing between
    EXPECT_EQ(ReceivedText("<ffc2>张三"), "<ffc2>张三");
}

TEST_F(X11Typing, EveryCharacterArrivesWithItsKeySymFromTheFirstUseOn) {
    // More different characters than spare keycodes (their second levels take the rest, Shift held),
    // letters of both cases, digits and punctuation, one text after the other as fast as they go.
    const std::vector<std::string> texts = {"北京市东城区示例路一百二十三号院", "四号楼五单元六百零一室",
                                            "Zhang San 11010119800101123X", "长期 2010.01.01-2030.01.01"};
    std::string all;
    for (const std::string& text : texts) {
        ASSERT_TRUE(TypeAll(x.keys, text)) << text;
        all += text;
    }
    EXPECT_EQ(ReceivedText(all), all);
}

// Last: takes every spare keycode.
TEST_F(X11Typing, ATextWithMoreCharactersThanSpareKeysIsTypedInParts) {
    std::u32string many;
    for (char32_t cp = U'一'; many.size() < 2 * x.keys.SpareKeycodeCount() + 5; cp += 3) many += cp;
    const std::string text =
        QString::fromUcs4(many.data(), static_cast<qsizetype>(many.size())).toStdString();
    const KeyInjector::Typed first = x.keys.TypeText(text);
    EXPECT_LT(first.bytes, text.size());
    EXPECT_GT(first.bytes, 0u);
    EXPECT_TRUE(first.later);
    // the part typed came whole
    EXPECT_EQ(ReceivedText(text.substr(0, first.bytes)), text.substr(0, first.bytes));
}
