// The main window keeping its cameras in step while it runs, against fake cameras: the document camera
// unplugged and plugged back, the settings command applying sizes and switches, the page-orientation
// thread with a scripted detector, and the exchange with the outside image program over the shared
// mapping and the message bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../../tests/AppTestEnvironment.h"
#include "OrvaneMessages.h"
#include "BusWindow.h"
#include "ControlIds.h"
#include "MainWindowSupport.h"
#include "SharedMemory.h"
#include "VideoController.h"
#include "preview/PreviewWidget.h"

using namespace mainwintest;
using imaging::MessageIcon;
using platform::AutoResetEvent;
using platform::v4l2::FakeDeviceConfig;
using platform::v4l2::FakeFormat;
using platform::v4l2::FakeV4l2Device;
using namespace std::chrono_literals;

namespace {

constexpr const char* kDocVid = "3C4D";  // a model-0 document camera
constexpr const char* kDocPid = "1A2B";
constexpr int kDocNode = 20;

FakeDeviceConfig Camera(const char* card, std::vector<std::pair<uint32_t, uint32_t>> sizes) {
    FakeDeviceConfig c = ctltest::SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, std::move(sizes)}});
    c.card = card;
    return c;
}

// A detector whose answers are scripted; it loads its template or not.
class ScriptedDetector : public orientation::IOrientationDetector {
public:
    ScriptedDetector(bool loads, std::deque<int> answers) : loads_(loads), answers_(std::move(answers)) {}
    bool Initialize(const char*) override { return loads_; }
    bool Detect(cv::Mat, int* angle, bool) override {
        *angle = 0;
        if (answers_.empty()) return false;
        *angle = answers_.front();
        answers_.pop_front();
        return true;
    }

private:
    bool loads_;
    std::deque<int> answers_;
};

// The continuous-shooting dialog as far as the device change sees it: it notes whether the document
// camera still existed when it was deleted.
class NotingDialog : public QDialog {
public:
    NotingDialog(std::vector<std::string>& log, std::weak_ptr<CVideoController> camera)
        : log_(log), camera_(std::move(camera)) {}
    ~NotingDialog() override { log_.push_back(camera_.expired() ? "dialog after camera" : "dialog"); }

private:
    std::vector<std::string>& log_;
    std::weak_ptr<CVideoController> camera_;
};

