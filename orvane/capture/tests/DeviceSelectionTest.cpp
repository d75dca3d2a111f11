/*
 * Tests how a camera is identified by its id pair, how model defaults fill CSystemInfo, and how a
 * capture device is chosen. The CameraModelTable tests drive IdentifyCameraModel,
 * ApplyModelDefaults and FitCaptureSize directly on hand-set records. SelectionTest attaches fake
 * cameras to a FakeMachine and points ORVANE_EXE_DIR at an empty folder, so no scanner library is
 * found. ScannerTest adds a simulated streamer library with a scenario file and holds its own
 * handle to read call counters. The BrandingRecord's matched id list and the environment variable
 * are shared between tests and are reset in SetUp and TearDown.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "CBrandingData.h"
#include "CSystemInfo.h"
#include "CameraModels.h"
#include "ControllerTestSupport.h"
#include "DeviceSelection.h"
#include "NetworkScanner.h"
#include "VideoController.h"
#include "source/usb/DeviceLookup.h"

using namespace ctltest;

namespace {

// ---- the model table ----

TEST(CameraModelTable, EveryRowInOrderAndNothingElse) {
    // Each row gives the model and stillCapability expected for one id pair, with -1 where no
    // model matches.
    struct Row {
        const char* vid;
        const char* pid;
        int model;
        int still;
    };
    // The rows show that a pid of exactly "0" gives model 18 whatever the vid, even an empty one,
    // while "00" does not.
    const Row rows[] = {
        {"3C4D", "1A2B", 0, 0},
        {"3C4D", "2B1A", 1, 0},
        {"3C4D", "1B2C", 2, 0},
        {"3C4D", "192A", 4, 0},
        {"1C4D", "1A2B", 3, 0},
        {"2B16", "6689", 5, 0},
        {"3C4D", "A1F4", 8, 0},
        {"3C4D", "A320", 9, 0},
        {"3C4D", "A3E8", 10, 0},
        {"0C4D", "A3E8", 10, 0},
        {"3C4D", "53E8", 14, 0},
        {"3C4D", "A4B0", 11, 0},
        {"1772", "1012", 13, -1},
        {"05DA", "F052", 12, 0},
        {"3C4D", "B514", 15, 2},
        {"3C4D", "B640", 16, 2},
        {"3C4D", "B708", 17, 2},
        {"3C4D", "B1F4", 6, -1},
        {"3C4D", "A0C8", 7, -1},
        {"3C4D", "0", 18, -1},
        {"192.168.1.20", "0", 18, -1},
        {"", "0", 18, -1},
        // case-sensitive: lower-case ids match nothing
        {"3c4d", "1A2B", -1, -1},
        {"3C4D", "1a2b", -1, -1},
        {"0c4d", "A3E8", -1, -1},
        {"05da", "f052", -1, -1},
        // near misses
        {"0C4D", "1A2B", -1, -1},
        {"1C4D", "2B1A", -1, -1},
        {"3C4D", "00", -1, -1},
        {"3C4D", "", -1, -1},
        {"1E4E", "0109", -1, -1},
        {"3C4D ", "1A2B", -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.vid) + ":" + row.pid);
        CSystemInfo s;
        s.docVid = row.vid;
        s.docPid = row.pid;
        // A starting value of 99 shows that a miss writes -1 and does not leave the old model in
        // place.
        s.cameraModel = 99;
        IdentifyCameraModel(s);
        EXPECT_EQ(row.model, s.cameraModel);
        EXPECT_EQ(row.still, s.stillCapability);
    }
}

TEST(CameraModelTable, DefaultsOfEveryModel) {
    // mjpgAndStill expects mjpgMode 1 and stillCapture true together.
    struct Row {
        int model, width, height, dpi;
        bool mjpgAndStill;
    };
    const Row rows[] = {
        {0, 2592, 1944, 215, false},  {1, 2592, 1944, 215, false},  {2, 2592, 1944, 215, false},
        {3, 2592, 1944, 215, false},  {4, 2592, 1944, 215, false},  {5, 2592, 1944, 215, false},
        {6, 2592, 1944, 215, false},  {7, 1600, 1200, 133, false},  {8, 2592, 1944, 215, false},
        {9, 3264, 2448, 270, false},  {10, 3742, 2806, 310, false}, {11, 4000, 3000, 330, false},
        {12, 3742, 2806, 310, false}, {13, 3840, 2748, 310, false}, {14, 3742, 2806, 310, false},
        {15, 4160, 3120, 340, true},  {16, 4608, 3456, 370, true},  {17, 4904, 3678, 390, true},
        {18, 2592, 1944, 215, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        CSystemInfo s;
        s.cameraModel = row.model;
        // A pair with one side -1 counts as unset and is replaced whole by the model's size, and
        // portrait becomes 640x480. The fully set extra pair stays.
        s.docWidth = -1;
        s.docHeight = 1000;
        s.portraitWidth = 800;
        s.portraitHeight = -1;
        s.extraWidth = 1024;
        s.extraHeight = 768;
        s.mjpgMode = 0;
        s.stillCapture = false;
        ASSERT_TRUE(ApplyModelDefaults(s));
        EXPECT_EQ(row.width, s.docWidth);
        EXPECT_EQ(row.height, s.docHeight);
        EXPECT_EQ(row.dpi, s.xDpi);
        EXPECT_EQ(row.dpi, s.yDpi);
        // Only models 15, 16 and 17 switch MJPG and still capture on.
        EXPECT_EQ(row.mjpgAndStill ? 1 : 0, s.mjpgMode);
        EXPECT_EQ(row.mjpgAndStill, s.stillCapture);
        EXPECT_EQ(640, s.portraitWidth);
        EXPECT_EQ(480, s.portraitHeight);
        EXPECT_EQ(1024, s.extraWidth);  // a stored size stays
        EXPECT_EQ(768, s.extraHeight);
    }
}

// Identifying a different model clears the stored sizes to -1 and turns still and MJPG off.
// ApplyModelDefaults then refills them for the new model.
TEST(CameraModelTable, SwitchingFromModel15ToModel0ClearsAndRefills) {
    CSystemInfo s;
    s.docVid = "3C4D";
    s.docPid = "B514";
    s.cameraModel = -1;
    IdentifyCameraModel(s);
    ASSERT_EQ(15, s.cameraModel);
    ASSERT_TRUE(ApplyModelDefaults(s));
    EXPECT_EQ(4160, s.docWidth);
    EXPECT_EQ(1, s.mjpgMode);
    EXPECT_TRUE(s.stillCapture);
    s.portraitWidth = 1280;
    s.portraitHeight = 720;
    s.extraWidth = 800;
    s.extraHeight = 600;

    s.docPid = "1A2B";
    IdentifyCameraModel(s);
    EXPECT_EQ(0, s.cameraModel);
    EXPECT_EQ(0, s.stillCapability);
    EXPECT_EQ(-1, s.docWidth);
    EXPECT_EQ(-1, s.docHeight);
    EXPECT_EQ(-1, s.portraitWidth);
    EXPECT_EQ(-1, s.extraHeight);
    EXPECT_FALSE(s.stillCapture);
    EXPECT_EQ(0, s.mjpgMode);
    ASSERT_TRUE(ApplyModelDefaults(s));
    EXPECT_EQ(2592, s.docWidth);
    EXPECT_EQ(1944, s.docHeight);
    EXPECT_EQ(215, s.xDpi);
    EXPECT_EQ(215, s.yDpi);
    EXPECT_EQ(0, s.mjpgMode);
    EXPECT_FALSE(s.stillCapture);
    EXPECT_EQ(640, s.portraitWidth);
}

// When the model does not change, stored sizes, DPI and a user's MJPG choice stay.
TEST(CameraModelTable, SameModelKeepsStoredSizesAndUnknownModelNeedsOne) {
    CSystemInfo s;
    s.docVid = "3C4D";
    s.docPid = "B640";
    s.cameraModel = 16;
    s.docWidth = 2000;
    s.docHeight = 1500;
    s.xDpi = s.yDpi = 100;
    s.mjpgMode = 0;
    IdentifyCameraModel(s);
    ASSERT_TRUE(ApplyModelDefaults(s));
    EXPECT_EQ(2000, s.docWidth);
    EXPECT_EQ(1500, s.docHeight);
    EXPECT_EQ(100, s.xDpi);
    EXPECT_EQ(0, s.mjpgMode);

    // a camera outside the table: usable with a stored size only
    s.docVid = "046D";
    s.docPid = "0825";
    IdentifyCameraModel(s);
    EXPECT_EQ(-1, s.cameraModel);
    // An unknown model with no stored size fails, and it changes nothing.
    EXPECT_FALSE(ApplyModelDefaults(s));
    EXPECT_EQ(-1, s.docWidth);
    EXPECT_EQ(-1, s.portraitWidth);  // nothing changed on failure
    s.docWidth = 1280;
    s.docHeight = 720;
    // With a stored size the call succeeds and fills the portrait default of 640.
    EXPECT_TRUE(ApplyModelDefaults(s));
    EXPECT_EQ(1280, s.docWidth);
    EXPECT_EQ(640, s.portraitWidth);
}

// DPI is filled per axis: only the side left at -1 takes the model's 270.
TEST(CameraModelTable, AnUnsetDpiBesideAStoredSizeTakesTheModelsDpi) {
    CSystemInfo s;
    s.docVid = "3C4D";
    s.docPid = "A320";  // model 9: 270 DPI
    s.cameraModel = 9;
    s.docWidth = 1600;
    s.docHeight = 1200;
    s.xDpi = -1;
    s.yDpi = 150;
    IdentifyCameraModel(s);
    ASSERT_TRUE(ApplyModelDefaults(s));
    EXPECT_EQ(1600, s.docWidth);
    EXPECT_EQ(270, s.xDpi);
    EXPECT_EQ(150, s.yDpi);  // a set DPI stays

    s.docVid = "046D";  // outside the table: no DPI to give
    s.docPid = "0825";
    s.xDpi = -1;
    IdentifyCameraModel(s);
    s.docWidth = 1280;
    s.docHeight = 720;
    ASSERT_TRUE(ApplyModelDefaults(s));
    // No model means no DPI to give, so -1 stays.
    EXPECT_EQ(-1, s.xDpi);
}

// Per the cases, a size is kept when both sides are positive and each fits within the running size
// or the largest model size, 4904x3678. Otherwise the running size is used, or the fallback when
// the running size is empty.
TEST(CameraModelTable, CaptureSizesBeyondTheCameraAndTheTableBecomeTheRunningSize) {
    struct Case {
        int width, height;
        CameraSize running, fallback;
        bool kept;
        int outWidth, outHeight;
    };
    const CameraSize vga{640, 480};
    const std::vector<Case> cases{
        {640, 480, vga, {}, true, 640, 480},
        {2592, 1944, {1280, 960}, {}, true, 2592, 1944},  // scaled up to a model's size
        {4904, 3678, vga, {}, true, 4904, 3678},          // the largest model size
        {320, 240, vga, {}, true, 320, 240},
        {7680, 4320, {7680, 4320}, {}, true, 7680, 4320},  // a camera larger than every model
        {100000, 75000, vga, {}, false, 640, 480},
        {4905, 480, vga, {}, false, 640, 480},
        {640, 3679, vga, {}, false, 640, 480},
        {0, 480, vga, {}, false, 640, 480},
        {640, -1, vga, {}, false, 640, 480},
        {100000, 1944, {}, {2592, 1944}, false, 2592, 1944},  // no running size: the fallback
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        int w = c.width, h = c.height;
        EXPECT_EQ(c.kept, FitCaptureSize(w, h, c.running, c.fallback));
        EXPECT_EQ(c.outWidth, w);
        EXPECT_EQ(c.outHeight, h);
    }
    EXPECT_EQ(4904, ModelCaptureSize(17).width);
    EXPECT_EQ(1944, ModelCaptureSize(0).height);
    // Model numbers outside 0..18 give a zero size.
    EXPECT_EQ(0, ModelCaptureSize(19).width);
    EXPECT_EQ(0, ModelCaptureSize(-1).height);
}

// ---- device selection over fake cameras ----

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty folder stands for the executable's folder, so no scanner library can load.
        noLibrary_ = machine.Dir() / "nolib";
        fs::create_directories(noLibrary_);
        ::setenv("ORVANE_EXE_DIR", noLibrary_.c_str(), 1);
        // The placeholder "x" shows whether selection replaced or cleared the list.
        BrandingRecord().m_matchedDeviceIds = {"x"};
    }
    void TearDown() override { ::unsetenv("ORVANE_EXE_DIR"); }

    FakeMachine machine{"selection"};
    fs::path noLibrary_;
};

// Ids are stored upper case. A table camera wins even when listed after another camera.
TEST_F(SelectionTest, TableCameraAfterOtherCameraIsChosen) {
    machine.AddCamera("1-1", "046d", "0825", 40);  // a web camera outside the table, listed first
    machine.AddCamera("1-2", "3c4d", "a320", 42);
    CSystemInfo s;
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("3C4D", s.docVid);  // upper case
    EXPECT_EQ("A320", s.docPid);
    // The list holds four entries with the chosen pair last, pid before vid.
    const std::vector<std::string> ids{"", "", "A320", "3C4D"};
    EXPECT_EQ(ids, BrandingRecord().m_matchedDeviceIds);
    EXPECT_TRUE(s.portraitVid.empty());
    EXPECT_TRUE(s.extraPid.empty());
    IdentifyCameraModel(s);
    EXPECT_EQ(9, s.cameraModel);
}

// With no table camera, the first camera becomes the document camera and the second becomes the
// portrait camera.
TEST_F(SelectionTest, WithoutTableCameraTheFirstCameraIsChosen) {
    machine.AddCamera("1-1", "046D", "0825", 40);
    machine.AddCamera("1-2", "1E4E", "0109", 42);
    CSystemInfo s;
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("046D", s.docVid);
    EXPECT_EQ("0825", s.docPid);
    EXPECT_EQ("1E4E", s.portraitVid);
    EXPECT_EQ("0109", s.portraitPid);
    IdentifyCameraModel(s);
    EXPECT_EQ(-1, s.cameraModel);
    // Without a stored size an unknown camera has no usable defaults.
    s.docWidth = -1;  // no size stored
    EXPECT_FALSE(ApplyModelDefaults(s));
}

// The A0C8 camera is taken as portrait by fallback, and extra ids found on no attached camera are
// cleared.
TEST_F(SelectionTest, PortraitFallbackAndAdditionalCamera) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    machine.AddCamera("1-2", "1E4E", "A0C8", 42);
    CSystemInfo s;
    s.extraVid = "STALE";
    s.extraPid = "STALE";
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("1E4E", s.portraitVid);
    EXPECT_EQ("A0C8", s.portraitPid);
    EXPECT_TRUE(s.extraVid.empty());
    EXPECT_TRUE(s.extraPid.empty());

    // the first portrait id wins over the fallback; the additional camera is found by its own id
    machine.AddCamera("1-3", "1E4E", "0109", 44);
    machine.AddCamera("1-4", "1E4E", "010A", 46);
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("3C4D", s.docVid);
    EXPECT_EQ("0109", s.portraitPid);
    EXPECT_EQ("1E4E", s.extraVid);
    EXPECT_EQ("010A", s.extraPid);
}

// On failure the stored ids are left as they were.
TEST_F(SelectionTest, NothingAttachedAndNoScannerFails) {
    CSystemInfo s;
    s.docVid = "3C4D";
    s.docPid = "1A2B";
    s.portraitVid = "1E4E";
    EXPECT_FALSE(SelectCaptureDevice(s));
    EXPECT_EQ("3C4D", s.docVid);
    EXPECT_EQ("1E4E", s.portraitVid);
}

TEST_F(SelectionTest, ProbeCorrectsStillAndMjpgByWhatTheCameraOffers) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40,
                      SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}}},
                                   FakeFormat{V4L2_PIX_FMT_MJPEG, {{1280, 960}}}}));
    // The B514 camera offers only YUYV, so it has no MJPG.
    machine.AddCamera("1-2", "3C4D", "B514", 42, SmallCamera({FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}}}}));
    struct Row {
        const char* pid;
        int stillCode;
        bool stillBefore;
        int mjpgBefore;
        bool hasMjpg;
        bool stillAfter;
        int mjpgAfter;
    };
    // Still capture ends off in every row. MJPG mode is cleared only for code 0 or 2 when the
    // camera lacks MJPG.
    const Row rows[] = {
        {"1A2B", 0, true, 1, true, false, 1},    // MJPG offered: kept
        {"1A2B", 0, false, 0, true, false, 0},   // never switched on
        {"B514", 2, true, 1, false, false, 0},   // no still pin, no MJPG
        {"B514", -1, true, 1, false, false, 1},  // code -1: MJPG mode untouched, still off
        {"B514", 1, false, 1, false, false, 1},  // code 1 leaves MJPG mode alone too
        {"FFFF", 0, true, 1, false, false, 0},   // camera gone
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pid) + " code " + std::to_string(row.stillCode));
        CSystemInfo s;
        s.docVid = "3C4D";
        s.docPid = row.pid;
        s.stillCapability = row.stillCode;
        s.stillCapture = row.stillBefore;
        s.mjpgMode = row.mjpgBefore;
        s.docHasStillPin = true;
        ProbeCameraCapabilities(s);
        EXPECT_FALSE(s.docHasStillPin);  // V4L2 cameras have no still pin
        // docHasMjpg follows what the attached camera lists; a pid with no attached camera
        // ("FFFF") gives 0.
        EXPECT_EQ(row.hasMjpg ? 1 : 0, s.docHasMjpg);
        EXPECT_EQ(row.stillAfter, s.stillCapture);
        EXPECT_EQ(row.mjpgAfter, s.mjpgMode);
    }
}

// ---- the network scanner search ----

// The simulated streamer library (CHDSIM_LIBRARY, or an incomplete variant under CHDSIM_VARIANTS_DIR) in
// a folder of its own that stands for the executable's folder, with a scenario whose scanner answers from
// search attempt foundOn (0: never) with address.
class ScannerTest : public SelectionTest {
protected:
    // An empty variant uses the complete simulated library. Otherwise the library comes from the
    // named variant folder, linked in under the name the scan looks for.
    void Use(const std::string& variant, int foundOn, const std::string& address = "") {
        const fs::path dir = machine.Dir() / "scanner";
        fs::create_directories(dir);
        const std::string library = variant.empty()
                                        ? std::string(CHDSIM_LIBRARY)
                                        : std::string(CHDSIM_VARIANTS_DIR) + "/" + variant + "/libCHD_WMP.so";
        fs::create_symlink(library, dir / "libCHD_WMP.so");
        WriteText(dir / "chdsim.ini",
                  "[Scanner]\nFoundOn=" + std::to_string(foundOn) + "\nAddress=" + address + "\n");
        ::setenv("ORVANE_EXE_DIR", dir.c_str(), 1);
        // held open so its counters survive the scan's own unload
        handle_ = ::dlopen(library.c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, handle_) << ::dlerror();
        // Counters are reset because the library can stay loaded between tests in the same
        // process.
        reinterpret_cast<void (*)()>(::dlsym(handle_, "ChdSim_Reset"))();
    }
    int Calls(const char* counter) {
        return reinterpret_cast<int (*)(const char*)>(::dlsym(handle_, "ChdSim_Counter"))(counter);
    }
    // The handle is closed before the base class unsets the environment variable.
    void TearDown() override {
        if (handle_) ::dlclose(handle_);
        SelectionTest::TearDown();
    }
    void* handle_ = nullptr;
};

TEST_F(ScannerTest, FoundOnThirdAttemptWithItsAddress) {
    Use("", 3, "192.168.10.20");
    std::string address = "old";
    ASSERT_TRUE(ScanNetworkScanner(&address));
    EXPECT_EQ("192.168.10.20", address);
    // Three init calls for three attempts, and a single uninit at the end.
    EXPECT_EQ(3, Calls("scan_init"));
    EXPECT_EQ(1, Calls("scan_uninit"));
}

TEST_F(ScannerTest, AddressIsBoundedToItsTwentyBytes) {
    // 32 bytes without a terminator inside the address field
    Use("", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    std::string address;
    ASSERT_TRUE(ScanNetworkScanner(&address));
    // Only the first 20 bytes are taken.
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRST", address);
}

TEST_F(ScannerTest, NeverFoundGivesUpAfterTenAttempts) {
    Use("", 0);
    std::string address = "old";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ScanNetworkScanner(&address));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ("old", address);
    EXPECT_EQ(10, Calls("scan_init"));
    EXPECT_EQ(1, Calls("scan_uninit"));
    // ten 300 ms pauses, then it stops
    EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
}

// The variant without the uninit entry is not used at all: no init call is made.
TEST_F(ScannerTest, IncompleteOrMissingLibraryFindsNothing) {
    Use("no_scandevice_uninit", 1, "10.0.0.9");
    std::string address = "old";
    EXPECT_FALSE(ScanNetworkScanner(&address));
    EXPECT_EQ(0, Calls("scan_init"));
    ::setenv("ORVANE_EXE_DIR", noLibrary_.c_str(), 1);
    EXPECT_FALSE(ScanNetworkScanner(&address));
    EXPECT_EQ("old", address);
}

// With no camera attached, the scanner's address becomes the document vid with pid "0", and all
// other ids and the matched list are cleared.
TEST_F(ScannerTest, SelectionFallsBackToScannerAsModel18) {
    Use("", 2, "10.0.0.7");
    CSystemInfo s;
    s.portraitVid = "1E4E";
    s.portraitPid = "0109";
    s.extraVid = "1E4E";
    s.extraPid = "010A";
    s.cameraModel = 0;
    s.docWidth = 4000;
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("10.0.0.7", s.docVid);
    EXPECT_EQ("0", s.docPid);
    EXPECT_TRUE(s.portraitVid.empty() && s.portraitPid.empty() && s.extraVid.empty() && s.extraPid.empty());
    EXPECT_TRUE(BrandingRecord().m_matchedDeviceIds.empty());
    IdentifyCameraModel(s);
    EXPECT_EQ(18, s.cameraModel);
    // The model changed from 0 to 18, so the stored width of 4000 was cleared and is refilled with
    // 2592x1944.
    ASSERT_TRUE(ApplyModelDefaults(s));
    EXPECT_EQ(2592, s.docWidth);
    EXPECT_EQ(1944, s.docHeight);
    EXPECT_EQ(215, s.xDpi);
}

// A capture node without a USB parent (a virtual loopback device) on the fake machine, registered as
// /dev/video<node> for as long as it lives.
class LoopbackNode {
public:
    // The node is written under the virtual device tree, so it has no USB parent, and a fake V4L2
    // device is registered at its path.
    LoopbackNode(FakeMachine& machine, int node) : path_("/dev/video" + std::to_string(node)) {
        const fs::path sys = machine.Dir() / "sys";
        const fs::path nodeDir =
            sys / "devices" / "virtual" / "video4linux" / ("video" + std::to_string(node));
        WriteText(nodeDir / "name", "Loopback");
        WriteText(nodeDir / "index", "0");
        fs::create_directory_symlink(nodeDir,
                                     sys / "class" / "video4linux" / ("video" + std::to_string(node)));
        platform::v4l2::DefaultOps().Register(path_, std::make_shared<FakeV4l2Device>(SmallCamera()));
    }
    ~LoopbackNode() { platform::v4l2::DefaultOps().Unregister(path_); }

private:
    std::string path_;
};

// A device without USB ids does not count as a camera, so the scanner search still runs.
TEST_F(ScannerTest, DevicesWithoutUsbIdsLeaveTheScannerSearchToRun) {
    Use("", 1, "10.0.0.9");
    LoopbackNode loopback(machine, 30);
    CSystemInfo s;
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("10.0.0.9", s.docVid);
    EXPECT_EQ("0", s.docPid);
    EXPECT_TRUE(BrandingRecord().m_matchedDeviceIds.empty());

    // No id pair finds it, "0000" included.
    platform::v4l2::VideoDeviceInfo found;
    // No id pair matches it, not even "0000".
    EXPECT_FALSE(FindCaptureDevice("0000", "0000", &found, 0));
    CVideoController probe;
    probe.Init(0, 0);
    EXPECT_EQ(0, probe.GetDeviceCount("0000", "0000"));
    EXPECT_TRUE(FindDeviceByName("Loopback", &found));
    EXPECT_FALSE(MatchDevicePath(found.devicePath, "0000", "0000"));

    // Listed before a USB camera, it is passed over.
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    ASSERT_TRUE(SelectCaptureDevice(s));
    EXPECT_EQ("3C4D", s.docVid);
    EXPECT_EQ("1A2B", s.docPid);
}

}  // namespace
