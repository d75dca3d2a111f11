// The main window's start-up and shut-down against fake cameras: every quit with its message and icon,
// the camera retries and what they leave in Sys.ini, the capture server and the companion program on the
// message bus, the window title, and the accelerators.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <future>

#include "../../tests/AppTestEnvironment.h"
#include "OrvaneMessages.h"
#include "BusWindow.h"
#include "ControlIds.h"
#include "MainWindowSupport.h"
#include "Paths.h"
#include "VideoController.h"

using namespace mainwintest;
using imaging::MessageIcon;
using platform::v4l2::FakeFormat;

namespace {

// kVid and kPid go into every AddCamera call in this file, so each test's camera carries the same
// pair of ids.
constexpr const char* kVid = "3C4D";  // a model-0 document camera
constexpr const char* kPid = "1A2B";

// A camera of model 0 offering YUYV and MJPG.
platform::v4l2::FakeDeviceConfig DocumentCamera() {
    // With this camera, start-up opens at 640 x 480, which
    // CropMarginsThatLeaveNoPictureReadAsMissing relies on when it works out its crop cases.
    return ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}}},
                                 FakeFormat{V4L2_PIX_FMT_MJPEG, {{2048, 1536}, {640, 480}}}});
}

// A capture server on the bus answering `answer`.
struct CaptureServer {
    // The handler gives every message the same answer and records each message id in asked, so a
    // test can check both what start-up sent and how it reacted to the reply.
    explicit CaptureServer(int64_t answer) {
        window.SetHandler([this, answer](uint32_t msg, int64_t, int64_t) {
            asked.push_back(msg);
            return answer;
        });
        // Start-up looks for a window registered under OrvaneServer; if registration fails, every
        // expectation about the server below is meaningless, so it is checked here.
        EXPECT_TRUE(window.Register("OrvaneServer"));
    }
    platform::winmsg::BusWindow window;
    std::vector<uint32_t> asked;
};

// Each test gets a fresh MainWindowWorld named after the test, so the folders, Sys.ini and message
// bus of one test never leak into another.
class StartupTest : public ::testing::Test {
protected:
    std::unique_ptr<MainWindowWorld> world;
    std::unique_ptr<CountingDlg> dlg;
    // Null unless a test puts a capture server on the bus; TearDown resets it before the world it
    // registered in.
    std::unique_ptr<CaptureServer> server;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        world = std::make_unique<MainWindowWorld>(std::string("mw_") + info->name());
    }
    void TearDown() override {
        // The window goes first because its services point into world's boxes, opener and pauses;
        // resetting world earlier would leave it holding dangling pointers.
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        server.reset();
        world.reset();
    }
    bool Start() {
        // Each call builds a new window and replaces any earlier one. It returns what OnInitDialog
        // returns: true when start-up ran through, false when it quit.
        dlg = std::make_unique<CountingDlg>(world->Services());
        return dlg->OnInitDialog();
    }
    std::shared_ptr<platform::v4l2::FakeV4l2Device> AddDocumentCamera(
        platform::v4l2::FakeDeviceConfig config = DocumentCamera()) {
        // Returns the fake device so a test can still make it misbehave, as
        // FailStreamOnWith(EBUSY) does below.
        return world->Machine().AddCamera("1-1", kVid, kPid, 20, std::move(config));
    }
    // The one message shown, as (text, icon); fails the test when there is not exactly one.
    std::pair<std::string, MessageIcon> OnlyMessage() const {
        EXPECT_EQ(1u, world->boxes.shown.size());
        // Returns an empty text and no icon when nothing was shown, so the caller's comparison
        // fails instead of reading past an empty vector.
        if (world->boxes.shown.empty()) return {"", MessageIcon::None};
        EXPECT_EQ("", world->boxes.shown[0].caption);
        return {world->boxes.shown[0].text, world->boxes.shown[0].icon};
    }
};