// The main window with the settings dialog scripted and the orientation steps noted.
class DeviceDlg : public COrvaneDlg {
public:
    using COrvaneDlg::COrvaneDlg;
    bool RunSettingsDialog(CSystemInfo& record) override {
        if (!edit) return false;
        edit(record);
        return true;
    }
    void StopOrientationThread() override {
        if (orientationThread) log.push_back(docCamera ? "orientation" : "orientation after camera");
        COrvaneDlg::StopOrientationThread();
    }
    int64_t OnOrientationResult(uintptr_t wParam, intptr_t lParam) override {
        const int64_t result = COrvaneDlg::OnOrientationResult(wParam, lParam);
        if (wParam == 1) rotations.push_back(docRotation);
        return result;
    }
    std::function<void(CSystemInfo&)> edit;
    std::vector<std::string> log;
    std::vector<int> rotations;
};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DeviceTest : public ::testing::Test {
protected:
    std::unique_ptr<MainWindowWorld> world;
    std::unique_ptr<DeviceDlg> dlg;
    std::shared_ptr<FakeV4l2Device> doc, portrait, extra;
    // Orientation turns handed out before the thread waits for its stop event.
    std::shared_ptr<std::atomic<int>> turns = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::deque<int>> answers = std::make_shared<std::deque<int>>();
    bool detectorLoads = true;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        world = std::make_unique<MainWindowWorld>(std::string("mwd_") + info->name());
    }
    void TearDown() override {
        if (dlg) dlg->DestroyWindow();
        dlg.reset();
        world.reset();
    }
    void AddCameras(bool withPortrait, bool withExtra,
                    FakeDeviceConfig document = Camera("Document", {{1280, 960}, {640, 480}})) {
        doc = world->Machine().AddCamera("1-1", kDocVid, kDocPid, kDocNode, std::move(document));
        if (withPortrait)
            portrait =
                world->Machine().AddCamera("1-2", "1E4E", "0109", 21, Camera("Portrait", {{640, 480}}));
        if (withExtra)
            extra = world->Machine().AddCamera("1-3", "1E4E", "010A", 22, Camera("Additional", {{640, 480}}));
    }
    // Sys.ini of a model-0 camera at 1280 x 960 with further rows.
    void WriteSysIni(std::vector<std::array<std::string, 3>> rows = {}) {
        rows.push_back({"Device", "Type", "0"});
        rows.push_back({"IMAGE", "DocCamWidth", "1280"});
        rows.push_back({"IMAGE", "DocCamHeight", "960"});
        world->WriteSysIni(rows);
    }
    OrvaneServices Services() {
        OrvaneServices s = world->Services();
        s.orientationDetector = [this, loads = detectorLoads, script = answers] {
            return std::make_unique<ScriptedDetector>(loads, *script);
        };
        s.orientationWait = [left = turns](AutoResetEvent& stop) {
            if (left->load() > 0) {
                --*left;
                return stop.WaitFor(0ms);
            }
            stop.Wait();
            return true;
        };
        return s;
    }
    bool Start(const std::string& exchangeText = {}) {
        dlg = std::make_unique<DeviceDlg>(Services(), exchangeText);
        return dlg->OnInitDialog();
    }
    // The window with only the document camera, from the stored 1280 x 960.
    bool StartWithDocumentCamera() {
        AddCameras(false, false);
        WriteSysIni();
        return Start();
    }
    // The same in a fresh world, for the next case of a table.
    bool RestartWithDocumentCamera() {
        TearDown();
        SetUp();
        return StartWithDocumentCamera();
    }
    // Waits, handling the window's events, until pred holds.
    template <typename Pred>
    static bool Until(Pred&& pred) {
        return ctltest::WaitUntil([&] {
            QApplication::processEvents();
            return pred();
        });
    }
    static bool FrameOfSize(const std::shared_ptr<CVideoController>& camera, int width, int height) {
        return camera && Until([&] {
                   const cv::Mat frame = camera->GetFrame();
                   return frame.cols == width && frame.rows == height;
               });
    }
    int VisiblePreviews() const {
        int shown = 0;
        for (const auto* w : dlg->findChildren<CPreviewWidget*>()) shown += w->isHidden() ? 0 : 1;
        return shown;
    }
    bool Checked(int id) const { return FindControl<QAbstractButton>(dlg.get(), id)->isChecked(); }
    const apptest::ShownMessage* LastMessage() const {
        return world->boxes.shown.empty() ? nullptr : &world->boxes.shown.back();
    }
};

// --- device change ---

