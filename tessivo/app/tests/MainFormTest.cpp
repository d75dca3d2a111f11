// The main window on the offscreen platform, without a reader (the card road is driven directly):
// start-up, printing through a stand-in Pennalo, export and import commands, the message bus, the config
// page guards, exit, and the find page's commands.
#include "TmainForm.h"

// Declares the codec entry points of the SQLCipher header, such as sqlite3_key, which the WAL test
// below needs to open the encrypted records file through the C interface. The define must come
// before the include to take effect.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QComboBox>
#include <QDate>
#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include "../../core/tests/ReaderTestSupport.h"
#include "../../core/tests/RecordsTestSupport.h"
#include "AppTestSupport.h"
#include "BusWindow.h"
#include "FileWrites.h"
#include "MessageBus.h"
#include "TForm3.h"
#include "TessivoMessages.h"
#include "TextCodec.h"
#include "XmlFileName.h"
#include "records/DateText.h"
#include "records/RecordsDatabase.h"
#include "reader/TTessivo.h"
#include "reader/ThReadCard.h"
#include "settings/InOutJob.h"
#include "settings/IniHelpers.h"

using namespace app_test;

// LeakSanitizer asks this at the end of the process: a child that ends the program by exit() with its
// windows and threads alive, as the window system does, turns the check off (nothing is freed there).
std::atomic<int> gLeakCheckOff{0};
// LeakSanitizer calls this at process end and skips its leak report when it returns nonzero. The
// value stays 0 in normal runs and is set only inside the death-test child that leaves through
// exit(1) with the window and its threads still alive.
extern "C" int __lsan_is_turned_off() {
    return gLeakCheckOff.load();
}

namespace {

// Upper bound for every wait on threads, timers, the bus or child processes, so a hang fails the
// test after 60000 ms instead of stalling the run.
constexpr int kHangGuardMs = 60000;

// Fixture without the reader library: ExeFolder{false} leaves the simulated reader out. Card reads
// are fed in by the helpers, and every box, dialog, launch and print goes to the fakes.
class MainFormTest : public ::testing::Test {
protected:
    // Resets the global abort flag so a test that set it cannot pass it on to the next test.
    void TearDown() override { ReaderAborted = false; }
    // Builds the window without showing it; tests that need on-screen behaviour, such as deferred
    // boxes or page changes, call show() themselves.
    std::unique_ptr<TmainForm> MakeForm() { return std::make_unique<TmainForm>(fakes.Services()); }
    std::string Quillet() const { return exe.File("Quillet.ini"); }
    void Set(const char* section, const char* key, const std::string& value) const {
        WriteIniValue(section, key, value, Quillet());
    }
    // Returns the last message box text, or an empty QString when none was shown, so checks never
    // read from an empty vector.
    QString LastBox() const { return fakes.boxes->shown.empty() ? QString() : fakes.boxes->shown.back(); }

    ExeFolder exe{false};
    FakeServices fakes;
};

// Without the reader library the status shows the SDK message and no reader thread starts, but the
// records still open. The marker file NotHavePath is gone after start-up, and the first start
// writes its defaults to [Sys].
TEST_F(MainFormTest, WithoutTheReaderLibraryTheWindowOpensAndSaysSo) {
    exe.Write("NotHavePath", "x");
    auto form = MakeForm();
    EXPECT_EQ(form->Lab_StatusMsg->text().toStdString(), TTessivo::kSdkMissingMessage);
    EXPECT_EQ(form->ReaderThread(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(exe.File("NotHavePath")));
    EXPECT_TRUE(form->Database().IsOpen());
    EXPECT_EQ(form->CurrentPage(), Page::ReadCard);
    // First start: the settings page's design state and the print position.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{{"SaveReadInfo", "1"},
                                                                                     {"RemainMsg", "0"},
                                                                                     {"CycRead", "1"},
                                                                                     {"e_CycTime", "60"},
                                                                                     {"Left", "50"},
                                                                                     {"Top", "50"}})
        EXPECT_EQ(ReadIniValue("Sys", key, Quillet()), value) << key;
}

// The config page's device-test text must not refer to a button (按钮) the window lacks, and
// ExitStatus stays 0 because nothing failed.
TEST_F(MainFormTest, TheSettingsPageAsksForNoButtonItDoesNotHave) {
    auto form = MakeForm();
    form->show();
    form->SB_configClick();
    ASSERT_EQ(form->CurrentPage(), Page::Config);
    EXPECT_FALSE(form->R_TestInto->toPlainText().contains(QStringLiteral("按钮")))
        << form->R_TestInto->toPlainText().toStdString();
    EXPECT_EQ(form->ExitStatus(), 0);
}

// Each case writes Left and Top and then starts a fresh window. A whole number is used as it is,
// including "-5"; "", "abc" and the partly numeric "12x" each fall back to 50.
TEST_F(MainFormTest, PrintPositionComesFromLeftAndTopWithFiftyWhenUnusable) {
    struct Case {
        const char* left;
        const char* top;
        int x, y;
    } cases[] = {{"30", "70", 30, 70}, {"", "abc", 50, 50}, {"-5", "12x", -5, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        Set("Sys", "Left", c.left);
        Set("Sys", "Top", c.top);
        auto form = MakeForm();
        form->show();
        EXPECT_EQ(form->PrintX(), c.x);
        EXPECT_EQ(form->PrintY(), c.y);
    }
}

// The print settings dialog shows the face and the caption place that printing uses, whatever the file
// holds: a fresh Quillet.ini prints both sides with the caption below the card, as the dialog shows.
TEST_F(MainFormTest, PrintingUsesTheFaceAndCaptionPlaceThePrintSettingsDialogShows) {
    // Face and Postion as the print settings dialog reads them. A missing or non-numeric Face
    // composes face 0. Only the exact "UP" puts the caption above (below 0); "up", "down", "DOWN"
    // and a missing key all print below.
    struct Case {
        const char* name;
        const char* face;     // [print] Face; null: missing
        const char* postion;  // [Sys] Postion; null: missing
        unsigned printedFace;
        int below;
    } cases[] = {
        {"fresh", nullptr, nullptr, 0, 1},  {"landscape above", "3", "UP", 3, 0},
        {"back", "2", "DOWN", 2, 1},        {"not a number", "x", "down", 0, 1},
        {"lower-case up", "1", "up", 1, 1},
    };
    auto form = MakeForm();
    form->show();
    exe.Write("photo.bmp", "PHOTO");
    ShowReadCard(*form, "张三", "110101198001010010");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // the two keys out of the file, the rest kept
        std::istringstream lines(exe.Read("Quillet.ini"));
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Face=", 0) != 0 && line.rfind("Postion=", 0) != 0) kept += line + "\n";
        exe.Write("Quillet.ini", kept);
        if (c.face) Set("print", "Face", c.face);
        if (c.postion) Set("Sys", "Postion", c.postion);
        // The dialog reads the same Quillet.ini, so its face index and position text can be
        // compared with what the print actually used.
        TForm3 dialog(*fakes.boxes);
        dialog.FormShow();
        fakes.faces->printed.clear();
        form->PrintBtnClick();
        ASSERT_EQ(fakes.faces->printed.size(), 1u);
        // composed.back() is the face index handed to the composer for this print; it must equal
        // the dialog's combo index.
        EXPECT_EQ(fakes.faces->composed.back(), c.printedFace);
        EXPECT_EQ(static_cast<int>(fakes.faces->composed.back()), dialog.CB_Face->currentIndex());
        EXPECT_EQ(fakes.faces->printed[0].below, c.below);
        EXPECT_EQ(fakes.faces->printed[0].below == 1,
                  dialog.CB_Postion->currentText() == QStringLiteral("图像下面"));
    }
}