// Adds no camera, so start-up finds nothing to open; it returns false, posts a quit, shows the one
// warning and leaves docCamera null.
TEST_F(StartupTest, NoCameraQuitsWithText1AndAWarning) {
    EXPECT_FALSE(Start());
    EXPECT_TRUE(dlg->QuitPosted());
    EXPECT_EQ(std::make_pair(std::string("没有找到匹配的设备"), MessageIcon::Warning), OnlyMessage());
    EXPECT_EQ(nullptr, dlg->docCamera);
}

TEST_F(StartupTest, EachLanguageShowsItsOwnText) {
    const std::pair<const char*, const char*> rows[] = {
        {"CHS", "没有找到匹配的设备"}, {"CNT", "沒有找到相匹配的設備"}, {"EN", "No matching devices"}};
    for (const auto& [language, text] : rows) {
        SCOPED_TRACE(language);
        world->boxes.shown.clear();
        world->WriteSysIni({{"Language", "Current", language}});
        EXPECT_FALSE(Start());
        EXPECT_EQ(text, OnlyMessage().first);
        dlg->DestroyWindow();
    }
}

// Each case reaches a different quit. The rows written after prepare must still be on disk once
// the window is gone, whatever point start-up quit at.
TEST_F(StartupTest, EveryQuitKeepsTheCounterNamingModePrefixAndBarcodeSwitch) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* text;
    };
    const Case cases[] = {
        {"no camera (step 5)", [] {}, "没有找到匹配的设备"},
        {"capture server busy (step 12)",
         [this] {
             AddDocumentCamera();
             // A server answering 0 counts as busy, as CaptureServerAnswerDecides shows, so
             // start-up quits with the busy text.
             server = std::make_unique<CaptureServer>(0);
         },
         "高拍仪设备可能被其他程序占用，请检查"},
        {"camera cannot be opened (step 13)",
         [this] {
             // A camera offering only H264 has no format start-up can open, so it quits with the
             // not-found text.
             AddDocumentCamera(ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_H264, {{1920, 1080}}}}));
         },
         "没有找到高拍仪设备，请检查高拍仪设备是否连接正确"},
        {"camera cannot start (step 13)", [this] { AddDocumentCamera()->FailStreamOnWith(EBUSY); },
         "高拍仪设备可能被其他程序占用，请检查"},
        {"storage folder cannot be made, then the server is busy",
         [this] {
             AddDocumentCamera();
             server = std::make_unique<CaptureServer>(0);
             // A plain file named file stands where the storage folder's parent must be, so the
             // folder under it cannot be made. Start-up goes on past that and quits at the busy
             // server.
             std::ofstream(world->Dir() / "file") << "x";
             world->WriteSysIni({{"FILE", "FOLDPATH", (world->Dir() / "file" / "store").string()}});
         },
         "高拍仪设备可能被其他程序占用，请检查"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.reset();
        // Each case gets its own world, named by its index (&c - cases gives 0 to 4), after the
        // previous world's destructor has restored the environment and working directory.
        world = std::make_unique<MainWindowWorld>(std::string("mw_quit_") + std::to_string(&c - cases));
        // Starts every case from an empty Sys.ini, which prepare may replace, before the shared
        // rows are written on top.
        world->WriteSysIni({});
        c.prepare();
        // the rows the quit must keep, over what prepare wrote
        for (const auto& [section, key, value] :
             std::vector<std::array<std::string, 3>>{{"FILE", "PREFIX", "ABC"},
                                                     {"FILE", "PRECHOOSE", "ABC|DEF"},
                                                     {"FILE", "TypeofImageName", "1"},
                                                     {"IMAGE", "INDEX", "37"},
                                                     {"OTHER", "RECOGNIZE", "TRUE"},
                                                     {"OTHER", "MJPGMODE", "TRUE"},
                                                     {"Device", "Type", "0"}})
            ASSERT_TRUE(platform::IniWrite(world->SysIni(), section, key, value));
        world->boxes.shown.clear();
        EXPECT_FALSE(Start());
        EXPECT_EQ(c.text, OnlyMessage().first);
        // The reads below go to the file on disk after the window is destroyed, so they see what
        // is left once shutdown has had its chance to save.
        dlg->DestroyWindow();
        EXPECT_EQ("37", world->Read("IMAGE", "INDEX"));
        EXPECT_EQ("1", world->Read("FILE", "TypeofImageName"));
        EXPECT_EQ("ABC", world->Read("FILE", "PREFIX"));
        EXPECT_EQ("TRUE", world->Read("OTHER", "RECOGNIZE"));
        // The window and server go before the next case resets world, for the same reason as in
        // TearDown.
        dlg.reset();
        server.reset();
    }
}

