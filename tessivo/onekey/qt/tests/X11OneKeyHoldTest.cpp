// The keyboard comes back to the other programs whatever becomes of a hot key's hold (run under
// xvfb-run): a press whose hot key was unregistered before this program read it, a key another program
// holds down, a window too busy to answer, a key a Tessivo killed while typing left down. Each case ends
// with another program's typing arriving in the focused window (the key recorder) while what used to keep
// the keyboard still holds; nothing here waits for a time to pass, only for the keys to arrive.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/OneKeyTestSupport.h"
#include "X11OneKeyInput.h"
#include "X11TestSupport.h"

// Xlib last: its macros (None, Bool, Status) clash with Qt's and GoogleTest's headers
#include "X11ServerState.h"

using namespace onekeytest;
using x11test::TextOf;
using x11test::WaitUntil;

namespace {

const std::string kAddress = "北京市东城区1号";

// The settings of the Tessivo of this test: the address on F6.
struct Settings {
    Settings() {
        WriteGbkIni(quillet, "[HotKey]\nAddrKey=F6\n");
        WriteGbkIni(items, "");
    }
    ~Settings() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder = testsupport::FreshProcessFolder("onekeyhold_", "settings");
    std::string quillet = (folder / "Quillet.ini").string();
    std::string items = (folder / "OneKeyInput.ini").string();
};

// The engine of a Tessivo that shows a card.
void ShowCard(OneKeyInput& engine) {
    engine.isCardShown = [] { return true; };
    engine.shownCard = [] { return MakeCard({.address = kAddress}); };
    engine.RegisterFieldHotKeys();
}

// This program's X clients, open from the first test to the end (see X11TestSupport.h).
struct Clients {
    Settings settings;
    X11OneKeyInput oneKey{settings.quillet, settings.items};
    x11test::KeyRecorder recorder{KEY_RECORDER_PATH};
    x11test::ChildProgram user{TEST_CLIENT_PATH};    // presses the hot key, and types as another program
    x11test::ChildProgram killed{TEST_CLIENT_PATH};  // the Tessivo killed while it types
    x11test::ServerState server;
};

using Environment = x11test::ClientsEnvironment<Clients>;
[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

class X11OneKeyHold : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.oneKey.IsAvailable()) << "no X display with XTest";
        ASSERT_TRUE(x.recorder.WaitReady()) << "the recorder's window never got the focus";
        ShowCard(x.oneKey.Engine());
        Settle();
    }
    // What the recorder got since the last Settle, without the repeats of a Tab held down.
    std::string Received() const {
        const std::vector<unsigned long> all = x.recorder.KeySyms();
        std::vector<unsigned long> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())),
                                         all.end());
        std::erase(fresh, 0xFF09ul);
        return TextOf(fresh);
    }
    bool EndsWith(const std::string& tail) const {
        const std::string got = Received();
        return got.size() >= tail.size() && got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
    }
    // What the recorder got once it ends with tail (or the hang guard expired).
    std::string ReceivedUpTo(const std::string& tail) {
        WaitUntil([&] { return EndsWith(tail); });
        return Received();
    }
    // Another program types a mark; what came before it is dropped.
    void Settle() {
        ASSERT_EQ(x.user.Ask("keys semicolon"), "done");
        ASSERT_TRUE(WaitUntil([&] { return EndsWith(";"); }));
        seen_ = x.recorder.KeySyms().size();
    }
    Clients& x = *Environment::clients;
    static inline size_t seen_ = 0;
};

}  // namespace

TEST_F(X11OneKeyHold, APressWhoseHotKeyWasUnregisteredBeforeItWasReadLeavesTheKeyboardFree) {
    // the press reaches the server while nothing of this program reads it; then the config page drops the
    // keys, and only then is the press read
    x.oneKey.HoldHotKeyReading(true);
    ASSERT_EQ(x.user.AskBlocked("keys F6"), "done");
    x.oneKey.Engine().UnregisterFieldHotKeys();
    x.oneKey.HoldHotKeyReading(false);
    ASSERT_EQ(x.user.Ask("keys 4 2"), "done");
    EXPECT_EQ(ReceivedUpTo("42"), "42");
}

TEST_F(X11OneKeyHold, AKeyHeldDownByAnotherProgramStopsNeitherTheTextNorTheKeyboard) {
    ASSERT_EQ(x.user.Ask("down Tab"), "done");
    ASSERT_EQ(x.user.Ask("keys F6"), "done");
    ASSERT_EQ(x.user.Ask("keys 4 2"), "done");
    EXPECT_EQ(ReceivedUpTo("42"), kAddress + "42");
    ASSERT_EQ(x.user.Ask("up Tab"), "done");
}

TEST_F(X11OneKeyHold, TheKeyboardComesBackWhileTheWindowIsTooBusyToAnswer) {
    // this thread runs nothing meanwhile (no hot key is announced to it, no timer), as a window that waits
    // for the records file
    ASSERT_EQ(x.user.AskBlocked("keys F6"), "done");
    ASSERT_EQ(x.user.AskBlocked("keys 4 2"), "done");
    EXPECT_TRUE(x.recorder.WaitBlocked([&] { return EndsWith("42"); })) << Received();
    EXPECT_EQ(Received(), "42");
    // once the window runs again, the address comes
    EXPECT_EQ(ReceivedUpTo(kAddress), "42" + kAddress);
}

// Last: the restarted Tessivo opens its connections after the killed one's have closed.
TEST_F(X11OneKeyHold, AKeyATessivoKilledWhileTypingLeftDownKeepsNeitherTheTextNorTheKeyboardOfTheNext) {
    x.oneKey.Engine().UnregisterFieldHotKeys();  // the next Tessivo takes them
    const size_t owners = x.server.LiveRecordedOwners();
    ASSERT_EQ(x.killed.Ask("type 上"), "typed");
    ASSERT_EQ(x.killed.Ask("down U4E0A"), "done");
    ASSERT_EQ(x.server.LiveRecordedOwners(), owners + 1);
    x.killed.Kill();
    ASSERT_TRUE(WaitUntil([&] { return x.server.LiveRecordedOwners() == owners; }));

    X11OneKeyInput next(x.settings.quillet, x.settings.items);
    ASSERT_TRUE(next.IsAvailable());
    ShowCard(next.Engine());
    Settle();  // the killed one's character and its repeats
    ASSERT_EQ(x.user.Ask("keys F6"), "done");
    ASSERT_EQ(x.user.Ask("keys 4 2"), "done");
    EXPECT_EQ(ReceivedUpTo("42"), kAddress + "42");
}