// A table of what reaches the print call: Title and PrintTitleFlag decide the caption, Postion its
// place, Face the composed side and proportion the scale. A non-numeric scale "abc" falls back to
// 100. PrintTitleFlag "0" gives an empty caption, while an empty flag still prints one.
TEST_F(MainFormTest, PrintingHandsPennaloTheShownCardAndTheSettings) {
    struct Case {
        const char* name;
        const char* title;      // [Sys] Title (GBK)
        const char* titleFlag;  // [Sys] PrintTitleFlag
        const char* postion;    // [Sys] Postion
        const char* face;       // [print] Face
        const char* scale;      // [print] proportion
        bool captioned;
        int below;
        unsigned composedFace;
        int printedScale;
    } cases[] = {
        {"defaults", "", "", "", "", "", true, 1, 0, 100},
        {"titled below", "\xB2\xE2\xCA\xD4", "1", "DOWN", "1", "80", true, 1, 1, 80},
        {"blank band below", "T", "0", "DOWN", "3", "abc", false, 1, 3, 100},
        {"titled above", "T", "", "UP", "2", "150", true, 0, 2, 150},
        {"lower-case down prints below", "T", "", "down", "x", "150", true, 1, 0, 150},
    };
    // Left and Top are read when the window starts, so they are set before MakeForm and expected
    // unchanged as x=21 and y=34 in every call.
    Set("Sys", "Left", "21");
    Set("Sys", "Top", "34");
    auto form = MakeForm();
    form->show();
    // Nothing is printed while no card is shown.
    form->PrintBtnClick();
    EXPECT_TRUE(fakes.faces->composed.empty());

    exe.Write("photo.bmp", "PHOTO");
    ShowReadCard(*form, "张三", "110101198001010010");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set("Sys", "Title", c.title);
        Set("Sys", "PrintTitleFlag", c.titleFlag);
        Set("Sys", "Postion", c.postion);
        Set("print", "Face", c.face);
        Set("print", "proportion", c.scale);
        // A leftover preview file is planted before each print, so the check below shows that
        // printing removes it along with temp.bmp.
        exe.Write("TT.Bmp", "preview scratch");
        fakes.faces->printed.clear();
        form->PrintBtnClick();
        ASSERT_EQ(fakes.faces->printed.size(), 1u);
        const PrintCall& call = fakes.faces->printed[0];
        // An empty printer name is expected in every call.
        EXPECT_EQ(call.printer, "");
        EXPECT_EQ(call.bmpPath, exe.File("temp.bmp"));
        // The fake composer appends "+face" and the face number to the bytes of photo.bmp.
        // "PHOTO+face3" therefore shows both that the shown card's photo was used and which face
        // was asked for.
        EXPECT_EQ(call.bmpBytes, "PHOTO+face" + std::to_string(c.composedFace));
        EXPECT_EQ(fakes.faces->composed.back(), c.composedFace);
        EXPECT_EQ(call.x, 21);
        EXPECT_EQ(call.y, 34);
        EXPECT_EQ(call.scale, c.printedScale);
        EXPECT_EQ(call.below, c.below);
        if (c.captioned) {
            const std::string title = c.title;
            // A caption is the title followed by a 19-character date and time. With title "T" it
            // is 20 bytes long; with the empty title of the defaults case it is just the 19. The
            // title bytes are compared as the file holds them.
            ASSERT_EQ(call.caption.size(), title.size() + 19);
            EXPECT_EQ(call.caption.substr(0, title.size()), title);
            EXPECT_TRUE(IsDateTimeText(call.caption.substr(title.size())));
        } else {
            EXPECT_EQ(call.caption, "");
        }
        // A printed card leaves no scratch files.
        EXPECT_FALSE(std::filesystem::exists(exe.File("temp.bmp")));
        EXPECT_FALSE(std::filesystem::exists(exe.File("TT.Bmp")));
    }
    EXPECT_TRUE(fakes.boxes->shown.empty());

    // With printing failing, the umask is set to 022, so a file created with default rights would
    // be 0644. The expected 0600 on the leftover temp.bmp shows that the window sets the mode
    // itself.
    fakes.faces->printOk = false;
    const mode_t old = ::umask(022);
    form->PrintBtnClick();
    ::umask(old);
    EXPECT_EQ(LastBox().toStdString(), "未发现打印机，请确保本机的打印机配置正确。");
    // The scratch face left behind holds the card: its owner's alone.
    EXPECT_EQ(std::filesystem::status(exe.File("temp.bmp")).permissions(), std::filesystem::perms(0600));

    // A face that cannot be composed stops silently.
    fakes.faces->composeOk = false;
    fakes.boxes->shown.clear();
    const size_t printed = fakes.faces->printed.size();
    form->PrintBtnClick();
    EXPECT_EQ(fakes.faces->printed.size(), printed);
    EXPECT_TRUE(fakes.boxes->shown.empty());
}