TEST_F(StartupTest, CameraRunsWithThePreviewShownAndNoMessage) {
    AddDocumentCamera();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(world->boxes.shown.empty());
    ASSERT_NE(nullptr, dlg->docCamera);
    EXPECT_TRUE(FindControl<QWidget>(dlg.get(), 1007)->isHidden());
    EXPECT_TRUE(dlg->AcceleratorsLoaded());
    EXPECT_EQ(4u, dlg->Thumbnails().size());
    ASSERT_NE(nullptr, dlg->Logo());
    // the wait before the splash goes is half the document width in milliseconds
    ASSERT_EQ(1u, world->pauses.size());
    // Services records pauses instead of sleeping, so this checks the value asked for; a docWidth
    // of 640 would give 320.
    EXPECT_EQ(dlg->settings.docWidth / 2, world->pauses[0]);
    // WaitUntil polls the lambda; processEvents lets queued frame delivery run, and the wait ends
    // once the camera hands out a non-empty frame.
    EXPECT_TRUE(ctltest::WaitUntil([&] {
        QApplication::processEvents();
        return !dlg->docCamera->GetFrame().empty();
    }));
}

TEST_F(StartupTest, CaptureServerAnswerDecides) {
    AddDocumentCamera();
    struct Row {
        int64_t answer;
        bool runs;
    };
    // Of these three answers only 51 lets start-up run; 0 and 50 both quit with the busy warning.
    for (const Row& row : {Row{0, false}, Row{51, true}, Row{50, false}}) {
        SCOPED_TRACE(row.answer);
        world->boxes.shown.clear();
        // A new server for each row, unregistered when it goes out of scope at the end of the
        // iteration.
        CaptureServer server(row.answer);
        EXPECT_EQ(row.runs, Start());
        // Message 1109 is the only one start-up sends the server, and it sends it once per start.
        EXPECT_EQ(std::vector<uint32_t>{1109}, server.asked);
        if (row.runs) {
            EXPECT_TRUE(world->boxes.shown.empty());
        } else {
            EXPECT_EQ(
                std::make_pair(std::string("高拍仪设备可能被其他程序占用，请检查"), MessageIcon::Warning),
                OnlyMessage());
            EXPECT_EQ(nullptr, dlg->docCamera) << "the camera is not opened";
        }
        dlg->DestroyWindow();
        dlg.reset();
    }
}

