// One-key input on a real X server (run under xvfb-run): hot keys pressed by another program (xdotool)
// and through XTest type the card shown into a line edit of a third program, a field hot key and an item
// with a key press between two fields; a hot key another program holds is reported once. One test opens
// every X client, before any closes (see X11TestSupport.h); xdotool's own connection is the last to open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <memory>

#include "../../tests/OneKeyTestSupport.h"
#include "HotKeyText.h"
#include "KeyInjector.h"
#include "SystemHotKeys.h"
#include "X11TestSupport.h"
#include "VirtualKeys.h"
#include "X11OneKeyInput.h"

using namespace onekeytest;
using platform::x11::KeyInjector;

namespace {

[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new x11test::CoreAppEnvironment);

class X11OneKeyInputTest : public testsupport::TestFolder {
protected:
    X11OneKeyInputTest() : TestFolder("onekeyx11_") {}
};

// Presses key with the modifier keys held, as a user does.
void PressHotKey(KeyInjector& keys, std::initializer_list<int> modifiers, int vk) {
    for (int m : modifiers) ASSERT_TRUE(keys.SendKey(m, true));
    ASSERT_TRUE(keys.SendKey(vk, true));
    ASSERT_TRUE(keys.SendKey(vk, false));
    for (int m : modifiers) ASSERT_TRUE(keys.SendKey(m, false));
}

constexpr int kCtrl = 17, kAlt = 18;

}  // namespace

TEST(X11OneKeyInputTable, EveryNamedKeyHasAnXKey) {
    for (int vk = 0; vk < 256; ++vk) {
        if (VirtualKeyName(vk).empty()) continue;
        EXPECT_NE(platform::x11::VirtualKeyToKeySym(vk), 0u) << "code " << vk;
    }
}

TEST_F(X11OneKeyInputTest, HotKeysTypeTheShownCardIntoAnotherProgram) {
    const std::string quillet = Path("Quillet.ini"), items = Path("OneKeyInput.ini");
    WriteGbkIni(quillet, "[HotKey]\nNameKey=Ctrl+Alt+N\nPrintKey=Ctrl+Alt+P\n");
    WriteGbkIni(items, "[1]\nKey=Ctrl+Alt+1\nEnable=1\nItemText=身份证号|Tab键|姓名|\n");

    // another program holds the print key already
    platform::x11::SystemHotKeys otherProgram;
    ASSERT_TRUE(otherProgram.Register(1, platform::x11::kModControl | platform::x11::kModAlt, 80));

    X11OneKeyInput oneKey(quillet, items);
    ASSERT_TRUE(oneKey.IsAvailable()) << "no X display with XTest";
    OneKeyInput& engine = oneKey.Engine();
    const CardTextRecord card = MakeCard({.name = "张三丰", .id = "11010119800101123X"});
    int prints = 0;
    std::vector<std::string> reports;
    engine.isCardShown = [] { return true; };
    engine.shownCard = [&] { return card; };
    engine.printCard = [&] { ++prints; };
    engine.reportUnregistered = [&](const std::string& text) { reports.push_back(text); };
    engine.RegisterFieldHotKeys();
    engine.RegisterItemHotKeys();
    EXPECT_EQ(reports, std::vector<std::string>{OneKeyInput::UnregisteredText({"Ctrl+Alt+P"})});
    engine.RegisterFieldHotKeys();
    EXPECT_EQ(reports.size(), 1u);

    x11test::TypeTarget target(TYPE_TARGET_PATH);
    ASSERT_TRUE(target.WaitReady()) << "the target window never became active";
    KeyInjector keys;

    // the name hot key, pressed by another program, leaves the name in the focused edit
    QProcess xdotool;
    xdotool.start("xdotool", {"key", "ctrl+alt+n"});
    ASSERT_TRUE(x11test::WaitUntil([&] { return xdotool.state() == QProcess::NotRunning; }));
    ASSERT_NE(xdotool.error(), QProcess::FailedToStart) << "xdotool is missing (scripts/deps installs it)";
    ASSERT_EQ(xdotool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(xdotool.exitCode(), 0) << "xdotool failed: " << xdotool.readAllStandardError().toStdString();
    EXPECT_TRUE(target.WaitEdit1(QString::fromUtf8("张三丰"))) << target.Edit1().toStdString();

    // item 1: the ID number, Tab into the next edit, the name
    PressHotKey(keys, {kCtrl, kAlt}, '1');
    EXPECT_TRUE(target.WaitEdit2(QString::fromUtf8("张三丰"))) << target.Edit2().toStdString();
    EXPECT_EQ(target.Edit1(), QString::fromUtf8("张三丰11010119800101123X"));
    EXPECT_EQ(prints, 0);
}