// WithXmlExtension checks only whether the name ends in "xml", ignoring case and with or without a
// dot. So "/d/fooxml" stays as it is, "/d/a.xm" becomes "/d/a.xm.xml", and an empty name becomes
// ".xml".
TEST(XmlFileNameTest, ExtensionIsAddedUnlessTheNameEndsInXml) {
    const std::pair<const char*, const char*> cases[] = {
        {"/d/a", "/d/a.xml"},           {"/d/B.XML", "/d/B.XML"}, {"/d/fooxml", "/d/fooxml"},
        {"/d/a.xm", "/d/a.xm.xml"},     {"x", "x.xml"},           {"", ".xml"},
        {"/d/记录.XmL", "/d/记录.XmL"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(WithXmlExtension(in), out) << in;
}

// An empty query shows kNothingToExport before any file dialog. With three rows, the save dialog
// proposes today's date plus 读卡记录. The job file gets the query, xml name, records file and
// password with mode 0600. The export program is launched with the executable's folder as its
// second recorded value.
TEST_F(MainFormTest, ExportWritesThePrivateJobFileAndStartsDranmoor) {
    exe.Install("dranmoor");
    auto form = MakeForm();
    form->sb_AllRecClick();
    form->ppmoutdataClick();
    EXPECT_EQ(LastBox().toStdString(), TmainForm::kNothingToExport);
    // lastFilter stays empty, which shows that no file dialog was opened.
    EXPECT_TRUE(fakes.dialogs->lastFilter.isEmpty());

    records_test::AddRows(form->Database().Connection(), 3);
    form->sb_AllRecClick();
    fakes.dialogs->saveName = QString::fromStdString(exe.File("备份"));
    form->ppmoutdataClick();
    EXPECT_EQ(fakes.dialogs->lastProposed,
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("读卡记录"));
    const InOutJob job = ReadExportJob(InOutFilePath());
    EXPECT_EQ(job.strSql, form->Records().Query());
    // The chosen name 备份 gets ".xml" appended by WithXmlExtension.
    EXPECT_EQ(job.xmlName, exe.File("备份.xml"));
    EXPECT_EQ(job.dbName, exe.File("idcardinfocard.mdb"));
    EXPECT_EQ(job.dbPass, "583926");
    struct stat st {};
    ASSERT_EQ(::stat(InOutFilePath().c_str(), &st), 0);
    // The job file carries the records password, so only its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(fakes.launcher->started.size(), 1u);
    EXPECT_EQ(fakes.launcher->started[0].first, exe.File("dranmoor"));
    EXPECT_EQ(fakes.launcher->started[0].second, exe.Path());

    // Cancelled: nothing.
    std::filesystem::remove(InOutFilePath());
    fakes.dialogs->saveName.clear();
    form->ppmoutdataClick();
    EXPECT_FALSE(std::filesystem::exists(InOutFilePath()));
    EXPECT_EQ(fakes.launcher->started.size(), 1u);
}

// Two bus windows are registered under the export and import windows' names. Each click then finds
// one running and asks it to come to the front, writing no job and launching nothing. QTRY waits
// because the request reaches the windows through the bus, not within the click.
TEST_F(MainFormTest, ARunningExportOrImportWindowIsBroughtToTheFrontInstead) {
    exe.Install("dranmoor");
    exe.Install("felwick");
    auto form = MakeForm();
    records_test::AddRows(form->Database().Connection(), 2);
    form->sb_AllRecClick();
    int raised = 0;
    platform::winmsg::BusWindow exportWindow, importWindow;
    exportWindow.SetBringToFront([&] { ++raised; });
    importWindow.SetBringToFront([&] { ++raised; });
    ASSERT_TRUE(exportWindow.Register(TmainForm::kExportWindow));
    ASSERT_TRUE(importWindow.Register(TmainForm::kImportWindow));

    // Both file dialogs are answered, so only the running-window check can stop the commands.
    fakes.dialogs->saveName = QString::fromStdString(exe.File("out.xml"));
    fakes.dialogs->openName = QString::fromStdString(exe.File("in.xml"));
    form->ppmoutdataClick();
    form->ppmindataClick();
    QTRY_COMPARE_WITH_TIMEOUT(raised, 2, kHangGuardMs);
    EXPECT_FALSE(std::filesystem::exists(InOutFilePath()));
    EXPECT_TRUE(fakes.launcher->started.empty());
}

// The first click has no open name, so the cancelled dialog writes no job file. The second writes
// the [sys] keys: XmlName converted to GBK, the records file, password and table, and the window
// name to report back to. It then launches the import program.
TEST_F(MainFormTest, ImportWritesItsKeysAndStartsFelwick) {
    exe.Install("felwick");
    auto form = MakeForm();
    form->ppmindataClick();  // cancelled
    EXPECT_FALSE(std::filesystem::exists(InOutFilePath()));
    fakes.dialogs->openName = QString::fromStdString(exe.File("历史.xml"));
    form->ppmindataClick();
    const std::string file = InOutFilePath();
    EXPECT_EQ(ReadIniValue("sys", "XmlName", file), platform::Utf8ToGbk(exe.File("历史.xml")));
    EXPECT_EQ(ReadIniValue("sys", "DbName", file), exe.File("idcardinfocard.mdb"));
    EXPECT_EQ(ReadIniValue("sys", "DbPass", file), "583926");
    EXPECT_EQ(ReadIniValue("sys", "TableName", file), "ReadHistory");
    // MainWnd is the same name the bus test below finds with FindWindow, the window that receives
    // the reload message.
    EXPECT_EQ(ReadIniValue("sys", "MainWnd", file), "rozuvavadoza");
    ASSERT_EQ(fakes.launcher->started.size(), 1u);
    EXPECT_EQ(fakes.launcher->started[0].first, exe.File("felwick"));
}

// Neither program is installed, so each command names the missing file and the executable's folder
// before asking for any file. It writes no job and launches nothing, and the two boxes show that
// each click says so once.
TEST_F(MainFormTest, AMissingExportOrImportProgramIsReportedAndNoJobIsWritten) {
    auto form = MakeForm();
    records_test::AddRows(form->Database().Connection(), 2);
    form->sb_AllRecClick();
    fakes.dialogs->saveName = QString::fromStdString(exe.File("out.xml"));
    fakes.dialogs->openName = QString::fromStdString(exe.File("in.xml"));
    const QString folder = QString::fromStdString(exe.Path());

    form->ppmindataClick();
    EXPECT_EQ(LastBox(), " 未安装导入程序：执行文件所在的文件夹 " + folder + " 中没有 felwick。");
    form->ppmoutdataClick();
    EXPECT_EQ(LastBox(), " 未安装导出程序：执行文件所在的文件夹 " + folder + " 中没有 dranmoor。");
    EXPECT_EQ(fakes.boxes->shown.size(), 2u);
    EXPECT_TRUE(fakes.dialogs->lastFilter.isEmpty());  // no file is asked for
    EXPECT_FALSE(std::filesystem::exists(InOutFilePath()));
    EXPECT_TRUE(fakes.launcher->started.empty());

    // There, but not a program that can run.
    exe.Write("felwick", "not a program");
    form->ppmindataClick();
    EXPECT_EQ(LastBox(), " 无法启动导入程序 " + QString::fromStdString(exe.File("felwick")) + "。");
    EXPECT_TRUE(fakes.launcher->started.empty());
}

// The export program fails to start in two ways: the file is not executable, or the launcher
// fails. In both, the job stays on disk, yet TakeExportJob reports NoFreshJob during the error box
// and afterwards. A later start by hand therefore runs nothing.
TEST_F(MainFormTest, AnExportProgramThatDoesNotStartLeavesNoFreshJob) {
    // Dranmoor started later by hand would otherwise run the job it finds.
    auto form = MakeForm();
    records_test::AddRows(form->Database().Connection(), 2);
    form->sb_AllRecClick();
    fakes.dialogs->saveName = QString::fromStdString(exe.File("out.xml"));
    const QString notStarted = " 无法启动导出程序 " + QString::fromStdString(exe.File("dranmoor")) + "。";
    struct Case {
        const char* name;
        bool executable;     // the file beside the executable can be run
        bool launcherFails;  // starting it fails all the same
    } cases[] = {{"not a program", false, false}, {"the start fails", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(exe.File("dranmoor"));
        if (c.executable)
            exe.Install("dranmoor");
        else
            exe.Write("dranmoor", "not a program");
        // fails makes the launcher report failure even for an installed program.
        fakes.launcher->fails = c.launcherFails;
        fakes.boxes->shown.clear();
        // Dranmoor started by hand while the box is open finds no fresh job either.
        std::optional<ExportJobTake> takeWhileSaid;
        // Runs while the box is shown, that is after the failed start and before the click
        // returns.
        fakes.boxes->onShow = [&] {
            InOutJob job;
            takeWhileSaid = TakeExportJob(InOutFilePath(), job);
        };
        form->ppmoutdataClick();
        fakes.boxes->onShow = nullptr;
        EXPECT_EQ(fakes.boxes->shown, std::vector<QString>{notStarted});
        EXPECT_EQ(takeWhileSaid, ExportJobTake::NoFreshJob);
        EXPECT_TRUE(fakes.launcher->started.empty());
        InOutJob job;
        EXPECT_EQ(TakeExportJob(InOutFilePath(), job), ExportJobTake::NoFreshJob);
        EXPECT_EQ(job.xmlName, exe.File("out.xml"));  // the job itself stays for reference
    }
    // Once it starts, the job is fresh for it.
    fakes.launcher->fails = false;
    // With the launcher working, the same click leaves a job that TakeExportJob reports as Taken.
    form->ppmoutdataClick();
    ASSERT_EQ(fakes.launcher->started.size(), 1u);
    InOutJob job;
    EXPECT_EQ(TakeExportJob(InOutFilePath(), job), ExportJobTake::Taken);
}

// Rows added behind the window's back appear only after WM_RELOAD_RECORDS is posted to the window
// named rozuvavadoza. The reader-result message posted first must not count as a reader result, so
// ReaderResults stays 0.
TEST_F(MainFormTest, TheImportProgramReloadsTheRecordsOverTheBus) {
    auto form = MakeForm();
    form->show();
    form->SB_findClick();
    EXPECT_EQ(form->dbg_ShowInfo->rowCount(), 0);
    records_test::AddRows(form->Database().Connection(), 4);
    const auto window = platform::winmsg::FindWindow("rozuvavadoza");
    ASSERT_TRUE(window.has_value());
    // Reader messages are the reader thread's alone: from outside they are ignored.
    ASSERT_TRUE(platform::winmsg::PostMessage(*window, WM_READER_RESULT, 0, kCardRead));
    ASSERT_TRUE(platform::winmsg::PostMessage(*window, WM_RELOAD_RECORDS, 0, 0));
    // QTRY because posted messages are delivered by the event loop, not by PostMessage itself.
    QTRY_COMPARE_WITH_TIMEOUT(form->dbg_ShowInfo->rowCount(), 4, kHangGuardMs);
    EXPECT_EQ(form->ReaderResults(), 0);
    // Four rows fit on one page, so the pager shows page 1 of 1.
    EXPECT_EQ(form->lblCount->text(), QStringLiteral("页次：1/1"));
}

// Covers the config page's default choices, no box on an unchanged sure click, and a question
// before leaving with changes. It also covers saving on OK, two boxes from the sure button, and an
// empty keep time blocking every page command.
TEST_F(MainFormTest, LeavingTheConfigPageAsksBeforeSavingChanges) {
    auto form = MakeForm();
    form->show();
    form->SB_configClick();
    ASSERT_EQ(form->CurrentPage(), Page::Config);
    EXPECT_TRUE(form->RB_Cyc->isChecked());
    EXPECT_TRUE(form->RB_Save->isChecked());
    EXPECT_TRUE(form->RB_NKeep->isChecked());
    EXPECT_EQ(form->E_delaytime->text(), QStringLiteral("60"));

    // Nothing changed: the sure button does nothing.
    form->SB_SureClick();
    EXPECT_TRUE(fakes.boxes->shown.empty());

    // Cancel keeps the old settings and changes page.
    form->E_delaytime->setText(QStringLiteral(" 30"));
    fakes.boxes->answers = {2};
    form->SB_readcardClick();
    EXPECT_EQ(LastBox().toStdString(), TmainForm::kAskSaveConfig);
    EXPECT_EQ(ReadIniValue("Sys", "e_CycTime", Quillet()), "60");
    EXPECT_EQ(form->CurrentPage(), Page::ReadCard);

    // OK saves (trimmed) and says so.
    form->SB_configClick();
    form->E_delaytime->setText(QStringLiteral("30"));
    form->RB_NCyc->setChecked(true);
    // Answer 1 saves both changes and shows kConfigSaved before the page changes to Find.
    fakes.boxes->answers = {1};
    form->SB_findClick();
    EXPECT_EQ(ReadIniValue("Sys", "e_CycTime", Quillet()), "30");
    EXPECT_EQ(ReadIniValue("Sys", "CycRead", Quillet()), "0");
    EXPECT_EQ(LastBox().toStdString(), TmainForm::kConfigSaved);
    EXPECT_EQ(form->CurrentPage(), Page::Find);

    // The sure button saves a change and confirms twice.
    form->SB_configClick();
    form->RB_Cyc->setChecked(true);
    fakes.boxes->shown.clear();
    form->SB_SureClick();
    EXPECT_EQ(fakes.boxes->shown, (std::vector<QString>{QString::fromUtf8(TmainForm::kConfigSaved),
                                                        QString::fromUtf8(TmainForm::kConfigOk)}));
    EXPECT_EQ(ReadIniValue("Sys", "CycRead", Quillet()), "1");

    // An empty keep time stops every page command.
    form->E_delaytime->clear();
    // With the keep time cleared, the find command stops on kKeepTimeEmpty and stays on the config
    // page.
    form->SB_findClick();
    EXPECT_EQ(LastBox().toStdString(), TmainForm::kKeepTimeEmpty);
    EXPECT_EQ(form->CurrentPage(), Page::Config);
    // The key filter returns true for digits and for code 8 (backspace), and false for letters.
    EXPECT_TRUE(form->E_delaytimeKeyPress('7'));
    EXPECT_FALSE(form->E_delaytimeKeyPress('a'));
    EXPECT_TRUE(form->E_delaytimeKeyPress(8));
}

// For both ways a folder can refuse writes, a failed save must say why and where and leave
// Quillet.ini exactly as before. It must also keep the radio choice on screen and leave the
// running settings as the file says.
TEST_F(MainFormTest, ASettingsSaveThatWroteNothingSaysWhyAndKeepsTheChoices) {
    using records_test::UnwritableFolder;
    for (const auto cause : {UnwritableFolder::Cause::SizeLimit, UnwritableFolder::Cause::NoPermission}) {
        SCOPED_TRACE(UnwritableFolder::Words(cause));
        std::filesystem::remove(Quillet());
        auto form = MakeForm();
        form->show();
        QCoreApplication::processEvents();
        form->SB_configClick();
        // The snapshot is taken after the first start has written its defaults, so the comparison
        // shows only the effect of the failed save.
        const std::string before = exe.Read("Quillet.ini");
        // 设置 -> 手工读卡 -> 确定
        form->RB_NCyc->setChecked(true);
        form->RB_NCycClick();
        const QString notSaved =
            QString::fromUtf8(TmainForm::kConfigNotSaved)
                .arg(QString::fromUtf8(UnwritableFolder::Words(cause)), QString::fromStdString(Quillet()));
        fakes.boxes->shown.clear();
        {
            // The folder is unwritable only inside this scope; leaving the scope ends the
            // restriction.
            UnwritableFolder unwritable(cause, exe.Path());
            form->SB_SureClick();
        }
        EXPECT_EQ(fakes.boxes->shown, std::vector<QString>{notSaved});
        EXPECT_EQ(form->CurrentPage(), Page::Config);
        EXPECT_TRUE(form->RB_NCyc->isChecked());
        EXPECT_TRUE(exe.Read("Quillet.ini") == before);
        EXPECT_TRUE(form->Settings().CycRead());  // reading goes on as the file says

        // Leaving the page offers to save; a save that fails keeps the page and the choices.
        fakes.boxes->shown.clear();
        fakes.boxes->answers = {1};
        {
            UnwritableFolder unwritable(cause, exe.Path());
            form->SB_findClick();
        }
        // Leaving the page asks first, and answer 1 tries to save. The save fails and the reason
        // is shown, so the page change is abandoned.
        EXPECT_EQ(fakes.boxes->shown, (std::vector<QString>{TmainForm::kAskSaveConfig, notSaved}));
        EXPECT_EQ(form->CurrentPage(), Page::Config);
        EXPECT_TRUE(form->RB_NCyc->isChecked());

        // Once the file can be written the same choice is saved.
        fakes.boxes->shown.clear();
        // Outside the scope the folder is writable again, and the same unsaved choice is written
        // with the usual two boxes.
        form->SB_SureClick();
        EXPECT_EQ(fakes.boxes->shown, (std::vector<QString>{TmainForm::kConfigSaved, TmainForm::kConfigOk}));
        EXPECT_EQ(ReadIniValue("Sys", "CycRead", Quillet()), "0");
        EXPECT_FALSE(form->Settings().CycRead());
    }
}

// All settings and records files are removed so the start is a first start. With the folder
// unwritable, the box names the cause and path, no partial Quillet.ini is left, and exiting
// returns kExitSettingsNotSaved. A last start with the folder writable writes the defaults (Left
// 50) and exits with 0.
TEST_F(MainFormTest, AFirstStartThatCannotSaveItsSettingsSaysSoAndEndsWithAFailureStatus) {
    using records_test::UnwritableFolder;
    for (const auto cause : {UnwritableFolder::Cause::SizeLimit, UnwritableFolder::Cause::NoPermission}) {
        SCOPED_TRACE(UnwritableFolder::Words(cause));
        for (const char* name : {"Quillet.ini", "OneKeyInput.ini", "InOut.ini", RecordsDatabase::kFileName})
            std::filesystem::remove(exe.File(name));
        fakes.boxes->shown.clear();
        std::unique_ptr<TmainForm> form;
        {
            UnwritableFolder unwritable(cause, exe.Path());
            form = MakeForm();
            form->show();
            QCoreApplication::processEvents();
        }
        // ASSERT because front() below needs at least one box.
        ASSERT_FALSE(fakes.boxes->shown.empty());
        EXPECT_EQ(fakes.boxes->shown.front().toStdString(),
                  "设置文件无法保存(" + std::string(UnwritableFolder::Words(cause)) + "):\n" + Quillet() +
                      "\n读卡程序以默认设置运行。");
        // no settings file with a part of them, none cut short
        EXPECT_EQ(exe.Read("Quillet.ini"), "");
        fakes.boxes->answers = {1};
        form->IMG_ExitClick();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->ExitStatus(), TmainForm::kExitSettingsNotSaved);
        EXPECT_NE(form->ExitStatus(), 0);
    }
    // the next start, with room for them, writes the first-start settings and ends normally
    fakes.boxes->shown.clear();
    auto form = MakeForm();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fakes.boxes->shown.empty());
    EXPECT_EQ(ReadIniValue("Sys", "Left", Quillet()), "50");
    EXPECT_EQ(form->ExitStatus(), 0);
}

// Inside the FileSizeLimit scope, writing either job fails because the file is larger than
// allowed. Both the export and import boxes name the cause and InOutFilePath, and nothing is
// launched.
TEST_F(MainFormTest, AJobThatCannotBeWrittenNamesTheJobFileAndWhy) {
    exe.Install("dranmoor");
    exe.Install("felwick");
    auto form = MakeForm();
    records_test::AddRows(form->Database().Connection(), 2);
    form->sb_AllRecClick();
    fakes.dialogs->saveName = QString::fromStdString(exe.File("out.xml"));
    fakes.dialogs->openName = QString::fromStdString(exe.File("in.xml"));
    const std::string why = "(文件大于允许的大小):\n" + InOutFilePath();
    {
        testsupport::FileSizeLimit full(8);
        form->ppmoutdataClick();
        EXPECT_EQ(LastBox().toStdString(), " 导出任务未能写入导出任务文件" + why);
        form->ppmindataClick();
        EXPECT_EQ(LastBox().toStdString(), " 导入任务未能写入导出任务文件" + why);
    }
    EXPECT_TRUE(fakes.launcher->started.empty());
}

// Away from the readcard page only the first read after the read button is stored, so the second
// read adds nothing. With the keep time empty, the read button shows kKeepTimeEmpty and keeps the
// page, yet the next read is stored, so the count restarted.
TEST_F(MainFormTest, TheReadButtonCountsReadsAnewEvenWhenItsGuardsStopIt) {
    auto form = MakeForm();
    form->show();
    const auto read = [&](const std::string& id) { ReadAndCompleteCard(*form, "张三", id); };
    const std::string db = exe.File("idcardinfocard.mdb");
    // Away from the readcard page only the first read after the read button is stored.
    form->SB_configClick();
    read("110101198001010010");
    read("110101198001010029");
    EXPECT_EQ(StoredRows(db), 1);

    // The read button stopped by its guards (no keep time) still starts the count again.
    form->E_delaytime->clear();
    form->SB_readcardClick();
    EXPECT_EQ(LastBox().toStdString(), TmainForm::kKeepTimeEmpty);
    ASSERT_EQ(form->CurrentPage(), Page::Config);
    read("110101198001010037");
    EXPECT_EQ(StoredRows(db), 2);
}

// Each case starts from a fresh records file with two rows and then spoils it one way. The start
// must show exactly one box: RecordsFaultText for the state and the named path. A read still shows
// the card with kStoreFailed and no second box. Neither the records file nor the file behind a
// planted link may change.
TEST_F(MainFormTest, RecordsFileFaultsAreNamedOnceAndTheCardIsStillShown) {
    using State = RecordsDatabase::State;
    const std::string db = exe.File(RecordsDatabase::kFileName);
    const std::string victim = exe.File("victim");
    struct Case {
        const char* name;
        State state;
        int rowsListed;
        const char* linkedSideFile;  // a link planted at this side file of the records
    } cases[] = {
        {"wrong password", State::NotReadable, 0, nullptr},
        {"not a records file", State::NotReadable, 0, nullptr},
        {"read-only folder", State::ReadOnly, 2, nullptr},
        {"a link at the index", State::Refused, 0, "-shm"},
        {"a link at the journal", State::Refused, 0, "-journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(db);
        for (const char* side : {"-wal", "-shm", "-journal"}) std::filesystem::remove(db + side);
        exe.Write("victim", "victim!!!");
        {
            RecordsDatabase records;
            ASSERT_TRUE(records.Open(db, RecordsDatabase::kDefaultPassword));
            records_test::AddRows(records.Connection(), 2);
        }
        // A DbPass of 123456 differs from the password the file was made with; an empty value
        // leaves the default.
        Set("Sys", "DbPass", c.name == std::string("wrong password") ? "123456" : "");
        // Overwriting the file with plain text makes it unreadable as a database.
        if (c.name == std::string("not a records file")) exe.Write(RecordsDatabase::kFileName, "notes");
        // A symbolic link at -shm or -journal points at victim, and the box must name the link
        // path rather than the records file.
        if (c.linkedSideFile) std::filesystem::create_symlink(victim, db + c.linkedSideFile);
        const std::string named = c.linkedSideFile ? db + c.linkedSideFile : db;
        const std::string before = exe.Read(RecordsDatabase::kFileName);
        fakes.boxes->shown.clear();
        {
            std::optional<records_test::ReadOnlyFolder> readOnly;
            // Only the read-only case makes the folder read-only, for the lifetime of the form in
            // this scope. Its two rows can still be listed, hence rowsListed 2.
            if (c.state == State::ReadOnly) readOnly.emplace(exe.Path());
            auto form = MakeForm();
            form->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(
                fakes.boxes->shown,
                std::vector<QString>{QString::fromStdString(TmainForm::RecordsFaultText(c.state, named))});
            EXPECT_NE(TmainForm::RecordsFaultText(c.state, named).find(named), std::string::npos);

            ReadAndCompleteCard(*form, "张三", "110101198001010010");
            EXPECT_EQ(form->l_Name->text(), QStringLiteral("张三"));
            EXPECT_EQ(form->Lab_StatusMsg->text().toStdString(), CardRoad::kStoreFailed);
            EXPECT_EQ(fakes.boxes->shown.size(), 1u);  // said once
            form->SB_findClick();
            EXPECT_EQ(form->dbg_ShowInfo->rowCount(), c.rowsListed);
        }
        EXPECT_TRUE(exe.Read(RecordsDatabase::kFileName) == before);
        EXPECT_EQ(exe.Read("victim"), "victim!!!");  // nothing written through a link
    }
}

// The ID numbers in the records file, in the order stored.
std::vector<std::string> StoredIds(const std::string& dbPath) {
    // Opens the file read-only with the default password and returns an empty list when it cannot
    // be opened; ORDER BY ID gives insertion order.
    SqlDatabase db;
    std::vector<std::string> ids;
    if (!db.Open(dbPath, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadOnly)) return ids;
    if (const auto rows = db.Query("SELECT 身份证号码 FROM ReadHistory ORDER BY ID"))
        for (const auto& row : rows->rows) ids.push_back(row[0].AsText());
    return ids;
}

// While another connection holds an exclusive transaction, both reads wait in the road's pending
// list and one box names the lock. The window's clock keeps retrying at each tick without storing.
// After COMMIT both rows go in, in read order, and exiting stores nothing twice.
TEST_F(MainFormTest, CardsReadWhileAnotherProgramLocksTheRecordsAreStoredInOrderOnceTheLockEnds) {
    const std::string db = exe.File(RecordsDatabase::kFileName);
    const std::vector<std::string> ids = {"110101198001010010", "310101199203150021"};
    auto form = MakeForm();
    form->show();
    QCoreApplication::processEvents();
    fakes.boxes->shown.clear();
    SqlDatabase other;
    ASSERT_TRUE(other.Open(db, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadWrite));
    // BEGIN EXCLUSIVE keeps every other connection from writing until COMMIT.
    ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
    ReadAndCompleteCard(*form, "张三", ids[0]);
    ReadAndCompleteCard(*form, "李四", ids[1]);
    EXPECT_EQ(form->Road().PendingReads(), 2u);
    // the box opens once the reader's message has been handled
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fakes.boxes->shown.empty(); }, kHangGuardMs));
    EXPECT_EQ(fakes.boxes->shown,
              std::vector<QString>{QString::fromStdString(CardRoad::StoreLockedFault(db))});
    // The window goes on meanwhile: its clock ticks, and tries the reads again at each tick.
    int ticks = 0;
    QObject::connect(form->Timernow, &QTimer::timeout, form.get(), [&] { ++ticks; });
    // Two ticks show that at least one retry happened while the lock held, with PendingReads still
    // 2 and no rows stored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, kHangGuardMs));
    EXPECT_EQ(form->Road().PendingReads(), 2u);
    EXPECT_TRUE(StoredIds(db).empty());

    ASSERT_TRUE(other.Execute("COMMIT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Road().PendingReads() == 0; }, kHangGuardMs));
    EXPECT_EQ(StoredIds(db), ids);
    EXPECT_EQ(fakes.boxes->shown.size(), 1u);
    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
    EXPECT_EQ(StoredIds(db), ids);  // nothing twice
}

// The box hook runs once, because std::exchange returns false only the first time. It releases the
// lock, waits for the first read to be stored on a tick, locks again and reads a second card. The
// lock fault must stay the only box, since the first one was never answered.
TEST_F(MainFormTest, ALockThatComesBackWhileItsBoxIsStillOpenGetsNoSecondBox) {
    const std::string db = exe.File(RecordsDatabase::kFileName);
    const std::vector<std::string> ids = {"110101198001010010", "310101199203150021"};
    auto form = MakeForm();
    form->show();
    QCoreApplication::processEvents();
    fakes.boxes->shown.clear();
    SqlDatabase other;
    ASSERT_TRUE(other.Open(db, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadWrite));
    ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
    bool relocked = false;
    fakes.boxes->onShow = [&] {
        if (std::exchange(relocked, true)) return;
        // Nobody answers: the lock passes and the read is stored at a clock tick, then the lock comes back
        // and keeps the next read out.
        EXPECT_TRUE(other.Execute("COMMIT"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->Road().PendingReads() == 0; }, kHangGuardMs));
        EXPECT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
        ReadAndCompleteCard(*form, "李四", ids[1]);
        EXPECT_EQ(form->Road().PendingReads(), 1u);
        // Lets the window handle the second read's message while the first box is still open, so a
        // second box, if one were asked for, would appear in shown.
        QCoreApplication::processEvents();
    };
    ReadAndCompleteCard(*form, "张三", ids[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relocked; }, kHangGuardMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(fakes.boxes->shown,
              std::vector<QString>{QString::fromStdString(CardRoad::StoreLockedFault(db))});
    ASSERT_TRUE(other.Execute("COMMIT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Road().PendingReads() == 0; }, kHangGuardMs));
    EXPECT_EQ(StoredIds(db), ids);
    fakes.boxes->onShow = nullptr;
    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
}

// One read is pending when the user exits. If the lock ended before the exit, the exit's last
// attempt stores it with no box and status 0. If the lock outlasts the exit, PendingLostFault
// names the one read and the records path, and ExitStatus is kExitReadsNotSaved.
TEST_F(MainFormTest, ReadsStillLockedOutAtTheEndAreTriedOnceMoreAndWhatStaysIsNamed) {
    const std::string db = exe.File(RecordsDatabase::kFileName);
    const std::string id = "110101198001010010";
    for (const bool lockEndsBeforeExit : {true, false}) {
        SCOPED_TRACE(lockEndsBeforeExit ? "lock ends before the exit" : "lock outlasts the exit");
        std::filesystem::remove(db);
        for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(db + side);
        fakes.boxes->shown.clear();
        auto form = MakeForm();
        form->show();
        QCoreApplication::processEvents();
        SqlDatabase other;
        ASSERT_TRUE(other.Open(db, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadWrite));
        ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
        ReadAndCompleteCard(*form, "张三", id);
        ASSERT_EQ(form->Road().PendingReads(), 1u);
        if (lockEndsBeforeExit) {
            // COMMIT with no clock tick since, so only the exit's own attempt can store the read.
            ASSERT_TRUE(other.Execute("COMMIT"));  // no clock tick since
        }
        fakes.boxes->answers = {1};
        form->IMG_ExitClick();
        EXPECT_FALSE(form->isVisible());
        const QString lost = QString::fromStdString(CardRoad::PendingLostFault(1, db));
        EXPECT_EQ(fakes.boxes->shown.back() == lost, !lockEndsBeforeExit);
        // reads lost are a failure of the run
        EXPECT_EQ(form->ExitStatus(), lockEndsBeforeExit ? 0 : TmainForm::kExitReadsNotSaved);
        if (!lockEndsBeforeExit) {
            // ROLLBACK releases the lock so StoredIds can open the file and find it empty.
            ASSERT_TRUE(other.Execute("ROLLBACK"));
        }
        form.reset();
        EXPECT_EQ(StoredIds(db),
                  lockEndsBeforeExit ? std::vector<std::string>{id} : std::vector<std::string>{});
    }
}

// The end of the X session: the window system ends the program with exit(1) on the window's thread. The
// reads a lock kept out are tried once more on the way out; what stays is said on standard error (no box
// can show any more).
TEST_F(MainFormTest, ReadsLockedOutWhenTheWindowSystemEndsTheProgramAreTriedOnceMore) {
    // The death-test child makes the window, locks the records, reads a card and calls exit(1).
    // Standard error must be empty (^$) when the lock ended and the read was stored on the way
    // out, and must carry the lost-read line otherwise. _Exit codes 3, 4 and 5 separate a failed
    // setup from the expected exit code 1.
    const std::string db = exe.File(RecordsDatabase::kFileName);
    const std::string id = "110101198001010010";
    for (const bool lockEndsBeforeExit : {true, false}) {
        SCOPED_TRACE(lockEndsBeforeExit ? "lock ends before the exit" : "lock outlasts the exit");
        std::filesystem::remove(db);
        for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(db + side);
        EXPECT_EXIT(
            {
                auto form = MakeForm();
                form->show();
                QCoreApplication::processEvents();
                SqlDatabase other;
                if (!other.Open(db, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadWrite) ||
                    !other.Execute("BEGIN EXCLUSIVE"))
                    std::_Exit(3);
                ReadAndCompleteCard(*form, "张三", id);
                if (form->Road().PendingReads() != 1) std::_Exit(4);
                if (lockEndsBeforeExit && !other.Execute("COMMIT")) std::_Exit(5);
                fakes.boxes->shown.clear();
                gLeakCheckOff = 1;
                std::exit(1);
            },
            ::testing::ExitedWithCode(1), lockEndsBeforeExit ? "^$" : "1张新读的卡未能保存");
        // Checked in the parent after the child has ended, which releases the child's lock.
        EXPECT_EQ(StoredIds(db),
                  lockEndsBeforeExit ? std::vector<std::string>{id} : std::vector<std::string>{});
    }
}

// The backup takes the main file alone, without -wal and -shm, so it holds only rows the window
// has checkpointed into it. All three reads must already be there.
TEST_F(MainFormTest, ACopyOfTheRecordsFileTakenWhileTessivoRunsHoldsEveryRowTheWindowShows) {
    const std::string db = exe.File(RecordsDatabase::kFileName);
    const std::string copy = exe.File("backup.mdb");
    // Removes any earlier copy and its side files before copying, then counts the copy's rows.
    const auto rowsInCopy = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy + suffix);
        std::filesystem::copy_file(db, copy);  // the file alone, as a user backs it up
        return StoredRows(copy);
    };
    auto form = MakeForm();
    form->show();
    const char* ids[] = {"110101198001010010", "110101198001010029", "110101198001010037"};
    for (const char* id : ids) ReadAndCompleteCard(*form, "张三", id);
    form->SB_findClick();
    ASSERT_EQ(form->dbg_ShowInfo->rowCount(), 3);
    EXPECT_EQ(rowsInCopy(), 3);

    // An export reading an older state holds the newest read back, only until it ends.
    SqlDatabase exporter;
    ASSERT_TRUE(exporter.Open(db, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadOnly));
    // An open read transaction on the older snapshot holds the checkpoint back. Only after COMMIT
    // and Close can the fourth row reach the main file, which QTRY waits for.
    ASSERT_TRUE(exporter.Execute("BEGIN"));
    ASSERT_EQ(exporter.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 3);
    form->SB_readcardClick();
    ReadAndCompleteCard(*form, "李四", "310101199203150021");
    ASSERT_TRUE(exporter.Execute("COMMIT"));
    exporter.Close();
    QTRY_COMPARE_WITH_TIMEOUT(rowsInCopy(), 4LL, kHangGuardMs);

    // Rows another program (the import program) leaves in the WAL reach the file too.
    sqlite3* importer = nullptr;
    // With automatic checkpoints off, this connection leaves its row in the WAL. The copy can
    // count 5 only once the window moves that row into the main file.
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &importer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The key must be set before any statement runs on the connection; 6 is the key length passed.
    ASSERT_EQ(sqlite3_key(importer, RecordsDatabase::kDefaultPassword, 6), SQLITE_OK);
    sqlite3_wal_autocheckpoint(importer, 0);
    ASSERT_EQ(sqlite3_exec(importer, "INSERT INTO ReadHistory (姓名) VALUES ('imported')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(importer);
    QTRY_COMPARE_WITH_TIMEOUT(rowsInCopy(), 5LL, kHangGuardMs);
}

// For each cause, the records file cannot be created and one box names the cause and path. Without
// write permission the reader's photo files cannot be written either. Repeated kNoCard results
// then show the photo status and one more box, and once the folder is writable again the next
// result gives kPlaceAgain.
TEST_F(MainFormTest, WriteFailuresOfTheRecordsAndThePhotoFilesNameTheirCause) {
    using records_test::UnwritableFolder;
    const std::string db = exe.File(RecordsDatabase::kFileName);
    for (const auto cause : {UnwritableFolder::Cause::SizeLimit, UnwritableFolder::Cause::NoPermission}) {
        SCOPED_TRACE(UnwritableFolder::Words(cause));
        const std::string words = UnwritableFolder::Words(cause);
        Set("Sys", "RemainMsg", "0");
        std::filesystem::remove(db);
        fakes.boxes->shown.clear();
        // Held in an optional so the folder can be made writable again partway through with
        // reset().
        std::optional<UnwritableFolder> unwritable(std::in_place, cause, exe.Path());
        auto form = MakeForm();
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(fakes.boxes->shown,
                  std::vector<QString>{QString::fromStdString("读卡记录文件无法创建(" + words + "):\n" + db +
                                                              "\n新读的卡不会保存。")});
        if (cause == UnwritableFolder::Cause::NoPermission) {
            // The reader cannot leave its photo files: said instead of asking for the card again, once.
            TTessivo reader(1);
            reader.Port = 1001;
            // Three results in a row show that the photo box is still asked for only once.
            for (int i = 0; i < 3; ++i) form->Road().OnReaderResult(kNoCard, reader);
            EXPECT_EQ(form->Lab_StatusMsg->text().toStdString(), "...相片文件无法写入(没有写入权限)...");
            // the box opens once the reader's message has been handled
            ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.boxes->shown.size() >= 2; }, kHangGuardMs));
            QCoreApplication::processEvents();
            ASSERT_EQ(fakes.boxes->shown.size(), 2u);
            EXPECT_EQ(fakes.boxes->shown[1].toStdString(), "读卡器的相片文件无法写入(没有写入权限):\n" +
                                                               exe.Path() +
                                                               "\n读卡时须在此文件夹中写入相片文件。");
            unwritable.reset();
            form->Road().OnReaderResult(kNoCard, reader);
            EXPECT_EQ(form->Lab_StatusMsg->text().toStdString(), CardRoad::kPlaceAgain);
        }
    }
}

