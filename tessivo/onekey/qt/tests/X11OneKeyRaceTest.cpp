// Card-field hot keys pressed together, with an Enter after them, by another program (run under
// xvfb-run): each field arrives whole in the plain Xlib window that has the focus (the key recorder), in
// the order its key was pressed, and the Enter never inside a field. Round after round, so that presses
// that come while a field is being typed are met; each round ends at a mark this test types itself once
// every field is out, so nothing depends on how fast the programs are.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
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

constexpr int kRounds = 15;

}  // namespace

TEST_F(X11OneKeyRaceTest, FieldsPressedTogetherArriveWholeInTheirOrderAndEnterNeverInsideOne) {
    const std::string quillet = Path("Quillet.ini"), items = Path("OneKeyInput.ini");
    WriteGbkIni(quillet, "[HotKey]\nIdKey=Shift+F8\nNameKey=Ctrl+F7\nAddrKey=F6\n");
    WriteGbkIni(items, "");
    const std::string id = "11010119800101123X", name = "张三丰",
                      address = "北京市东城区示例路一百二十三号院四号楼";
    const CardTextRecord card = MakeCard({.name = name, .address = address, .id = id});

    // Every X client of this program opens before any closes (see X11TestSupport.h).
    X11OneKeyInput oneKey(quillet, items);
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

    const std::vector<std::string> allowed = {"\n" + id + name + address, id + "\n" + name + address,
                                              id + name + "\n" + address, id + name + address + "\n"};
    size_t seen = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const int pressesBefore = presses;
        ASSERT_EQ(user.Ask("keys shift+F8 ctrl+F7 F6 Return"), "done");
        ASSERT_TRUE(x11test::WaitUntil(
            [&] { return presses == pressesBefore + 3 && engine.PendingFieldTexts() == 0; }));
        // the mark comes after everything typed so far
        ASSERT_TRUE(x11test::TypeAll(marks, ";"));
        ASSERT_TRUE(x11test::WaitUntil([&] {
            const std::vector<unsigned long> syms = recorder.KeySyms();
            return std::find(syms.begin() + static_cast<long>(seen), syms.end(), ';') != syms.end();
        }));
        const std::vector<unsigned long> syms = recorder.KeySyms();
        const auto mark = std::find(syms.begin() + static_cast<long>(seen), syms.end(), ';');
        const std::string got = x11test::TextOf({syms.begin() + static_cast<long>(seen), mark});
        seen = static_cast<size_t>(mark - syms.begin()) + 1;
        std::string shown = got;  // the Enter as "⏎", so the message shows where it went
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at))
            shown.replace(at, 1, "⏎");
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), got), allowed.end()) << shown;
    }
}