TEST_F(StartupTest, ACaptureServerThatDoesNotAnswerCountsAsBusy) {
    AddDocumentCamera();
    // the server runs its own thread and answers only after start-up has given up on it
    std::promise<void> release;
    // Shared, so the copy captured by the handler can wait on it; the plain future could not be
    // copied into the lambda.
    std::shared_future<void> released = release.get_future().share();
    QThread thread;
    QObject context;
    // Moving context to the thread makes invokeMethod run its lambda there;
    // BlockingQueuedConnection waits until it has run, so server is set before the check below.
    context.moveToThread(&thread);
    thread.start();
    platform::winmsg::BusWindow* server = nullptr;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            server = new platform::winmsg::BusWindow;
            server->SetHandler([released](uint32_t, int64_t, int64_t) {
                // The handler blocks until release, so its 51, which would otherwise let start-up
                // run, arrives only after Start has given up.
                released.wait();
                return int64_t{51};
            });
            server->Register("OrvaneServer");
        },
        Qt::BlockingQueuedConnection);
    ASSERT_NE(nullptr, server);
    EXPECT_FALSE(Start());
    // Releasing only after Start returns lets the blocked handler finish, so the thread can take
    // the delete and quit.
    release.set_value();
    EXPECT_EQ(std::make_pair(std::string("高拍仪设备可能被其他程序占用，请检查"), MessageIcon::Warning),
              OnlyMessage());
    QMetaObject::invokeMethod(
        &context, [&] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST_F(StartupTest, OpenWithStillCaptureFailsThenRunsAndStillCaptureIsSavedOff) {
    AddDocumentCamera();
    // With StillCapture on, the first open fails; start-up retries and runs with no message, and
    // both flags are saved as false at shutdown.
    world->WriteSysIni({{"Camera", "StillCapture", "true"}, {"IMAGE", "CHANNELS", "true"}});
    ASSERT_TRUE(Start());
    EXPECT_TRUE(world->boxes.shown.empty());
    dlg->DestroyWindow();
    EXPECT_EQ("false", world->Read("Camera", "StillCapture"));
    EXPECT_EQ("false", world->Read("IMAGE", "CHANNELS"));
}

// Crop margins that would leave nothing of the 640 x 480 frame read as missing, like other values out of
// range: the pair goes to 0, in the running window and in Sys.ini; a pair that leaves a picture stays.
TEST_F(StartupTest, CropMarginsThatLeaveNoPictureReadAsMissing) {
    struct Case {
        const char* left;
        const char* top;
        const char* right;
        const char* bottom;
        std::array<const char*, 4> saved;
    };
    // The frame is 640 x 480. 400 + 300 = 700 and 320 + 320 = 640 leave no width, so left and
    // right go to 0; 240 + 240 = 480 leaves no height. 316 + 320 = 636 leaves 4 columns and 236 +
    // 240 = 476 leaves 4 rows, so the last pair stays.
    const Case cases[] = {
        {"400", "100", "300", "100", {"0", "100", "0", "100"}},
        {"320", "20", "320", "10", {"0", "20", "0", "10"}},
        {"8", "240", "12", "240", {"8", "0", "12", "0"}},
        {"639", "479", "639", "479", {"0", "0", "0", "0"}},
        {"316", "236", "320", "240", {"316", "236", "320", "240"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.top + " " + c.right + " " + c.bottom);
        AddDocumentCamera();
        world->WriteSysIni({{"IMAGE", "CutLeft", c.left},
                            {"IMAGE", "CutTop", c.top},
                            {"IMAGE", "CutRight", c.right},
                            {"IMAGE", "CutBottom", c.bottom}});
        ASSERT_TRUE(Start());
        int w = 0, h = 0;
        dlg->docCamera->GetResolution(&w, &h);
        ASSERT_EQ(640, w);
        ASSERT_EQ(480, h);
        // Only left and top are compared in the running window; all four are compared in the file
        // after shutdown.
        EXPECT_EQ(std::atoi(c.saved[0]), dlg->settings.cutLeft);
        EXPECT_EQ(std::atoi(c.saved[1]), dlg->settings.cutTop);
        dlg->DestroyWindow();
        EXPECT_EQ(c.saved[0], world->Read("IMAGE", "CutLeft"));
        EXPECT_EQ(c.saved[1], world->Read("IMAGE", "CutTop"));
        EXPECT_EQ(c.saved[2], world->Read("IMAGE", "CutRight"));
        EXPECT_EQ(c.saved[3], world->Read("IMAGE", "CutBottom"));
        // Called by hand to give each case a fresh world and window; the fixture calls them once
        // more after the test body.
        TearDown();
        SetUp();
    }
}

// 浏览图像 hands the storage folder to the desktop; when nothing there opens folders (no file manager),
// the user is told so and where the pictures are.
TEST_F(StartupTest, BrowsingWithoutAFileManagerSaysWhereThePicturesAre) {
    // The number goes to NoFolderOpenerText and the name into Sys.ini, so each round checks the
    // text for the language it set.
    const std::pair<int, const char*> languages[] = {{0, "CN"}, {1, "CNT"}, {2, "EN"}};
    for (const auto& [language, name] : languages) {
        SCOPED_TRACE(name);
        AddDocumentCamera();
        world->WriteSysIni({{"Language", "Current", name}});
        ASSERT_TRUE(Start());
        FindControl<QAbstractButton>(dlg.get(), 1033)->click();
        // On the first click the recording opener accepts the folder, so it is recorded and no box
        // appears.
        EXPECT_EQ((std::vector<std::string>{dlg->settings.effectiveFolder}), world->opener.opened);
        EXPECT_TRUE(world->boxes.shown.empty()) << "the folder was handed over";

        // From now on the opener reports that nothing took the folder; the second click must then
        // show one warning whose text contains that folder.
        world->opener.handedOver = false;
        FindControl<QAbstractButton>(dlg.get(), 1033)->click();
        const auto [text, icon] = OnlyMessage();
        EXPECT_EQ(NoFolderOpenerText(language, dlg->settings.effectiveFolder), text);
        EXPECT_EQ(MessageIcon::Warning, icon);
        EXPECT_NE(std::string::npos, text.find(dlg->settings.effectiveFolder));
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, OnlyTheMjpgRetryOpensAndItsSizeIsSaved) {
    // The camera's own format is one the capture layer cannot take, and it offers no YUYV: only the
    // MJPG open works.
    AddDocumentCamera(ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_H264, {{1920, 1080}}},
                                            FakeFormat{V4L2_PIX_FMT_MJPEG, {{2048, 1536}, {640, 480}}}}));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(world->boxes.shown.empty());
    int w = 0, h = 0;
    dlg->docCamera->GetResolution(&w, &h);
    // Of the two MJPG sizes offered, 2048 x 1536 is the one opened, and it is the size written to
    // Sys.ini at shutdown along with MJPGMODE TRUE.
    EXPECT_EQ(2048, w);
    EXPECT_EQ(1536, h);
    dlg->DestroyWindow();
    EXPECT_EQ("2048", world->Read("IMAGE", "DocCamWidth"));
    EXPECT_EQ("1536", world->Read("IMAGE", "DocCamHeight"));
    EXPECT_EQ("TRUE", world->Read("OTHER", "MJPGMODE"));
}

