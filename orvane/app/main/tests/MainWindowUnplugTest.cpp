// The document camera unplugged while a modal dialog or message box of the main window runs, against
// fake cameras: the settings dialog, the camera's property pages (the document camera's, and the portrait
// camera's in views 1 and 5), the free-name dialog of the recognise command, the camera-busy message of a
// camera that came back, and the still-picture wait. The device change waits until the dialog and the
// command that opened it have returned, and is then handled once; while the camera is absent every
// command that needs it does nothing. The continuous-shooting and recording dialogs' cases are in
// MainWindowCaptureDialogsTest.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <functional>

#include "../../tests/AppTestEnvironment.h"
#include "ControlIds.h"
#include "MainWindowSupport.h"
#include "VideoController.h"
#include "source/usb/UsbCameraHost.h"

using namespace mainwintest;
using platform::v4l2::FakeDeviceConfig;
using platform::v4l2::FakeFormat;

namespace {

constexpr const char* kDocVid = "3C4D";  // a model-0 document camera
constexpr const char* kDocPid = "1A2B";
constexpr int kDocNode = 20;
const std::string kUnplugged = "高拍仪设备被拔出或接触不良，请检查！";
const std::string kCameraBusy = "高拍仪设备可能被其他程序占用，请检查";

FakeDeviceConfig Camera(const char* card, std::vector<std::pair<uint32_t, uint32_t>> sizes) {
    FakeDeviceConfig c = ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, std::move(sizes)}});
    c.card = card;
    return c;
}

// The camera's settings pages: each runs its action while it shows, then changes a control and reads
// it back, as the user's page would.
class ScriptedPages : public ICameraPropertyPages {
public:
    void ShowFormatPage(OwnerWindow, ICameraPageModel& model) override { Show("format", model); }
    void ShowCameraPage(OwnerWindow, ICameraPageModel& model) override { Show("camera", model); }
    std::function<void()> whileShown;
    std::vector<std::string> shown;

private:
    void Show(const std::string& page, ICameraPageModel& model) {
        shown.push_back(page + " " + model.DeviceName());
        if (auto action = std::exchange(whileShown, nullptr)) InNestedLoop(action);
        int32_t value = 0;
        model.SetControl(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
        model.GetControl(V4L2_CID_EXPOSURE_AUTO, &value);
        model.Controls();
    }
};

// The main window with a scripted settings dialog that runs an action while it shows.
class UnplugDlg : public COrvaneDlg {
public:
    using COrvaneDlg::COrvaneDlg;
    bool RunSettingsDialog(CSystemInfo& record) override {
        ++settingsDialogs;
        if (auto action = std::exchange(whileSettingsShown, nullptr)) InNestedLoop(action);
        if (edit) edit(record);
        return true;
    }
    std::function<void()> whileSettingsShown;
    std::function<void(CSystemInfo&)> edit;
    int settingsDialogs = 0;
};

class UnplugTest : public ::testing::Test {
protected:
    std::unique_ptr<MainWindowWorld> world;
    ScriptedPages pages;
    RecordingDialogs dialogs;
    std::function<void()> whileNameAsked;
    std::unique_ptr<UnplugDlg> dlg;
    std::shared_ptr<platform::v4l2::FakeV4l2Device> doc, portrait, extra;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        world = std::make_unique<MainWindowWorld>(std::string("unplug_") + info->name());
        UsbCameraHost host;
        host.propertyPages = &pages;
        SetDefaultUsbCameraHost(host);
    }
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        world.reset();
        SetDefaultUsbCameraHost(UsbCameraHost{});
    }
    // The document camera (1280 x 960), with the portrait and additional cameras when asked for;
    // further Sys.ini rows.
    void Start(bool sideCameras = false, std::vector<std::array<std::string, 3>> rows = {}) {
        doc = world->Machine().AddCamera("1-1", kDocVid, kDocPid, kDocNode,
                                         Camera("Document", {{1280, 960}, {640, 480}}));
        if (sideCameras) {
            portrait =
                world->Machine().AddCamera("1-2", "1E4E", "0109", 21, Camera("Portrait", {{640, 480}}));
            extra = world->Machine().AddCamera("1-3", "1E4E", "010A", 22, Camera("Additional", {{640, 480}}));
        }
        rows.push_back({"Device", "Type", "0"});
        rows.push_back({"IMAGE", "DocCamWidth", "1280"});
        rows.push_back({"IMAGE", "DocCamHeight", "960"});
        rows.push_back({"FILE", "FOLDPATH", (world->Dir() / "store").string()});
        rows.push_back({"SOUND", "Play", "false"});
        world->WriteSysIni(rows);
        OrvaneServices s = world->Services();
        s.dialogs = &dialogs;
        s.askName = [this](int, std::string& name) {
            if (auto action = std::exchange(whileNameAsked, nullptr)) InNestedLoop(action);
            name = "page";
            return true;
        };
        dlg = std::make_unique<UnplugDlg>(s);
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_TRUE(Until([&] { return !dlg->docCamera->GetFrame().empty(); }));
    }
    // What the udev watch does when the camera is pulled out.
    void Unplug() {
        world->Machine().Unplug(kDocNode);
        dlg->NotifyDeviceChange();
    }
    template <typename Pred>
    static bool Until(Pred&& pred) {
        return ctltest::WaitUntil([&] {
            QApplication::processEvents();
            return pred();
        });
    }
    // The unplug is handled once the window's own loop runs again.
    bool UnplugHandled() {
        return Until([&] { return !dlg->DeviceChangePending(); }) && dlg->docCamera == nullptr &&
               dlg->portraitCamera == nullptr;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : world->boxes.shown) texts.push_back(m.text);
        return texts;
    }
};