TEST_F(DeviceTest, UnplugEndsTheGrabbersFirstAndReplugBringsTheDocumentViewBack) {
    AddCameras(true, true);
    // margins of 40 pixels: the frames are 1200 x 880
    WriteSysIni({{"IMAGE", "CutLeft", "40"},
                 {"IMAGE", "CutTop", "40"},
                 {"IMAGE", "CutRight", "40"},
                 {"IMAGE", "CutBottom", "40"}});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(dlg->portraitCamera && dlg->extraCamera);
    ASSERT_TRUE(FrameOfSize(dlg->docCamera, 1200, 880));
    // the portrait view, the document camera turned, a crop box, a continuous-shooting dialog and the
    // orientation thread running
    ASSERT_TRUE(dlg->ShowDocumentPortraitView());
    dlg->OnRotateRight();
    dlg->OnCustomCrop();
    dlg->continuousDlg = std::make_unique<NotingDialog>(dlg->log, dlg->docCamera);
    dlg->StartOrientationThread();
    const std::weak_ptr<CVideoController> oldDoc = dlg->docCamera, oldPortrait = dlg->portraitCamera;
    const std::shared_ptr<CVideoController> keptExtra = dlg->extraCamera;

    // another device comes or goes: nothing changes
    EXPECT_EQ(1, dlg->OnDeviceChange(0, 0));
    EXPECT_EQ(oldDoc.lock(), dlg->docCamera);
    EXPECT_TRUE(world->boxes.shown.empty());

    world->Machine().Unplug(kDocNode);
    EXPECT_EQ(1, dlg->OnDeviceChange(0, 0));
    EXPECT_EQ((std::vector<std::string>{"dialog", "orientation"}), dlg->log);
    EXPECT_EQ(nullptr, dlg->continuousDlg);
    EXPECT_EQ(nullptr, dlg->orientationThread);
    EXPECT_EQ(nullptr, dlg->docCamera);
    EXPECT_EQ(nullptr, dlg->portraitCamera);
    EXPECT_TRUE(oldDoc.expired());
    EXPECT_TRUE(oldPortrait.expired());
    EXPECT_EQ(keptExtra, dlg->extraCamera);
    EXPECT_EQ(0, dlg->docRotation);
    ASSERT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(dlg->messageTexts[kTextUnplugged], LastMessage()->text);
    EXPECT_EQ("高拍仪设备被拔出或接触不良，请检查！", LastMessage()->text);
    EXPECT_EQ(MessageIcon::Error, LastMessage()->icon);
    // further events while it is away change nothing
    EXPECT_EQ(1, dlg->OnDeviceChange(0, 0));
    EXPECT_EQ(1u, world->boxes.shown.size());

    world->Machine().Plug(kDocNode);
    EXPECT_EQ(1, dlg->OnDeviceChange(0, 0));
    ASSERT_NE(nullptr, dlg->docCamera);
    EXPECT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(0, dlg->settings.viewMode);
    EXPECT_EQ(0, dlg->settings.cropMode);
    EXPECT_TRUE(Checked(1045));
    EXPECT_FALSE(Checked(1046));
    EXPECT_FALSE(Checked(1047));
    // the document preview alone, unturned, with its margins again
    EXPECT_TRUE(FrameOfSize(dlg->docCamera, 1200, 880));
    EXPECT_TRUE(doc->IsStreaming());
    ASSERT_NE(nullptr, dlg->portraitCamera);
    EXPECT_FALSE(portrait->IsStreaming());
    EXPECT_FALSE(extra->IsStreaming());
    EXPECT_EQ(1, VisiblePreviews());
    EXPECT_EQ(0, dlg->docRotation);
    // the orientation thread is not started again by a replug
    EXPECT_EQ(nullptr, dlg->orientationThread);
}

TEST_F(DeviceTest, ADocumentCameraThatComesBackButFailsIsHandled) {
    struct Case {
        const char* what;
        bool failOpen;
        bool present;
        bool busyMessage;
    };
    for (const Case& c : {Case{"open fails", true, false, false}, Case{"start fails", false, true, true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RestartWithDocumentCamera());
        world->Machine().Unplug(kDocNode);
        dlg->OnDeviceChange(0, 0);
        ASSERT_EQ(nullptr, dlg->docCamera);
        if (c.failOpen) doc->FailOpenWith(EBUSY);
        if (!c.failOpen) doc->FailStreamOnWith(EBUSY);
        world->Machine().Plug(kDocNode);
        EXPECT_EQ(1, dlg->OnDeviceChange(0, 0));
        EXPECT_EQ(c.present, dlg->docCamera != nullptr);
        ASSERT_EQ(c.busyMessage ? 2u : 1u, world->boxes.shown.size());
        if (c.busyMessage) {
            EXPECT_EQ(dlg->messageTexts[kTextCameraBusy], LastMessage()->text);
            EXPECT_EQ(MessageIcon::Error, LastMessage()->icon);
        }
    }
}

TEST_F(DeviceTest, TheNetworkScannerIsNotProbedOnUsbEvents) {
    ASSERT_TRUE(StartWithDocumentCamera());
    // a document camera of model 18 is the network scanner, which no USB probe finds
    dlg->settings.cameraModel = 18;
    world->Machine().Unplug(kDocNode);
    const auto camera = dlg->docCamera;
    EXPECT_EQ(1, dlg->OnDeviceChange(0, 0));
    EXPECT_EQ(camera, dlg->docCamera);
    EXPECT_TRUE(world->boxes.shown.empty());
}

// --- orientation thread ---

TEST_F(DeviceTest, DetectedAnglesTurnTheDocumentPreviewBack) {
    AddCameras(false, false);
    WriteSysIni();
    *answers = {90, 270};
    *turns = 2;
    ASSERT_TRUE(Start());
    EXPECT_EQ(nullptr, dlg->orientationThread);  // the check is off in Sys.ini
    dlg->StartOrientationThread();
    ASSERT_TRUE(Until([&] { return dlg->rotations.size() == 2; }));
    EXPECT_EQ((std::vector<int>{270, 0}), dlg->rotations);
    EXPECT_NE(nullptr, dlg->orientationThread);
    // the preview is upright again
    EXPECT_TRUE(FrameOfSize(dlg->docCamera, 1280, 960));
}

TEST_F(DeviceTest, AnOrientationThreadThatEndsByItselfIsJoinedAndForgotten) {
    AddCameras(false, false);
    WriteSysIni({{"IMAGE", "DOCCHECK", "TRUE"}});
    detectorLoads = false;  // the template cannot be loaded
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Until([&] { return dlg->orientationThread == nullptr; }));
    EXPECT_TRUE(dlg->rotations.empty());
    EXPECT_EQ(0, dlg->docRotation);
}