TEST_F(StartupTest, ACameraThatCannotBeOpenedQuitsWithText0) {
    AddDocumentCamera(ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_H264, {{1920, 1080}}}}));
    EXPECT_FALSE(Start());
    EXPECT_EQ(
        std::make_pair(std::string("没有找到高拍仪设备，请检查高拍仪设备是否连接正确"), MessageIcon::Warning),
        OnlyMessage());
    EXPECT_EQ(nullptr, dlg->docCamera);
}

TEST_F(StartupTest, StartFailureIsReportedOnlyInMjpgMode) {
    struct Row {
        const char* mjpg;
        bool runs;
    };
    for (const Row& row : {Row{"TRUE", false}, Row{"FALSE", true}}) {
        SCOPED_TRACE(row.mjpg);
        world.reset();
        world = std::make_unique<MainWindowWorld>(std::string("mw_start_") + row.mjpg);
        // EBUSY from starting the stream makes the camera open but fail to start.
        AddDocumentCamera()->FailStreamOnWith(EBUSY);
        // the model is the stored one, so identifying it keeps the mode
        world->WriteSysIni({{"OTHER", "MJPGMODE", row.mjpg}, {"Device", "Type", "0"}});
        EXPECT_EQ(row.runs, Start());
        if (row.runs) {
            EXPECT_TRUE(world->boxes.shown.empty());
        } else {
            // This busy text comes with an Error icon, unlike the Warning the same text carries
            // when the server is busy.
            EXPECT_EQ(std::make_pair(std::string("高拍仪设备可能被其他程序占用，请检查"), MessageIcon::Error),
                      OnlyMessage());
        }
        dlg->DestroyWindow();
        dlg.reset();
    }
}

