// The keys that follow a hot key, held by this layer while the hot key's text is typed, as a plain Xlib
// program (the key recorder) receives them (run under xvfb-run): another program (the test client)
// presses the hot keys and the keys after them, this test answers the hot keys as the one-key input does
// (types a text with an injector, then passes the held keys on).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "KeyInjector.h"
#include "SystemHotKeys.h"
#include "VirtualKeys.h"
#include "X11TestSupport.h"

// Xlib last: its macros (None, Bool, Status) clash with Qt's and GoogleTest's headers
#include "X11ServerState.h"

using namespace platform::x11;
using x11test::TextOf;
using x11test::TypeAll;
using x11test::WaitUntil;

namespace {

constexpr int kVkF6 = 117, kVkF8 = 119;

// This program's X clients, open from the first test to the end (see X11TestSupport.h).
struct Clients {
    SystemHotKeys hotKeys;
    KeyInjector keys;
    x11test::KeyRecorder recorder{KEY_RECORDER_PATH};
    x11test::ChildProgram user{TEST_CLIENT_PATH};
};

using Environment = x11test::ClientsEnvironment<Clients>;
[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

class X11Hold : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.keys.IsOpen()) << "no X display with XTest";
        // held as long as the test needs: nothing here may depend on how fast the programs run
        ASSERT_TRUE(x.hotKeys.SetHoldKeys(true, std::chrono::minutes(10)));
        x.keys.SetAroundKeys([this] { x.hotKeys.SuspendHold(); }, [this] { x.hotKeys.ResumeHold(); });
        ASSERT_TRUE(x.hotKeys.Register(1, 0, kVkF6));
        ASSERT_TRUE(x.hotKeys.Register(2, kModShift, kVkF8));
        QObject::connect(&x.hotKeys, &SystemHotKeys::hotKeyPressed, &receiver_,
                         [this](int id) { announced.push_back(id); });
        ASSERT_TRUE(x.recorder.WaitReady()) << "the recorder's window never got the focus";
    }
    // The hot key's text is out: the held keys go on, as the one-key input passes them.
    void Answer(const std::string& text) {
        ASSERT_TRUE(TypeAll(x.keys, text));
        x.hotKeys.PassHeldKeys();
    }
    // The text of the keys the recorder got since the last call, once it has got as many characters as
    // expected has.
    std::string Received(const std::string& expected) {
        const auto text = [this] {
            const std::vector<unsigned long> all = x.recorder.KeySyms();
            return TextOf({all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end()});
        };
        WaitUntil(
            [&] { return QString::fromStdString(text()).size() >= QString::fromStdString(expected).size(); });
        const std::string got = text();
        seen_ = x.recorder.KeySyms().size();
        return got;
    }
    Clients& x = *Environment::clients;
    QObject receiver_;
    std::vector<int> announced;
    static inline size_t seen_ = 0;
};

}  // namespace

// A key pressed after a hot key goes on once the hot key's text is out, before the text of the next hot
// key: when it comes after the text (here while the one-key input, idle, asks for the hold to end), and
// when it is still down as the text comes out.
TEST_F(X11Hold, KeysAfterAHotKeyComeAfterItsTextAndBeforeTheNextHotKeysText) {
    struct Case {
        const char* what;
        bool downBeforeTheText;
    } cases[] = {{"pressed after the text", false}, {"down as the text comes out", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        announced.clear();
        ASSERT_EQ(x.user.Ask("keys F6"), "done");
        ASSERT_TRUE(WaitUntil([&] { return announced.size() == 1; }));
        if (c.downBeforeTheText) {
            ASSERT_EQ(x.user.Ask("down Return"), "done");
        }
        Answer("地址");
        if (!c.downBeforeTheText) {
            ASSERT_EQ(x.user.Ask("down Return"), "done");
        }
        // nothing is left to type (the one-key input asks when it is idle)
        x.hotKeys.ReleaseHeldKeys();
        ASSERT_EQ(x.user.Ask("up Return"), "done");
        ASSERT_EQ(x.user.Ask("keys shift+F8"), "done");
        ASSERT_TRUE(WaitUntil([&] { return announced.size() == 2; }));
        Answer("110");
        EXPECT_TRUE(WaitUntil([&] { return x.hotKeys.ReleaseHeldKeys(); }));
        EXPECT_EQ(announced, (std::vector<int>{1, 2}));
        EXPECT_EQ(Received("地址\n110"), "地址\n110");
    }
}

// A key the replay of held keys pressed again (a modifier the user holds, so the keys pressed next come
// with it) stays down when its program is killed before the hold ends: the next start releases it. On a
// desktop the user's keyboard is another device than the one keys are pressed again on, so the user's
// release leaves that one down; here every key goes through XTest, and the user's release is left out.
// Last: the next start opens its connection after the killed program's has closed.
TEST_F(X11Hold, AModifierAKilledProgramPressedAgainIsReleasedAtTheNextStart) {
    x11test::ServerState server;
    x11test::ChildProgram killed(TEST_CLIENT_PATH);
    const size_t owners = server.LiveRecordedOwners();
    ASSERT_EQ(killed.Ask("type 上"), "typed");  // its typing keycodes' marker tells when it is gone
    ASSERT_EQ(server.LiveRecordedOwners(), owners + 1);
    ASSERT_EQ(killed.Ask("hold"), "done");
    // its first hot key, then Shift held down and its second hot key with it: answering the first presses
    // Shift again (as the user holds it)
    ASSERT_EQ(x.user.Ask("keys F9"), "done");
    ASSERT_EQ(x.user.Ask("down Shift_L"), "done");
    ASSERT_EQ(x.user.Ask("keys F7"), "done");
    ASSERT_EQ(killed.Ask("answer"), "done");
    const std::set<int> shift = server.KeycodesWith(0xFFE1);  // Shift_L
    ASSERT_FALSE(shift.empty());
    const int shiftKey = *shift.begin();
    ASSERT_TRUE(server.IsDown(shiftKey));
    killed.Kill();
    ASSERT_TRUE(WaitUntil([&] { return server.LiveRecordedOwners() == owners; }));

    {
        SystemHotKeys next;
        ASSERT_TRUE(next.IsOpen());
        EXPECT_FALSE(server.IsDown(shiftKey));
    }
    ASSERT_EQ(x.user.Ask("up Shift_L"), "done");
}