TEST_F(DeviceTest, OrientationCheckSwitchedOnAndOffTwiceLeavesNoThread) {
    ASSERT_TRUE(StartWithDocumentCamera());
    for (int round = 0; round < 2; ++round) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::to_string(round) + (on ? " on" : " off"));
            dlg->edit = [on](CSystemInfo& s) { s.orientationCheck = on; };
            dlg->OnSystemSettings();
            EXPECT_EQ(on, dlg->orientationThread != nullptr);
            EXPECT_EQ(on ? "TRUE" : "FALSE", world->Read("IMAGE", "DOCCHECK"));
        }
    }
    EXPECT_TRUE(world->boxes.shown.empty());
}

// --- settings command ---

TEST_F(DeviceTest, SettingsApplyReopensTheDocumentCameraOrSavesNothing) {
    struct Case {
        const char* what;
        bool failStart;
        bool unplug;
        bool saved;
        int text;  // -1: no message
    };
    const Case cases[] = {
        {"applied", false, false, true, -1},
        {"the new size cannot start", true, false, false, kTextDocumentSizeBusy},
        {"the camera is not found", false, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RestartWithDocumentCamera());
        ASSERT_TRUE(FrameOfSize(dlg->docCamera, 1280, 960));
        dlg->settings.Save();
        const std::string before = FileBytes(world->SysIni());
        if (c.failStart) doc->FailStreamOnWith(EBUSY);
        if (c.unplug) world->Machine().Unplug(kDocNode);
        dlg->edit = [](CSystemInfo& s) {
            s.docWidth = 640;
            s.docHeight = 480;
            s.cutLeft = 20;
        };
        dlg->OnSystemSettings();
        // the new values are in memory in every case
        EXPECT_EQ(640, dlg->settings.docWidth);
        if (c.text < 0) {
            EXPECT_TRUE(world->boxes.shown.empty());
        } else {
            ASSERT_EQ(1u, world->boxes.shown.size());
            EXPECT_EQ(dlg->messageTexts[c.text], LastMessage()->text);
            EXPECT_EQ("文档设备可能被占用，所选分辨率无法启用", LastMessage()->text);
            EXPECT_EQ(MessageIcon::Error, LastMessage()->icon);
        }
        if (c.saved) {
            EXPECT_EQ("640", world->Read("IMAGE", "DocCamWidth"));
            // the camera runs at the new size, with the new left margin
            EXPECT_TRUE(FrameOfSize(dlg->docCamera, 620, 480));
        } else {
            EXPECT_EQ(before, FileBytes(world->SysIni()));
        }
    }
}

