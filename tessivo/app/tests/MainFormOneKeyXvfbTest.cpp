// One-key input of the whole program on an X server: the main window reads the simulated reader's card,
// and the name hot key, pressed by another program (xdotool), types the name into the focused line edit
// of a third program. Every X client opens before any closes (see X11TestSupport.h): the window's own
// hot-key and typing connections, then the typing target, then xdotool.
#include "TmainForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>

#include "../../core/tests/ReaderTestSupport.h"
#include "AppTestSupport.h"
#include "X11TestSupport.h"
#include "settings/IniHelpers.h"

using namespace app_test;

TEST(MainFormOneKeyXvfbTest, NameHotKeyTypesTheCardOnScreenIntoAnotherProgram) {
    ExeFolder exe{true};
    // The card stays on the reader; each read takes a few milliseconds.
    exe.Write("cardsim.ini", reader_test::OneCardScenario(1000000, "20300101", 5));
    WriteIniValue("HotKey", "NameKey", "Ctrl+Alt+N", exe.File("Quillet.ini"));
    FakeServices fakes;
    TessivoServices services = fakes.Services();
    services.oneKey = nullptr;  // the X11 desktop
    auto form = std::make_unique<TmainForm>(services);
    form->show();
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    ASSERT_TRUE(x11test::WaitUntil([&] { return form->l_Name->text() == QStringLiteral("张三"); }))
        << form->Lab_StatusMsg->text().toStdString();
    // Registered, and nothing reported as taken.
    for (const QString& box : fakes.boxes->shown)
        EXPECT_FALSE(box.contains(QStringLiteral("热键"))) << box.toStdString();

    x11test::TypeTarget target(TYPE_TARGET_PATH);
    ASSERT_TRUE(target.WaitReady()) << "the target window never became active";

    QProcess xdotool;
    xdotool.start("xdotool", {"key", "ctrl+alt+n"});
    ASSERT_TRUE(x11test::WaitUntil([&] { return xdotool.state() == QProcess::NotRunning; }));
    ASSERT_NE(xdotool.error(), QProcess::FailedToStart) << "xdotool is missing (scripts/deps installs it)";
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    EXPECT_TRUE(target.WaitEdit1(QStringLiteral("张三"))) << target.Edit1().toStdString();

    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
    form.reset();
}