TEST_F(StartupTest, WindowTitleFollowsTheBrandingFile) {
    AddDocumentCamera();
    ASSERT_TRUE(Start());
    // With no data.dat written, the title is this fixed default.
    EXPECT_EQ(QStringLiteral("Lorimet V1.1"), dlg->windowTitle());
    dlg->DestroyWindow();
    dlg.reset();

    // logo 0 x 0, link, no splash, device list, notice flag, unused text, title (GBK), notice
    std::string bytes;
    // Writes v as four bytes, lowest first; 258 becomes 02 01 00 00.
    auto putInt = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    };
    // A string is its length, then one 100 per character, then 100 plus each byte, all four-byte
    // ints; for example, "ab" gives 2, 100, 100, 197, 198.
    auto putString = [&](const std::string& text) {
        putInt(static_cast<int32_t>(text.size()));
        for (size_t i = 0; i < text.size(); ++i) putInt(100);
        for (unsigned char c : text) putInt(100 + c);
    };
    // Fields in the order the comment above lists them; the notice flag goes in as four raw bytes
    // rather than through putInt.
    putInt(0), putInt(0), putString(""), putInt(0), putString(""), bytes.append("\x01\x00xy", 4);
    putString(""), putString("\xB2\xE2\xCA\xD4 Scanner"), putString("notice");
    world->WriteDataDat(bytes);
    ASSERT_TRUE(Start());
    // The title comes from the file's title field plus a suffix start-up adds, and the notice text
    // lands in control 1166.
    EXPECT_EQ(QStringLiteral("测试 Scanner (Ver2.2.6.0)"), dlg->windowTitle());
    EXPECT_EQ(QStringLiteral("notice"), FindControl<QLabel>(dlg.get(), 1166)->text());
}

TEST_F(StartupTest, ExitKeepsCounterAndPrefixAndTellsTheCompanion) {
    AddDocumentCamera();
    world->WriteSysIni({{"FILE", "PREFIX", "DEF"},
                        {"FILE", "PRECHOOSE", "ABC|DEF"},
                        {"FILE", "TypeofImageName", "0"},
                        {"IMAGE", "INDEX", "12"},
                        {"BrisdelQt", "Caption", "Brisdel Class"}});
    std::vector<uint32_t> told;
    platform::winmsg::BusWindow companion;
    companion.SetHandler([&](uint32_t msg, int64_t, int64_t) {
        told.push_back(msg);
        return int64_t{0};
    });
    // Start-up and OnExit find the companion by this registered name; message 2024, sent once, is
    // all it is told.
    ASSERT_TRUE(companion.Register("Varnoy教学助手 Class"));
    ASSERT_TRUE(Start());
    // The combo lists the PRECHOOSE entries in order, so the stored prefix DEF is selected at
    // index 1.
    EXPECT_EQ(1, FindControl<QComboBox>(dlg.get(), 1099)->currentIndex());  // "DEF"
    dlg->OnExit();
    dlg->DestroyWindow();
    EXPECT_EQ(std::vector<uint32_t>{2024}, told);
    EXPECT_EQ("12", world->Read("IMAGE", "INDEX"));
    EXPECT_EQ("DEF", world->Read("FILE", "PREFIX"));
    EXPECT_EQ("0", world->Read("FILE", "TypeofImageName"));
}