// Three settings files the window refuses to read: an oversized Quillet.ini with 2 << 20 = 2097152
// filler bytes, a directory in place of OneKeyInput.ini, and an InOut.ini owned by uid 12345. The
// last case needs root to chown and is skipped otherwise. Each gives one box naming the path, a
// hidden window, no reader thread and kExitSettingsRefused.
TEST_F(MainFormTest, ASettingsFileThatMayNotBeReadIsNamedAndTheWindowClosesWithoutWritingAnything) {
    struct Case {
        const char* file;
        const char* what;
    } cases[] = {
        {"Quillet.ini", "oversized"},
        {"OneKeyInput.ini", "folder"},
        {"InOut.ini", "another user's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.what == std::string("another user's") && ::geteuid() != 0) continue;
        for (const char* name : {"Quillet.ini", "OneKeyInput.ini", "InOut.ini", RecordsDatabase::kFileName})
            std::filesystem::remove_all(exe.File(name));
        const std::string path = exe.File(c.file);
        if (c.what == std::string("folder")) {
            std::filesystem::create_directory(path);
        } else {
            std::string text = "[Sys]\nDbPass=secret\n";
            if (c.what == std::string("oversized")) text += std::string(2 << 20, ';');
            exe.Write(c.file, text);
            if (c.what == std::string("another user's")) {
                ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
            }
        }
        // symlink_status compares the type without following links; the refused path must keep its
        // kind.
        const auto typeBefore = std::filesystem::symlink_status(path).type();
        fakes.boxes->shown.clear();
        {
            auto form = MakeForm();
            form->show();
            QCoreApplication::processEvents();
            ASSERT_EQ(fakes.boxes->shown.size(), 1u);
            const std::string text = fakes.boxes->shown.front().toStdString();
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(form->ReaderThread(), nullptr);
            EXPECT_EQ(form->ExitStatus(), TmainForm::kExitSettingsRefused);  // a script can tell
        }
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), typeBefore);
        // A start that refused its settings may create none of the other three files.
        for (const char* name : {"Quillet.ini", "OneKeyInput.ini", "InOut.ini", RecordsDatabase::kFileName}) {
            if (name == std::string(c.file)) continue;
            EXPECT_FALSE(std::filesystem::exists(exe.File(name))) << name;
        }
    }
}

