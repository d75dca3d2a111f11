// Typing into another program on a real X server (run under xvfb-run), as a plain Xlib program (the key
// recorder) receives it: every character with its keysym from the very first use on, nothing while a
// modifier is down (other keys held down do not stop it), and no key left down by a killed program: its
// spare keycodes are given back and released when the next one starts, and a key it was pressing is up.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KeyInjector.h"
#include "X11TestSupport.h"

// Xlib last: its macros (None, Bool, Status) clash with Qt's and GoogleTest's headers
#include "X11ServerState.h"

using platform::x11::KeyInjector;
using x11test::TextOf;
using x11test::TypeAll;
using x11test::WaitUntil;

namespace {

constexpr int kVkTab = 9, kVkShift = 16, kVkControl = 17, kVkF5 = 116;
constexpr unsigned long kXkTab = 0xFF09;

// This program's X clients, open from the first test to the end: the injector of this program, the
// recorder whose window has the keyboard focus, and other programs that type (test clients).
struct Clients {
    KeyInjector keys;
    x11test::ServerState map;
    x11test::KeyRecorder recorder{KEY_RECORDER_PATH};
    x11test::ChildProgram other{TEST_CLIENT_PATH};
    x11test::ChildProgram pressing{TEST_CLIENT_PATH};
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
    // Drops what the recorder got so far, up to a mark typed now (the repeats of a key that was down).
    void Settle() {
        ASSERT_TRUE(TypeAll(x.keys, ";"));
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<unsigned long> all = x.recorder.KeySyms();
            return std::find(all.begin() + static_cast<long>(seen_), all.end(), ';') != all.end();
        }));
        Received();
    }
    Clients& x = *Environment::clients;
    static inline size_t seen_ = 0;
};

}  // namespace

// First: the test client's keycodes must come from the spare keycodes no test of this program took yet.
TEST_F(X11Typing, TheSpareKeycodesOfAKilledProgramAreGivenBackAndReleasedAtTheNextStart) {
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

    // killed while one of its keys is down: its keycodes stay as they were, the key stays down
    ASSERT_EQ(x.other.Ask("down U4E0A"), "done");
    const int left = *x.map.KeycodesWith(0x01000000 | U'上').begin();
    EXPECT_TRUE(x.map.IsDown(left));
    x.other.Kill();
    EXPECT_EQ(x.map.KeycodesWith(0x01000000 | U'上').size(), 1u);
    // the next start gives them back, once the server has seen the program go
    ASSERT_TRUE(WaitUntil([&] { return x.map.LiveRecordedOwners() == 0; }));
    x11test::ChildProgram next(TEST_CLIENT_PATH);
    ASSERT_EQ(next.Ask("type "), "typed");
    for (char32_t cp : chars)
        EXPECT_TRUE(x.map.KeycodesWith(0x01000000 | cp).empty()) << static_cast<unsigned>(cp);
    EXPECT_FALSE(x.map.IsDown(left));
    Settle();  // the key's repeats while it was down
}

TEST_F(X11Typing, NothingIsTypedWhileAModifierIsDownOtherKeysDownDoNotStopIt) {
    struct Case {
        int vk;
        const char* shows;  // what the recorder shows for the key's press
        bool typed;
    } cases[] = {{kVkShift, "", false}, {kVkControl, "", false}, {kVkF5, "<ffc2>", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        ASSERT_TRUE(x.keys.SendKey(c.vk, true));
        const KeyInjector::Typed first = x.keys.TypeText("张三");
        EXPECT_EQ(first.bytes, c.typed ? std::string("张三").size() : 0u);
        EXPECT_EQ(first.later, !c.typed);
        ASSERT_TRUE(x.keys.SendKey(c.vk, false));
        if (!c.typed) {
            ASSERT_TRUE(TypeAll(x.keys, "张三"));
        }
        // the key went down, the name came (while it was down, or once it was up), the key went up
        const std::string expected = c.shows + std::string("张三");
        EXPECT_EQ(ReceivedText(expected), expected);
    }
}

// A program killed in the pause after a key leaves the key up (it was pressed and released together).
TEST_F(X11Typing, AProgramKilledWhilePressingAKeyLeavesItUp) {
    ASSERT_EQ(x.pressing.Ask("press 9 600000"), "pressing");
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<unsigned long> all = x.recorder.KeySyms();
        return std::find(all.begin() + static_cast<long>(seen_), all.end(), kXkTab) != all.end();
    }));
    x.pressing.Kill();
    const std::set<int> tab = x.map.KeycodesWith(kXkTab);
    ASSERT_FALSE(tab.empty());
    EXPECT_FALSE(x.map.IsDown(*tab.begin()));
    x.keys.SendKey(kVkTab, false);
    Settle();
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