TEST_F(StartupTest, TemporaryFolderIsTheCurrentDirectory) {
    AddDocumentCamera();
    ASSERT_TRUE(Start());
    const fs::path expected = world->Dir() / "common" / "Varnoy Software";
    // tempFolder keeps a trailing slash, and start-up makes that folder the process's working
    // directory; the world's destructor restores the old one.
    EXPECT_EQ(expected.string() + "/", dlg->tempFolder);
    EXPECT_TRUE(fs::equivalent(expected, fs::current_path()));
}

TEST_F(StartupTest, AnUnusableTemporaryFolderFallsBackToAPrivateOne) {
    AddDocumentCamera();
    // a file where the folder should be
    std::ofstream(world->Dir() / "common" / "Varnoy Software") << "not a folder";
    // Start-up still runs, after one warning, with a private folder two levels below TempDir as
    // the working directory.
    EXPECT_TRUE(Start());
    EXPECT_EQ(std::make_pair(std::string("创建临时文件夹失败"), MessageIcon::Warning), OnlyMessage());
    ASSERT_FALSE(dlg->tempFolder.empty());
    EXPECT_TRUE(fs::equivalent(dlg->tempFolder, fs::current_path()));
    EXPECT_EQ(fs::path(dlg->tempFolder).parent_path().parent_path(), fs::path(platform::TempDir()));
    const std::string made = dlg->tempFolder;
    dlg->DestroyWindow();
    dlg.reset();
    // The private folder is removed when the window goes, while the file that blocked the usual
    // folder is left in place.
    EXPECT_FALSE(fs::exists(made)) << "the private folder is ours to remove";
    EXPECT_TRUE(fs::is_regular_file(world->Dir() / "common" / "Varnoy Software"));
}

TEST_F(StartupTest, AcceleratorsReachTheCommandsOnlyInTheMainWindow) {
    AddDocumentCamera();
    // Built without OnInitDialog, so no accelerator table is loaded yet.
    dlg = std::make_unique<CountingDlg>(world->Services());
    auto* capture = FindControl<QAbstractButton>(dlg.get(), 1018);
    // before the table is loaded a key is a key
    QTest::keyClick(capture, Qt::Key_Space);
    EXPECT_EQ(1, dlg->calls["OnCapture"]) << "without the table the button takes Space and clicks";
    dlg->calls.clear();
    ASSERT_TRUE(dlg->OnInitDialog());
    dlg->show();
    capture->setFocus();
    QSignalSpy clicks(capture, &QAbstractButton::clicked);
    // Once the table is loaded, Space reaches OnCapture directly: the count is 1, not 2, and the
    // button never emits clicked.
    QTest::keyClick(capture, Qt::Key_Space);
    EXPECT_EQ(1, dlg->calls["OnCapture"]);
    EXPECT_EQ(0, clicks.count());

    // Ctrl keys act everywhere in the window; the typed letters o and p only where no text is typed
    dlg->OnNamingPrefix();  // the counter takes input in prefix naming only
    auto* counter = FindControl<QLineEdit>(dlg.get(), 1060);
    auto* exposure = FindControl<QLineEdit>(dlg.get(), 1043);
    // An editable combo and a spin box join the window so that other kinds of text-taking controls
    // are covered too.
    auto* combo = new QComboBox(dlg.get());  // controls of other kinds that take text
    combo->setEditable(true);
    auto* spin = new QSpinBox(dlg.get());
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* command;
        bool inText;  // acts while the focus is in a control that takes text
    };
    const Row rows[] = {{Qt::Key_E, Qt::ControlModifier, "OnCapture", true},
                        {Qt::Key_Q, Qt::ControlModifier, "OnCaptureToPdf", true},
                        {Qt::Key_O, Qt::NoModifier, "OnCaptureToPdf", false},
                        {Qt::Key_P, Qt::NoModifier, "OnPrint", false},
                        {Qt::Key_W, Qt::ControlModifier, "OnPrint", true}};
    const std::pair<QWidget*, bool> targets[] = {
        {capture, false}, {counter, true}, {exposure, true}, {combo, true}, {spin, true}};
    for (const auto& [target, takesText] : targets) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.command) + " in " + target->metaObject()->className());
            dlg->calls.clear();
            QTest::keyClick(target, row.key, row.mods);
            // For example, a plain O in the counter gives 0, Ctrl+E in the counter gives 1, and a
            // plain O on the capture button gives 1.
            EXPECT_EQ(!takesText || row.inText ? 1 : 0, dlg->calls[row.command]);
        }
    }
    // the user types "12p" into the counter: text, no print
    counter->clear();
    dlg->calls.clear();
    // Typed text stays text: p in the middle of input reaches the counter, not OnPrint.
    QTest::keyClicks(counter, QStringLiteral("12p"));
    EXPECT_EQ(0, dlg->calls["OnPrint"]);
    EXPECT_EQ(QStringLiteral("12p"), counter->text());
    // capital O and P are no accelerators
    dlg->calls.clear();
    // Sent directly with Shift held and the text O, the way a typed capital arrives.
    QKeyEvent capitalO(QEvent::KeyPress, Qt::Key_O, Qt::ShiftModifier, QStringLiteral("O"));
    QApplication::sendEvent(capture, &capitalO);
    EXPECT_EQ(0, dlg->calls["OnCaptureToPdf"]);

    // typing in a dialog of its own never triggers them
    QDialog modal(dlg.get());
    auto* edit = new QLineEdit(&modal);
    modal.show();
    dlg->calls.clear();
    QTest::keyClicks(edit, QStringLiteral("op "));
    QTest::keyClick(edit, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(0, dlg->calls["OnCapture"] + dlg->calls["OnCaptureToPdf"] + dlg->calls["OnPrint"]);
    EXPECT_EQ(QStringLiteral("op "), edit->text());
}