// With AotoJPG on, a JPG folder that is a directory symlink gets exactly one box,
// FacesFolderFaultText for that path.
TEST_F(MainFormTest, AJpgFolderThatIsALinkIsNamed) {
    Set("print", "AotoJPG", "1");
    std::filesystem::create_directory(exe.File("elsewhere"));
    std::filesystem::create_directory_symlink(exe.File("elsewhere"), exe.File("JPG"));
    auto form = MakeForm();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fakes.boxes->shown,
              std::vector<QString>{QString::fromStdString(TmainForm::FacesFolderFaultText(exe.File("JPG")))});
}

// With no answers queued the box is cancelled and the window stays. close() with answer 1 goes
// through the same question and hides the window.
TEST_F(MainFormTest, ExitAsksFirst) {
    auto form = MakeForm();
    form->show();
    form->IMG_ExitClick();  // Cancel
    EXPECT_EQ(LastBox().toStdString(), TmainForm::kAskExit);
    EXPECT_TRUE(form->isVisible());
    fakes.boxes->answers = {1};
    form->close();  // closing the window goes through the same question
    EXPECT_FALSE(form->isVisible());
}

// The main window's 打印 that the print system did not take says why, in a one-button box; a print taken
// says nothing.
TEST_F(MainFormTest, PrintingThatThePrintSystemRefusedSaysWhy) {
    // Each case sets up the print system's queues: a refusing default queue, a single refusing
    // queue with no default, several queues with no default, and a print that is taken. Each
    // refusal has its own box text, and the taken print shows none.
    auto form = MakeForm();
    form->show();
    exe.Write("photo.bmp", "PHOTO");
    ShowReadCard(*form, "张三", "110101198001010010");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> queues;  // name, accepting jobs
        std::string defaultName;
        bool libraryPrints;
        std::string box;  // empty: none
    } cases[] = {
        {"the default queue refuses jobs",
         {{"PDF", false}},
         "PDF",
         false,
         "打印机“PDF”目前不接受打印任务（Rejecting "
         "Jobs），没有打印。请在打印机设置中让它接受打印任务后再打印。"},
        {"the one queue refuses jobs, no default set",
         {{"PDF", false}},
         "",
         false,
         "打印机“PDF”目前不接受打印任务（Rejecting "
         "Jobs），没有打印。请在打印机设置中让它接受打印任务后再打印。"},
        {"several queues, none the default",
         {{"Office", true}, {"PDF", true}},
         "",
         false,
         "本机有多台打印机（Office、PDF），但没有设置默认打印机，没有打印。请在桌面的打印机设置中设定默认打印"
         "机，"
         "或执行“lpoptions -d 打印机名”。"},
        {"printed", {{"PDF", true}}, "", true, ""},
    };
    for (const Case& c : cases) {
        *fakes.printSystem = {};
        for (const auto& [name, accepting] : c.queues)
            fakes.printSystem->AddPrinter(name, accepting, "Rejecting Jobs");
        fakes.printSystem->list.defaultName = c.defaultName;
        fakes.faces->printOk = c.libraryPrints;
        fakes.boxes->shown.clear();
        form->PrintBtnClick();
        if (c.box.empty()) {
            EXPECT_TRUE(fakes.boxes->shown.empty()) << c.what;
        } else {
            EXPECT_EQ(LastBox().toStdString(), c.box) << c.what;
        }
    }

    // the records print: what the print system said of the printout
    records_test::AddRows(form->Database().Connection(), 2);
    form->SB_findClick();
    fakes.boxes->shown.clear();
    fakes.printer->failure = "打印机“PDF”目前不接受打印任务，没有打印。";
    form->ppm_printClick();
    EXPECT_EQ(LastBox().toStdString(), fakes.printer->failure);
    fakes.printer->failure.clear();
    fakes.boxes->shown.clear();
    form->ppm_printClick();
    EXPECT_TRUE(fakes.boxes->shown.empty());
}