TEST_F(DeviceTest, SettingsApplyRestartsThePortraitCameraOnlyWhenBothSidesChange) {
    AddCameras(true, false);
    WriteSysIni({{"IMAGE", "PorCamWidth", "640"}, {"IMAGE", "PorCamHeight", "480"}});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(dlg->ShowPortraitView());
    ASSERT_TRUE(portrait->IsStreaming());
    // The portrait camera is made to fail its next start: only a restart shows text 11.
    portrait->FailStreamOnWith(EBUSY);
    dlg->edit = [](CSystemInfo& s) { s.portraitWidth = 320; };
    dlg->OnSystemSettings();
    EXPECT_TRUE(world->boxes.shown.empty());
    EXPECT_EQ("320", world->Read("IMAGE", "PorCamWidth"));

    dlg->portraitCamera->Stop();  // so that a restart really starts the stream
    dlg->edit = [](CSystemInfo& s) {
        s.portraitWidth = 640;
        s.portraitHeight = 360;
    };
    dlg->OnSystemSettings();
    ASSERT_EQ(1u, world->boxes.shown.size());
    EXPECT_EQ(dlg->messageTexts[kTextSideSizeBusy], LastMessage()->text);
    EXPECT_EQ("人像设备可能被占用，所选分辨率无法启用", LastMessage()->text);
    EXPECT_EQ("320", world->Read("IMAGE", "PorCamWidth"));  // not saved
}

TEST_F(DeviceTest, SettingsApplyOfAutomaticCropAndBarcodeFolders) {
    ASSERT_TRUE(StartWithDocumentCamera());
    dlg->edit = [](CSystemInfo& s) {
        s.cropMode = 1;
        s.barcodeFolders = 1;
        s.readBarcodes = 0;
    };
    dlg->OnSystemSettings();
    EXPECT_TRUE(dlg->docCamera->IsAutoCrop());
    EXPECT_FLOAT_EQ(0.01f, dlg->docCamera->AutoCropSensitivity());
    EXPECT_TRUE(Checked(1046));
    EXPECT_EQ(1, dlg->settings.cropMode);
    EXPECT_EQ(1, dlg->settings.readBarcodes);
    EXPECT_TRUE(Checked(1048));
    for (int id : {1035, 1036, 1037, 1048})
        EXPECT_FALSE(FindControl<QWidget>(dlg.get(), id)->isEnabled()) << id;

    dlg->edit = [](CSystemInfo& s) { s.barcodeFolders = 0; };
    dlg->OnSystemSettings();
    for (int id : {1035, 1036, 1037, 1048})
        EXPECT_TRUE(FindControl<QWidget>(dlg.get(), id)->isEnabled()) << id;

    EXPECT_TRUE(world->boxes.shown.empty());
}

// --- the window's messages, by their numbers ---

TEST_F(DeviceTest, EachMessageNumberReachesItsHandler) {
    AddCameras(false, false);
    WriteSysIni({{"FILE", "TypeofImageName", "0"}, {"IMAGE", "INDEX", "12"}});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(FrameOfSize(dlg->docCamera, 1280, 960));
    // 1057 (the region-select window's) and numbers the window does not know: 0, nothing happens
    for (uint32_t number : {1057u, 1058u, 1071u, 1074u, 1126u}) EXPECT_EQ(0, dlg->OnWndMsg(number, 0, 0));
    EXPECT_EQ(12, dlg->settings.counter);
    // 1075 from the prefix combobox: the counter starts again
    EXPECT_EQ(0, dlg->OnWndMsg(1075, 0, 0));
    EXPECT_EQ(0, dlg->settings.counter);
    // 1125, the camera's own button: a capture
    EXPECT_EQ(0, dlg->OnWndMsg(1125, 0, 0));
    EXPECT_EQ(1, dlg->settings.counter);
    // 1072 from the continuous-shooting dialog: (0) a capture, (1) the dialog ends
    dlg->continuousDlg = std::make_unique<QDialog>();
    EXPECT_EQ(0, dlg->OnWndMsg(1072, 0, 0));
    EXPECT_EQ(2, dlg->settings.counter);
    EXPECT_EQ(0, dlg->OnWndMsg(1072, 1, 0));
    EXPECT_EQ(nullptr, dlg->continuousDlg);
    // 1073 from the multi-page dialog: it goes
    dlg->multiPageDlg = std::make_unique<QDialog>();
    EXPECT_EQ(1, dlg->OnWndMsg(1073, 0, 0));
    EXPECT_EQ(nullptr, dlg->multiPageDlg);
    // 1076 from the orientation thread: the preview turns back by the angle
    EXPECT_EQ(0, dlg->OnWndMsg(1076, 1, 90));
    EXPECT_EQ(270, dlg->docRotation);
    // 1077 from the merge dialog: its file joins the strip and the dialog is forgotten
    const std::string merged = dlg->Thumbnails()[0]->GetPath();
    ASSERT_FALSE(merged.empty());
    auto* merge = new QDialog(dlg.get());
    dlg->mergeDlg = merge;
    dlg->SetPendingMergeFile(merged);
    EXPECT_EQ(0, dlg->OnWndMsg(1077, reinterpret_cast<uintptr_t>(merge), 0));
    EXPECT_EQ(nullptr, dlg->mergeDlg);
    EXPECT_EQ(merged, dlg->Thumbnails()[2]->GetPath());
    // 1104 from a thumbnail item: a right click remembers the item for its menu
    EXPECT_EQ(0, dlg->OnWndMsg(1104, 1, 2));
    EXPECT_EQ(1, dlg->menuItemIndex);
    // 1280 from the image program: without its mapping the answer is 2
    EXPECT_EQ(2, dlg->OnWndMsg(1280, 0, 0));
    EXPECT_TRUE(world->boxes.shown.empty());
    // the two numbers no window of these tests receives: the inspect thread's page state for the
    // continuous-shooting dialog, the OCR worker's progress for its dialog
    EXPECT_EQ(1074u, WM_INSPECT_STATE);
    EXPECT_EQ(1224u, WM_OCR_PROGRESS);
}