TEST_F(StartupTest, MiddleKeyTogglesBarcodeReadingInMode1) {
    AddDocumentCamera();
    // KEYFUNC 1 makes P toggle the barcode button 1048 instead of calling OnPrint.
    world->WriteSysIni({{"OTHER", "KEYFUNC", "1"}});
    ASSERT_TRUE(Start());
    auto* barcode = FindControl<QAbstractButton>(dlg.get(), 1048);
    const bool before = barcode->isChecked();
    QTest::keyClick(dlg.get(), Qt::Key_P);
    EXPECT_NE(before, barcode->isChecked());
    EXPECT_EQ(0, dlg->calls["OnPrint"]);
}

TEST_F(StartupTest, SavedViewOptionsComeBack) {
    AddDocumentCamera();
    // The saved rotation replays OnRotate180 once, the crop type replays OnAutoCrop once, and the
    // loop below checks the restored checked state of five buttons.
    world->WriteSysIni({{"OTHER", "ROTATION", "180"},
                        {"IMAGE", "CUTPAGETYPE", "1"},
                        {"IMAGE", "COLOR", "2"},
                        {"IMAGE", "PDFORTIF", "2"}});
    ASSERT_TRUE(Start());
    EXPECT_EQ(1, dlg->calls["OnRotate180"]);
    EXPECT_EQ(1, dlg->calls["OnAutoCrop"]);
    for (auto [id, on] : {std::pair{1046, true}, {1015, true}, {1036, true}, {1037, false}, {1045, false}})
        EXPECT_EQ(on, FindControl<QAbstractButton>(dlg.get(), id)->isChecked()) << id;
}

TEST_F(StartupTest, SnapshotButtonOfTheCameraCaptures) {
    AddDocumentCamera();
    ASSERT_TRUE(Start());
    // Post queues message 1125 rather than handling it at once; OnCapture runs only when the event
    // loop processes it.
    dlg->Post(1125, 0, 0);
    EXPECT_EQ(0, dlg->calls["OnCapture"]) << "posted: handled later";
    QApplication::processEvents();
    EXPECT_EQ(1, dlg->calls["OnCapture"]);
}

}  // namespace