TEST_F(UnplugTest, TheSettingsCommandFinishesWithItsCameraBeforeTheUnplugIsHandled) {
    struct Case {
        const char* what;
        std::function<void(CSystemInfo&)> edit;
    };
    const Case cases[] = {
        {"a new size reopens the camera",
         [](CSystemInfo& s) {
             s.docWidth = 640;
             s.docHeight = 480;
         }},
        {"margins and automatic crop",
         [](CSystemInfo& s) {
             s.cutLeft = 20;
             s.cropMode = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Start();
        const std::weak_ptr<CVideoController> camera = dlg->docCamera;
        dlg->whileSettingsShown = [&] {
            Unplug();
            EXPECT_TRUE(dlg->DeviceChangePending());
            EXPECT_NE(nullptr, dlg->docCamera) << "the dialog's command still has its camera";
        };
        dlg->edit = c.edit;
        dlg->OnSystemSettings();
        EXPECT_TRUE(UnplugHandled());
        EXPECT_TRUE(camera.expired());
        EXPECT_EQ(std::vector<std::string>{kUnplugged}, Texts());
        // absent, the camera's commands do nothing
        dlg->OnSystemSettings();
        EXPECT_EQ(1, dlg->settingsDialogs);
    }
}

TEST_F(UnplugTest, ThePropertyPagesOfTheViewsCameraStayUsableUntilTheyClose) {
    struct Case {
        int view;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {0, {"camera Document"}},
        {1, {"camera Portrait", "camera Additional"}},
        {5, {"camera Portrait", "camera Additional"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        TearDown();
        SetUp();
        Start(true);
        ASSERT_TRUE(dlg->portraitCamera && dlg->extraCamera);
        ASSERT_TRUE(dlg->ShowViewMode(c.view));
        const std::weak_ptr<CVideoController> document = dlg->docCamera, shown = dlg->portraitCamera;
        pages.shown.clear();
        pages.whileShown = [&] { Unplug(); };
        dlg->OnVideoParams();
        EXPECT_EQ(c.pages, pages.shown);
        EXPECT_TRUE(UnplugHandled());
        EXPECT_TRUE(document.expired());
        EXPECT_TRUE(shown.expired());
        EXPECT_NE(nullptr, dlg->extraCamera) << "the additional camera stays";
        EXPECT_EQ(std::vector<std::string>{kUnplugged}, Texts());
    }
    // the format page of the document camera likewise
    TearDown();
    SetUp();
    Start();
    pages.shown.clear();
    pages.whileShown = [&] { Unplug(); };
    dlg->OnFormatPage();
    EXPECT_EQ(std::vector<std::string>{"format Document"}, pages.shown);
    EXPECT_TRUE(UnplugHandled());
    EXPECT_FALSE(doc->IsStreaming());
}

TEST_F(UnplugTest, TheRecogniseCommandUsesItsCameraAfterTheNameDialog) {
    Start(false, {{"FILE", "TypeofImageName", "2"}});
    whileNameAsked = [&] { Unplug(); };
    dlg->OnRecognize();
    ASSERT_EQ(1u, dialogs.ocrImages.size()) << "the frame was taken from the camera still there";
    EXPECT_TRUE(UnplugHandled());
    EXPECT_EQ(std::vector<std::string>{kUnplugged}, Texts());
}

TEST_F(UnplugTest, AnUnplugDuringTheBusyMessageOfACameraThatCameBackWaitsForIt) {
    Start(false, {{"IMAGE", "CutLeft", "40"},
                  {"IMAGE", "CutTop", "40"},
                  {"IMAGE", "CutRight", "40"},
                  {"IMAGE", "CutBottom", "40"}});
    Unplug();
    ASSERT_EQ(nullptr, dlg->docCamera);
    // it comes back but cannot stream; while its message is open it is pulled out again
    doc->FailStreamOnWith(EBUSY);
    world->Machine().Plug(kDocNode);
    world->boxes.whileShown = [&] {
        InNestedLoop([&] {
            Unplug();
            EXPECT_NE(nullptr, dlg->docCamera);
        });
    };
    dlg->NotifyDeviceChange();
    EXPECT_TRUE(UnplugHandled());
    EXPECT_EQ((std::vector<std::string>{kUnplugged, kCameraBusy, kUnplugged}), Texts());
}

TEST_F(UnplugTest, AnUnplugDuringTheStillPictureWaitIsHandledAfterIt) {
    Start();
    // the wait pumps the window's messages; the udev watch fires meanwhile
    QTimer::singleShot(0, dlg.get(), [&] { Unplug(); });
    const int level = QThread::currentThread()->loopLevel();
    while (!dlg->DeviceChangePending()) {
        COrvaneDlg::PumpMessages();
        ASSERT_NE(nullptr, dlg->docCamera);
        ASSERT_EQ(level, QThread::currentThread()->loopLevel());
    }
    EXPECT_TRUE(UnplugHandled());
    EXPECT_EQ(std::vector<std::string>{kUnplugged}, Texts());
}

TEST_F(UnplugTest, WhileTheCameraIsAbsentItsCommandsDoNothing) {
    Start();
    Unplug();
    ASSERT_EQ(nullptr, dlg->docCamera);
    world->boxes.shown.clear();
    const int counter = dlg->settings.counter;
    // capture, PDF, print, recognise, record, property and format pages, focus, settings, rotations,
    // crops, merge, PDF and TIFF boxes, automatic exposure
    for (int id : {1018, 1024, 1023, 1034, 1083, 1003, 1002, 1081, 1041, 1010, 1011, 1008, 1032, 1046, 1047,
                   1035, 1036, 1037, 1056}) {
        SCOPED_TRACE(id);
        dlg->OnCommand(id);
        for (int box : {1035, 1036, 1037})
            EXPECT_FALSE(FindControl<QAbstractButton>(dlg.get(), box)->isChecked()) << box;
    }
    EXPECT_TRUE(world->boxes.shown.empty());
    EXPECT_TRUE(pages.shown.empty());
    EXPECT_EQ(0, dialogs.opened);
    EXPECT_EQ(0, dlg->settingsDialogs);
    EXPECT_EQ(counter, dlg->settings.counter);
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(dlg->settings.effectiveFolder, ec)) << "no file written";
}

}  // namespace