// --- messages of outside programs ---

TEST_F(DeviceTest, ResetCounterMessageStartsTheCounterAtZero) {
    AddCameras(false, false);
    WriteSysIni({{"IMAGE", "INDEX", "12"}});
    ASSERT_TRUE(Start());
    EXPECT_EQ(12, dlg->shownCounter);
    EXPECT_EQ(0, dlg->OnWndMsg(1075, 0, 0));
    EXPECT_EQ(0, dlg->shownCounter);
    EXPECT_EQ(0, dlg->settings.counter);
    EXPECT_EQ(QStringLiteral("0"), FindControl<QLineEdit>(dlg.get(), 1060)->text());
}

class PublishTest : public DeviceTest {
protected:
    static constexpr const char* kMapping = "OrvaneImageDataMap";
    void SetUp() override {
        DeviceTest::SetUp();
        platform::winmsg::SharedMemory::Remove(kMapping);
    }
    void TearDown() override {
        DeviceTest::TearDown();
        platform::winmsg::SharedMemory::Remove(kMapping);
    }
};

TEST_F(PublishTest, WithoutTheMappingTheAnswerIs2AndWithItTheImageWindowIsTold) {
    std::vector<uint32_t> told;
    platform::winmsg::BusWindow image;
    image.SetHandler([&](uint32_t msg, int64_t, int64_t) {
        told.push_back(msg);
        return int64_t{0};
    });
    ASSERT_TRUE(image.Register("Image"));
    dlg = std::make_unique<DeviceDlg>(Services(), "/home/user/Pellory/IMG_0001.jpg");
    EXPECT_EQ(2, dlg->OnWndMsg(1280, 0, 0));
    EXPECT_FALSE(dlg->exchangeMapping.IsOpen());
    // an empty mapping is there, but no view of it can be made: 0, and the image window is not told
    const std::string object = platform::winmsg::SharedMemory::ObjectName(kMapping);
    const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(0, dlg->OnWndMsg(1280, 0, 0));
    EXPECT_FALSE(dlg->exchangeMapping.IsOpen());
    ASSERT_TRUE(platform::winmsg::SharedMemory::Remove(kMapping));

    platform::winmsg::SharedMemory mapping;
    ASSERT_TRUE(mapping.Create(kMapping, 4096));
    EXPECT_EQ(0, dlg->OnWndMsg(1280, 0, 0));
    EXPECT_EQ("/home/user/Pellory/IMG_0001.jpg", std::string(static_cast<const char*>(mapping.Data())));
    ASSERT_TRUE(Until([&] { return !told.empty(); }));
    EXPECT_EQ(std::vector<uint32_t>{1281}, told);

    // the mapping is opened once and kept: the second message writes through the same view
    const void* view = dlg->exchangeMapping.Data();
    std::memset(mapping.Data(), 0, mapping.Size());
    EXPECT_EQ(0, dlg->OnWndMsg(1280, 0, 0));
    EXPECT_EQ(view, dlg->exchangeMapping.Data());
    EXPECT_EQ("/home/user/Pellory/IMG_0001.jpg", std::string(static_cast<const char*>(mapping.Data())));
    ASSERT_TRUE(Until([&] { return told.size() == 2; }));
}