// Deleting needs answer 1, since a box with no answer leaves the 5 rows. It removes the current
// first row, and the printout previews the 4 that are left. After deleting all, delete and print
// each say there is nothing, and the count label shows kNoRecords.
TEST_F(MainFormTest, FindPageDeletesAndPrintsTheCurrentQuery) {
    auto form = MakeForm();
    form->show();
    records_test::AddRows(form->Database().Connection(), 5);
    form->SB_findClick();
    ASSERT_EQ(form->dbg_ShowInfo->rowCount(), 5);
    const long long firstId = form->RecordIdAt(0);
    EXPECT_GT(firstId, 0);

    form->ppmdeleteClick();  // Cancel
    EXPECT_EQ(LastBox().toStdString(), RecordPager::kAskDeleteOne);
    EXPECT_EQ(StoredRows(exe.File("idcardinfocard.mdb")), 5);
    fakes.boxes->answers = {1};
    form->ppmdeleteClick();
    EXPECT_EQ(StoredRows(exe.File("idcardinfocard.mdb")), 4);
    EXPECT_NE(form->RecordIdAt(0), firstId);

    form->ppm_printClick();
    EXPECT_EQ(fakes.printer->previews, std::vector<size_t>{4});

    fakes.boxes->answers = {1};
    form->ppmdeleteallClick();
    EXPECT_EQ(LastBox().toStdString(), RecordPager::kAskDeleteAll);
    EXPECT_EQ(StoredRows(exe.File("idcardinfocard.mdb")), 0);
    form->ppmdeleteClick();
    EXPECT_EQ(LastBox().toStdString(), RecordPager::kNothingToDelete);
    form->ppm_printClick();
    EXPECT_EQ(LastBox().toStdString(), RecordPager::kNothingToPrint);
    EXPECT_EQ(form->l_SearchRecCount->text().toStdString(), RecordPager::kNoRecords);
}

}  // namespace

