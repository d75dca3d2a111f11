// Card-field hot keys pressed together, with an Enter after them, by another program (run under
// xvfb-run): each field arrives whole in the plain Xlib window that has the focus (the key recorder), in
// the order its key was pressed, and the Enter, pressed while the fields waited, after them. Round after
// round, so that presses that come while a field is being typed are met, first with this program's core
// to itself, then shared with busy loops; then every round at once, and every round pressed back to back
// as xdotool presses keys while each field is typed slowly, so that the keys of later rounds come in
// while the fields of earlier ones are typed. Each part ends at a mark this test types itself once every
// field is out, and the keys stay held as long as the fields take, so nothing depends on how fast the
// programs are.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/OneKeyTestSupport.h"
#include "KeyInjector.h"
#include "X11OneKeyInput.h"
#include "X11TestSupport.h"

using namespace onekeytest;

namespace {

[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new x11test::CoreAppEnvironment);

class X11OneKeyRaceTest : public testsupport::TestFolder {
protected:
    X11OneKeyRaceTest() : TestFolder("onekeyrace_") {}
};

constexpr int kIdleRounds = 15, kBusyRounds = 20;

// Programs that keep the core this thread runs on busy (the thread is bound to it) while they live, as
// a loaded machine would.
class BusyCore {
public:
    explicit BusyCore(int loops) {
        const int cpu = ::sched_getcpu();
        CPU_ZERO(&core_);
        CPU_SET(cpu < 0 ? 0 : cpu, &core_);
        ::sched_getaffinity(0, sizeof old_, &old_);
        ::sched_setaffinity(0, sizeof core_, &core_);
        for (int i = 0; i < loops; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::sched_setaffinity(0, sizeof core_, &core_);
                volatile unsigned long n = 0;
                for (;;) n = n + 1;
            }
            if (pid > 0) loops_.push_back(pid);
        }
    }
    ~BusyCore() {
        for (pid_t pid : loops_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::sched_setaffinity(0, sizeof old_, &old_);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;
    size_t Loops() const { return loops_.size(); }

private:
    cpu_set_t core_{};
    cpu_set_t old_{};
    std::vector<pid_t> loops_;
};

// The text a round leaves in the recorder: what it got from the last mark on to the next, with the Enter
// shown as "⏎".
std::string NextRound(const x11test::KeyRecorder& recorder, size_t& seen) {
    const std::vector<unsigned long> syms = recorder.KeySyms();
    const auto mark = std::find(syms.begin() + static_cast<long>(seen), syms.end(), ';');
    std::string got = x11test::TextOf({syms.begin() + static_cast<long>(seen), mark});
    seen = static_cast<size_t>(mark - syms.begin()) + 1;
    for (size_t at = got.find('\n'); at != std::string::npos; at = got.find('\n', at))
        got.replace(at, 1, "⏎");
    return got;
}

}  // namespace

TEST_F(X11OneKeyRaceTest, FieldsPressedTogetherArriveWholeInTheirOrderAndTheEnterAfterThem) {
    const std::string quillet = Path("Quillet.ini"), items = Path("OneKeyInput.ini");
    WriteGbkIni(quillet, "[HotKey]\nIdKey=Shift+F8\nNameKey=Ctrl+F7\nAddrKey=F6\n");
    WriteGbkIni(items, "");
    const std::string id = "11010119800101123X", name = "张三丰",
                      address = "北京市东城区示例路一百二十三号院四号楼";
    const CardTextRecord card = MakeCard({.name = name, .address = address, .id = id});

    // Every X client of this program opens before any closes (see X11TestSupport.h).
    std::chrono::milliseconds typingPause{0};  // before each field, once the slow part starts
    X11OneKeyInput oneKey(quillet, items, nullptr, nullptr,
                          {.holdLimit = std::chrono::minutes(10),
                           .beforeTyping = [&] { std::this_thread::sleep_for(typingPause); }});
    ASSERT_TRUE(oneKey.IsAvailable()) << "no X display with XTest";
    OneKeyInput& engine = oneKey.Engine();
    int presses = 0;  // field hot keys received: each reads the card shown
    engine.isCardShown = [] { return true; };
    engine.shownCard = [&] {
        ++presses;
        return card;
    };
    std::vector<std::string> reports;
    engine.reportUnregistered = [&](const std::string& text) { reports.push_back(text); };
    engine.RegisterFieldHotKeys();
    ASSERT_TRUE(reports.empty()) << reports.front();
    platform::x11::KeyInjector marks;
    x11test::KeyRecorder recorder(KEY_RECORDER_PATH);
    x11test::ChildProgram user(TEST_CLIENT_PATH);
    ASSERT_TRUE(recorder.WaitReady()) << "the recorder's window never got the focus";

    const std::string expected = id + name + address + "⏎";
    size_t seen = 0;
    // The user presses chords (rounds of them); once every field is typed, the text the recorder got up to
    // a mark typed after everything typed so far, and after the keys held back.
    const auto press = [&](const std::string& chords, int rounds) {
        const int pressesBefore = presses;
        EXPECT_EQ(user.Ask("keys" + chords), "done");
        EXPECT_TRUE(x11test::WaitUntil(
            [&] { return presses == pressesBefore + 3 * rounds && engine.PendingFieldTexts() == 0; }));
        EXPECT_TRUE(x11test::TypeAll(marks, ";"));
        EXPECT_TRUE(x11test::WaitUntil([&] {
            const std::vector<unsigned long> syms = recorder.KeySyms();
            return std::find(syms.begin() + static_cast<long>(seen), syms.end(), ';') != syms.end();
        }));
        return NextRound(recorder, seen);
    };
    const auto rounds = [&](int count) {
        for (int round = 1; round <= count; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(press(" shift+F8 ctrl+F7 F6 Return", 1), expected);
            if (HasFailure()) return;
        }
    };
    {
        SCOPED_TRACE("a core of its own");
        rounds(kIdleRounds);
    }
    const BusyCore busy(2);
    ASSERT_EQ(busy.Loops(), 2u);
    {
        SCOPED_TRACE("a core shared with two busy loops");
        rounds(kBusyRounds);
    }
    std::string chords, all;
    for (int round = 0; round < kBusyRounds; ++round) {
        chords += " shift+F8 ctrl+F7 F6 Return";
        all += expected;
    }
    // All the rounds pressed at once, each round's keys coming while the texts of the earlier wait: each
    // Enter still comes after its own round's texts, not after all of them.
    {
        SCOPED_TRACE("the rounds pressed at once");
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(press(chords, kBusyRounds), all);
    }
    // The rounds pressed back to back, 12 ms after each key as xdotool presses them, while each field waits
    // 10 ms before it is typed: the keys of the next rounds come in while a field is typed, between two
    // fields, and while the last field of their round is typed, and the Enter is often still down, or the
    // next round's modifier already down, when a round's last field is out.
    {
        SCOPED_TRACE("the rounds pressed back to back while the fields are typed slowly");
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(user.Ask("pause 12"), "done");
        typingPause = std::chrono::milliseconds(10);
        EXPECT_EQ(press(chords, kBusyRounds), all);
    }
}

// An item of several fields (OneKeyInput.ini), its hot key pressed with the user's next keys right after
// it, as "xdotool key F9; xdotool type ..." does, round after round on a core shared with two busy loops:
// every field arrives whole, in order, with the user's keys after them, also when the user's keys are
// keys the fields type (digits, letters, "-").
TEST_F(X11OneKeyRaceTest, AnItemOfSeveralFieldsArrivesWholeWithTheUsersKeysAfterIt) {
    const std::string quillet = Path("Quillet.ini"), items = Path("OneKeyInput.ini");
    WriteGbkIni(quillet, "[HotKey]\n");
    WriteGbkIni(items,
                "[1]\nName=四项\nKey=F9\nEnable=1\nDateType=1\nItemText=姓名|身份证号|住址|出生日期|\n");
    const CardTexts texts{.name = "张三丰",
                          .birth = "19800101",
                          .address = "北京市东城区示例路1号院2号楼301室",
                          .id = "11010119800101001X"};
    const CardTextRecord card = MakeCard(texts);
    X11OneKeyInput oneKey(quillet, items, nullptr, nullptr, {.holdLimit = std::chrono::minutes(10)});
    ASSERT_TRUE(oneKey.IsAvailable()) << "no X display with XTest";
    OneKeyInput& engine = oneKey.Engine();
    int presses = 0;
    engine.isCardShown = [&] {
        ++presses;
        return true;
    };
    engine.shownCard = [&] { return card; };
    std::vector<std::string> reports;
    engine.reportUnregistered = [&](const std::string& text) { reports.push_back(text); };
    engine.RegisterItemHotKeys();
    ASSERT_TRUE(reports.empty()) << reports.front();
    platform::x11::KeyInjector marks;
    x11test::KeyRecorder recorder(KEY_RECORDER_PATH);
    x11test::ChildProgram user(TEST_CLIENT_PATH);
    ASSERT_TRUE(recorder.WaitReady()) << "the recorder's window never got the focus";
    ASSERT_EQ(user.Ask("pause 12"), "done");

    const std::string fields = texts.name + texts.id + texts.address + "1980-01-01";
    const BusyCore busy(2);
    ASSERT_EQ(busy.Loops(), 2u);
    size_t seen = 0;
    for (int round = 1; round <= kBusyRounds; ++round) {
        SCOPED_TRACE(round);
        const int pressesBefore = presses;
        // the user's keys: "<R" and the round's number, then "1-0x>" (keys of the fields' digits and "-")
        std::string keys = " F9 less shift+R";
        for (char digit : std::to_string(round)) keys += std::string(" ") + digit;
        keys += " 1 minus 0 x shift+greater";
        EXPECT_EQ(user.Ask("keys" + keys), "done");
        EXPECT_TRUE(x11test::WaitUntil([&] {
            return presses == pressesBefore + 1 && engine.RunningItem() == 1 &&
                   engine.RemainingSequence().empty();
        }));
        // while keys are still held (the rest of a text waits) the mark is held after them
        EXPECT_TRUE(x11test::TypeAll(marks, ";"));
        EXPECT_TRUE(x11test::WaitUntil([&] {
            const std::vector<unsigned long> syms = recorder.KeySyms();
            return std::find(syms.begin() + static_cast<long>(seen), syms.end(), ';') != syms.end();
        }));
        EXPECT_EQ(NextRound(recorder, seen), fields + "<R" + std::to_string(round) + "1-0x>");
        if (HasFailure()) return;
    }
}