TEST_F(PublishTest, TheTextIsCutToTheMappingAndTo255BytesAndEndsWithItsTerminator) {
    struct Case {
        size_t mappingSize;
        size_t textSize;
        size_t written;  // text bytes; the terminator follows them
    };
    for (const Case& c : {Case{8, 20, 7}, Case{4096, 300, 255}, Case{64, 10, 10}, Case{1, 5, 0}}) {
        SCOPED_TRACE(std::to_string(c.mappingSize) + " " + std::to_string(c.textSize));
        platform::winmsg::SharedMemory::Remove(kMapping);
        std::string text;
        for (size_t i = 0; i < c.textSize; ++i) text += static_cast<char>('A' + i % 26);
        platform::winmsg::SharedMemory mapping;
        ASSERT_TRUE(mapping.Create(kMapping, c.mappingSize));
        auto* bytes = static_cast<char*>(mapping.Data());
        std::memset(bytes, '#', c.mappingSize);
        dlg = std::make_unique<DeviceDlg>(Services(), text);
        EXPECT_EQ(0, dlg->OnPublishImagePath());
        EXPECT_EQ(text.substr(0, c.written) + '\0', std::string(bytes, c.written + 1));
        EXPECT_EQ(std::string(c.mappingSize - c.written - 1, '#'),
                  std::string(bytes + c.written + 1, c.mappingSize - c.written - 1));
        // Past the end of a small object the page is the object's own: nothing lands there.
        if (c.mappingSize < c.textSize) {
            EXPECT_EQ(std::string(c.textSize - c.mappingSize, '\0'),
                      std::string(bytes + c.mappingSize, c.textSize - c.mappingSize));
        }
        dlg.reset();
    }
}

// The image program may change the size of its object at any time; a publish writes within the size the
// object has then, and never past its end (which would kill Orvane with SIGBUS).
TEST_F(PublishTest, AnObjectShrunkBetweenTwoPublishesIsWrittenWithinItsNewSize) {
    const std::string path = "/home/user/Pellory/IMG_0001.jpg";
    platform::winmsg::SharedMemory mapping;
    ASSERT_TRUE(mapping.Create(kMapping, 4096));
    const int fd = ::shm_open(platform::winmsg::SharedMemory::ObjectName(kMapping).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // What the object holds now, read through the descriptor (a view of the test's own could fault).
    const auto contents = [fd] {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return std::string("?");
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), 0) != st.st_size) return std::string("?");
        return bytes;
    };
    dlg = std::make_unique<DeviceDlg>(Services(), path);
    EXPECT_EQ(0, dlg->OnPublishImagePath());
    EXPECT_EQ(path + '\0', contents().substr(0, path.size() + 1));

    ASSERT_EQ(0, ::ftruncate(fd, 10));
    EXPECT_EQ(0, dlg->OnPublishImagePath());
    EXPECT_EQ(path.substr(0, 9) + '\0', contents());  // the size stays the image program's

    ASSERT_EQ(0, ::ftruncate(fd, 0));
    EXPECT_EQ(0, dlg->OnPublishImagePath());
    EXPECT_EQ("", contents());

    ASSERT_EQ(0, ::ftruncate(fd, 4096));
    EXPECT_EQ(0, dlg->OnPublishImagePath());
    EXPECT_EQ(path + '\0', contents().substr(0, path.size() + 1));
    EXPECT_EQ(4096u, contents().size());
    ::close(fd);
}

}  // namespace