namespace {

// With the simulated reader: the window's life with its reader thread.
class MainFormReaderTest : public ::testing::Test {
protected:
    // Fixture with the simulated reader library (ExeFolder{true}); its cards come from
    // cardsim.ini.
    void TearDown() override { ReaderAborted = false; }
    ExeFolder exe{true};
    FakeServices fakes;
};

// After three reader results, the reader thread waits in a send that the test thread never serves.
// The exit must not block on that send, and the thread must be marked terminated before the form
// is destroyed.
TEST_F(MainFormReaderTest, LeavingWhileTheReaderWaitsForTheWindowDoesNotWaitForIt) {
    exe.Write("cardsim.ini", reader_test::OneCardScenario(1000000));
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ReaderResults() >= 3; }, kHangGuardMs));
    // The reader thread goes straight on to its next read and waits in its next send, which this
    // thread never serves: closing and destroying the window must not wait for that send.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!form->ReaderWaiting() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Plain polling with yield processes no events, so the pending send stays unserved while the
    // test waits.
    ASSERT_TRUE(form->ReaderWaiting());
    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
    EXPECT_FALSE(form->isVisible());
    ThReadCard* thread = form->ReaderThread();
    EXPECT_TRUE(thread->Terminated());
    form.reset();
}

TEST_F(MainFormReaderTest, CardsGoOnBeingReadWhileTheLockBoxIsOpenAndAreStoredInOrderOnceTheLockEnds) {
    // A queue at the counter: four cards, each on the reader for two reads with an empty reader after it.
    const std::vector<std::string> ids = {"110101198001010010", "310101199203150021", "110101198001010029",
                                          "110101198001010037"};
    // Card1 to Card8 alternate a card for two reads and an empty reader (Status=128) for two
    // reads, at 5 ms per read.
    std::string scenario = "[Reader]\nPort=1001\nReadMs=5\nLoop=0\n";
    for (size_t i = 0; i < ids.size(); ++i) {
        scenario += "[Card" + std::to_string(2 * i + 1) +
                    "]\nReads=2\nName=张三\nBirth=19800101\nIdNumber=" + ids[i] +
                    "\nValidFrom=20100101\nValidTo=20300101\n";
        scenario += "[Card" + std::to_string(2 * i + 2) + "]\nStatus=128\nReads=2\n";
    }
    exe.Write("cardsim.ini", scenario);
    // Saving on, no remain message and cyclic reading, so every card is stored as soon as it is
    // read.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"SaveReadInfo", "1"}, {"RemainMsg", "0"}, {"CycRead", "1"}})
        WriteIniValue("Sys", key, value, exe.File("Quillet.ini"));
    const std::string db = exe.File(RecordsDatabase::kFileName);
    const QString lockBox = QString::fromStdString(CardRoad::StoreLockedFault(db));
    auto form = std::make_unique<TmainForm>(fakes.Services());
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    // Another program holds the records locked before the first card comes.
    SqlDatabase other;
    ASSERT_TRUE(other.Open(db, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadWrite));
    ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
    // Nobody answers the box while the lock lasts, nor when it has ended.
    bool readOn = false;
    bool storedInOrder = false;
    // The hook runs inside the lock box. It waits for all four reads to be pending, which shows
    // that reading goes on while the box is open, and checks that nothing was stored. It then
    // releases the lock and waits for the four rows in read order, still inside the box.
    fakes.boxes->onShow = [&] {
        if (fakes.boxes->shown.back() != lockBox) return;
        readOn = QTest::qWaitFor([&] { return form->Road().PendingReads() == ids.size(); }, kHangGuardMs);
        EXPECT_TRUE(StoredIds(db).empty());
        EXPECT_TRUE(other.Execute("COMMIT"));
        if (readOn) storedInOrder = QTest::qWaitFor([&] { return StoredIds(db) == ids; }, kHangGuardMs);
    };
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fakes.boxes->shown.empty(); }, kHangGuardMs));
    EXPECT_TRUE(readOn) << "cards kept while the box was open: " << form->Road().PendingReads();
    EXPECT_TRUE(storedInOrder);
    EXPECT_EQ(StoredIds(db), ids);
    EXPECT_EQ(fakes.boxes->shown, std::vector<QString>{lockBox});  // once
    fakes.boxes->onShow = nullptr;
    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
    form.reset();
    EXPECT_EQ(StoredIds(db), ids);
}

TEST_F(MainFormReaderTest, ACardLeftOnScreenClearsAfterTheKeepTimeAndIsStoredAgainWhenPutBack) {
    // The card lies on the reader until it is stored, is taken away until the display has cleared, and is
    // put back. Each step is a scenario of its own, written once the step before has been seen (the
    // simulated reader reads its scenario again when the file changes): the card stays away for as long
    // as the keep time of 1 s takes to run out on this machine, and never longer than needed.
    const std::string onReader = reader_test::OneCardScenario(1000000, "20300101", 20);
    // Every read of this scenario finds no card (Status=128).
    const std::string noCard = "[Reader]\nPort=1001\nReadMs=20\n[Card1]\nStatus=128\nReads=1000000\n";
    exe.Write("cardsim.ini", onReader);
    // e_CycTime 1 makes the keep time 1 s, and RemainMsg 1 keeps the card on screen until that
    // time has passed.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"SaveReadInfo", "1"}, {"RemainMsg", "1"}, {"CycRead", "1"}, {"e_CycTime", "1"}})
        WriteIniValue("Sys", key, value, exe.File("Quillet.ini"));
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    const std::string db = exe.File("idcardinfocard.mdb");
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredRows(db) == 1; }, kHangGuardMs));
    EXPECT_EQ(form->l_Name->text(), QStringLiteral("张三"));
    // Taken away: cleared once the keep time has passed, while the reader still finds no card.
    ASSERT_TRUE(platform::AtomicReplaceFile(exe.File("cardsim.ini"), noCard));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->l_Name->text().isEmpty(); }, kHangGuardMs));
    // Once cleared, the status asks for the card again and no row has been added.
    EXPECT_EQ(form->Lab_StatusMsg->text().toStdString(), CardRoad::kPlaceAgain);
    EXPECT_EQ(StoredRows(db), 1);
    // Put back: shown and stored again.
    ASSERT_TRUE(platform::AtomicReplaceFile(exe.File("cardsim.ini"), onReader));
    ASSERT_TRUE(QTest::qWaitFor([&] { return StoredRows(db) == 2; }, kHangGuardMs));
    EXPECT_EQ(form->l_Name->text(), QStringLiteral("张三"));
    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
}

TEST_F(MainFormReaderTest, CardAndReaderTextsThatLookLikeMarkupAreShownAsTheyAre) {
    // Every text field of the card, and the reader's SAM number, holds what a rich-text renderer would
    // take as markup: tags vanish, entities turn into characters.
    const std::string name = "王<i>小</i>明&lt;";
    const std::string nation = "<b>汉</b>";
    const std::string address = "北京市<b>&amp;\"引号\"";
    const std::string authority = "<u>东城</u>分局&#20998;";
    const std::string extra = "<font color=red>新址</font>路";
    const std::string sam = "<b>05</b>.01-2026&amp;";
    exe.Write("cardsim.ini", "[Reader]\nPort=1001\nSamId=" + sam + "\n[Card1]\nReads=1000000\nName=" + name +
                                 "\nSex=男\nNation=" + nation + "\nBirth=19800101\nAddress=" + address +
                                 "\nIdNumber=11010119800101001X\nAuthority=" + authority +
                                 "\nValidFrom=20100101\nValidTo=长期\nExtraAddress=" + extra + "\n");
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    ASSERT_NE(form->ReaderThread(), nullptr) << form->SdkMessage();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return StoredRows(exe.File("idcardinfocard.mdb")) == 1; }, kHangGuardMs));

    // The read page: each text as stored, and every label of the window shows its text as it is.
    const std::pair<QLabel*, std::string> shown[] = {{form->l_Name, name},
                                                     {form->l_Nation, nation},
                                                     {form->l_Address, address},
                                                     {form->l_CheckDepartment, authority},
                                                     {form->l_addAddress1, extra}};
    // Each label shows its text character for character, with tags and entities kept.
    for (const auto& [label, text] : shown) EXPECT_EQ(label->text().toStdString(), text);
    // ShowsTextAsItIs is checked on every QLabel of the window, not only the card labels.
    for (const QLabel* label : form->findChildren<QLabel*>())
        EXPECT_TRUE(ShowsTextAsItIs(*label)) << label->text().toStdString();

    // The records page: the stored row, cell by cell.
    form->SB_findClick();
    ASSERT_EQ(form->dbg_ShowInfo->rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < form->dbg_ShowInfo->columnCount(); ++c)
        cells << form->dbg_ShowInfo->item(0, c)->text();
    for (const std::string& text : {name, address})
        EXPECT_TRUE(cells.contains(QString::fromStdString(text)))
            << text << " in " << cells.join('|').toStdString();
    for (const QLabel* label : form->findChildren<QLabel*>())
        EXPECT_TRUE(ShowsTextAsItIs(*label)) << label->text().toStdString();

    // The reader's device test on the config page writes the SAM number as the reader gave it.
    form->SB_configClick();
    // kModeTest switches the reader thread to the device test, whose output is awaited until it
    // mentions SAM.
    form->ReaderThread()->SetMode(ThReadCard::kModeTest);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->R_TestInto->toPlainText().contains("SAM"); }, kHangGuardMs));
    EXPECT_TRUE(form->R_TestInto->toPlainText().contains(QString::fromStdString("SAM卡号:" + sam)))
        << form->R_TestInto->toPlainText().toStdString();

    fakes.boxes->answers = {1};
    form->IMG_ExitClick();
}

// A reader error on Port=0 with FatalPort=1 makes the window hide on its own, the reader thread
// finish and the status show kNoReader.
TEST_F(MainFormReaderTest, AFatalReaderErrorClosesTheWindow) {
    exe.Write("cardsim.ini", "[Reader]\nPort=0\nFatalPort=1\n");
    auto form = std::make_unique<TmainForm>(fakes.Services());
    form->show();
    ASSERT_NE(form->ReaderThread(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), kHangGuardMs);
    EXPECT_TRUE(form->ReaderThread()->Finished());
    EXPECT_EQ(form->Lab_StatusMsg->text().toStdString(), CardRoad::kNoReader);
}

}  // namespace
