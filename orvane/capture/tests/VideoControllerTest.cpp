/*
 * Drives CVideoController against a fake machine of USB cameras and a fake preview parent, then
 * checks frames from GetFrame and the counters in parent.log. Each test adds cameras by port,
 * vendor and product ID, then calls Init and SetResolution as needed, then Open, then Start. After
 * that it tries one behaviour: rotation, cropping, picture-in-picture, camera controls, settings
 * pages, recording or closing. Frames arrive on capture threads, so most checks poll with
 * WaitUntil instead of reading once. The fixture gives each test a fresh machine and parent, so
 * counters start from zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <opencv2/core.hpp>

#include "ControllerTestSupport.h"
#include "VideoController.h"
#include "source/usb/UsbCameraHost.h"

using namespace ctltest;

namespace {

// The preview area passed to every Open in these tests.
constexpr PreviewRect kArea{0, 0, 800, 600};

// Where the dark half of the half-dark test picture lies in frame.
enum class Dark { Left, Top, Right, Bottom, Unknown };

// Classifies a frame by the mean of channel 1 over four strips, each a quarter of the frame's
// width or height, taken at its edges. A strip counts as dark below 80 and bright above 160. Pairs
// are tried in the order left, right, top, bottom. For a 640x480 frame, the left strip is columns
// 0 to 159 and the right strip is columns 480 to 639. An empty frame or one that is not 8-bit
// three-channel gives Unknown.
Dark DarkSide(const cv::Mat& frame) {
    if (frame.empty() || frame.type() != CV_8UC3) return Dark::Unknown;
    const int w = frame.cols, h = frame.rows;
    auto mean = [&](cv::Rect r) { return cv::mean(frame(r))[1]; };
    const double left = mean({0, 0, w / 4, h}), right = mean({w - w / 4, 0, w / 4, h});
    const double top = mean({0, 0, w, h / 4}), bottom = mean({0, h - h / 4, w, h / 4});
    if (left < 80 && right > 160) return Dark::Left;
    if (right < 80 && left > 160) return Dark::Right;
    if (top < 80 && bottom > 160) return Dark::Top;
    if (bottom < 80 && top > 160) return Dark::Bottom;
    return Dark::Unknown;
}

// Each test gets its own fake machine and preview parent, so counters such as windowsMade and
// images start from zero.
class ControllerTest : public ::testing::Test {
protected:
    FakeMachine machine{"controller"};
    FakeParent parent;
};

// Only whole quarter turns change the preview: 45 and 135 leave the previous orientation in place.
// Other angles fold into 0 to 270, so 450 acts as 90, -90 as 270, 720 as 0, -270 as 90 and -180 as
// 180.
TEST_F(ControllerTest, SetRotationTurnsPreviewByQuarterTurnsOnly) {
    machine.AddCamera("1-1", "3c4d", "1a2b", 40);
    CVideoController c;
    c.Init(1, 0);
    c.SetResolution(640, 480);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    ASSERT_TRUE(c.Start());

    // width and height are the frame size expected after the turn. dark is the side DarkSide
    // should find, and canvasTurn is the net turn the parent logs, from 0 to 270.
    struct Row {
        int angle;
        int width, height;
        Dark dark;
        int canvasTurn;
    };
    // Applied in order; each row's expectation is what the preview shows afterwards.
    const Row rows[] = {
        {0, 640, 480, Dark::Left, 0},   {90, 480, 640, Dark::Top, 90},
        {45, 480, 640, Dark::Top, 90},  {180, 640, 480, Dark::Right, 180},
        {450, 480, 640, Dark::Top, 90}, {-90, 480, 640, Dark::Bottom, 270},
        {720, 640, 480, Dark::Left, 0}, {-270, 480, 640, Dark::Top, 90},
        {135, 480, 640, Dark::Top, 90}, {-180, 640, 480, Dark::Right, 180},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        c.SetRotation(row.angle);
        // The turn shows on frames captured after SetRotation, so this polls until both size and
        // dark side match.
        EXPECT_TRUE(WaitUntil([&] {
            cv::Mat f = c.GetFrame();
            return f.cols == row.width && f.rows == row.height && DarkSide(f) == row.dark;
        }));
        // the next frames keep that orientation (an ignored angle must not have turned anything later)
        const int shown = parent.log->Read(&PreviewLog::images);
        EXPECT_TRUE(WaitUntil([&] { return parent.log->Read(&PreviewLog::images) > shown + 2; }));
        cv::Mat f = c.GetFrame();
        EXPECT_EQ(row.width, f.cols);
        EXPECT_EQ(row.dark, DarkSide(f));
        EXPECT_EQ(row.canvasTurn, parent.log->Read(&PreviewLog::netTurn));
    }
    c.Close();
}

// Product B514 is not on the machine. Open still answers 1 and builds a preview window, but
// nothing can start or produce frames.
TEST_F(ControllerTest, AbsentCameraOpensWithPreviewAndEmptyFrames) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    CVideoController c;
    c.Init(1, 0);
    EXPECT_EQ(1, c.Open(&parent, "3C4D", "B514", "", kArea, false, 0));
    EXPECT_EQ(1, parent.log->Read(&PreviewLog::windowsMade));
    EXPECT_TRUE(c.ShowPreview(true));
    EXPECT_FALSE(c.Start());
    // This gives any capture thread time to deliver, so the empty frames below mean none came.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(c.GetFrame().empty());
    EXPECT_TRUE(c.GetDisplayImage().empty());
    // without a parent the preview has no window but still exists
    CVideoController headless;
    // With a null parent, Open gives the same answer, and ShowPreview still succeeds without a
    // window.
    EXPECT_EQ(1, headless.Open(nullptr, "3C4D", "B514", "", kArea, false, 0));
    EXPECT_TRUE(headless.ShowPreview(false));
}

// A second Open on a busy device fails with a negative code. It drops the first source, so the
// controls answer E_POINTER and Start fails, but the preview window from the first Open is reused,
// not rebuilt.
TEST_F(ControllerTest, OpenFailureDropsSourceAndKeepsOldPreview) {
    auto device = machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    CVideoController c;
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    device->FailOpenWith(EBUSY);
    const int result = c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0);
    EXPECT_LT(result, 0);
    EXPECT_EQ(1, parent.log->Read(&PreviewLog::windowsMade));  // no new preview
    EXPECT_TRUE(c.ShowPreview(true));                          // the old one stays
    int32_t value = 0, flags = 0;
    EXPECT_EQ(E_POINTER, c.GetCameraControl(CameraControl_Exposure, &value, &flags));
    EXPECT_FALSE(c.Start());
}

// Before any Open, controls answer E_POINTER, image getters return empty, and toggles return
// false. OpenSubVideo answers E_FAIL. The auto-crop flag is still stored, and Close can run twice
// in a row.
TEST_F(ControllerTest, OperationsWithoutSourceOrPreview) {
    CVideoController c;
    c.Init(1, 0);
    int32_t v = 0, f = 0, mn = 0, mx = 0, st = 0, df = 0;
    EXPECT_EQ(E_POINTER, c.SetCameraControl(CameraControl_Exposure, 10));
    EXPECT_EQ(E_POINTER, c.GetCameraControl(CameraControl_Exposure, &v, &f));
    EXPECT_EQ(E_POINTER, c.GetCameraControlRange(CameraControl_Exposure, &mn, &mx, &st, &df, &f));
    EXPECT_FALSE(c.Start());
    EXPECT_FALSE(c.Stop());
    EXPECT_TRUE(c.GetFrame().empty());
    EXPECT_TRUE(c.GetCroppedImages().empty());
    EXPECT_TRUE(c.GetDisplayImage().empty());
    EXPECT_TRUE(c.GetStillImage().empty());
    EXPECT_FALSE(c.SetCropMargins(1, 1, 1, 1));
    EXPECT_FALSE(c.ShowPreview(true));
    PreviewRect r{1, 2, 3, 4};
    // GetCropBoxRect clears the rectangle it is given even when it fails: 1+2+3+4 must become 0.
    EXPECT_FALSE(c.GetCropBoxRect(&r));
    EXPECT_EQ(0, r.left + r.top + r.right + r.bottom);
    EXPECT_EQ(E_POINTER, c.StartRecord("/nonexistent/x.avi", 640, 480, 10, 462500));
    EXPECT_EQ(E_POINTER, c.StopRecord());
    EXPECT_EQ(E_FAIL, c.OpenSubVideo("1E4E", "0109", {0, 0, 320, 240}));
    c.SetAutoCrop(true, false, 0.03f);
    EXPECT_TRUE(c.IsAutoCrop());
    c.SetRotation(90);  // nothing to turn; must not fail
    c.Close();
    c.Close();
}

// One negative margin refuses the whole call and leaves the frame at 640 columns. Margins of 40 in
// the first and third places take 80 columns off, giving 640 - 80 = 560.
TEST_F(ControllerTest, CropMarginsNeedAllFourNonNegative) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    CVideoController c;
    c.SetResolution(640, 480);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(WaitUntil([&] { return c.GetFrame().cols == 640; }));
    // Each array has exactly one negative entry, so each side's check is tried alone.
    for (auto m : {std::array<int, 4>{-4, 0, 0, 0}, {0, -4, 0, 0}, {0, 0, -4, 0}, {0, 0, 0, -4}})
        EXPECT_FALSE(c.SetCropMargins(m[0], m[1], m[2], m[3]));
    // This waits long enough for a wrongly applied margin to reach the frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(640, c.GetFrame().cols);  // untouched by the refused margins
    EXPECT_TRUE(c.SetCropMargins(40, 0, 40, 0));
    EXPECT_TRUE(WaitUntil([&] { return c.GetFrame().cols == 560; }));
}

// While the main camera is stopped, OpenSubVideo only opens the second camera and shows the
// sub-image box. Its start is left to Start. When that start fails, the second camera is closed
// and the box removed, but Start still succeeds and the main preview keeps getting images.
TEST_F(ControllerTest, PictureInPictureStartFailureClosesItAndMainCameraRuns) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    auto pip = machine.AddCamera("1-2", "1E4E", "0109", 42);
    CVideoController c;
    c.SetResolution(640, 480);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    // main camera not running yet: the second one is only opened
    ASSERT_EQ(0, c.OpenSubVideo("1E4E", "0109", {320, 240, 0, 0}));
    EXPECT_TRUE(parent.log->Read(&PreviewLog::subImageBox));
    EXPECT_GT(pip->OpenDescriptors(), 0);
    // The rectangle {320, 240, 0, 0} has right and bottom below left and top. The camera is still
    // asked for 320 by 240, so the product must be 76800.
    EXPECT_EQ(320 * 240, [&] {
        // the second camera was asked for the normalised rectangle's size
        return static_cast<int>(pip->CurrentSize().first * pip->CurrentSize().second);
    }());

    pip->LoseDeviceAfterFrames(0);  // its start fails
    EXPECT_TRUE(c.Start());
    EXPECT_FALSE(parent.log->Read(&PreviewLog::subImageBox));
    EXPECT_EQ(0, pip->OpenDescriptors());
    EXPECT_TRUE(WaitUntil([&] { return !c.GetFrame().empty(); }));
    const int before = parent.log->Read(&PreviewLog::images);
    EXPECT_TRUE(WaitUntil([&] { return parent.log->Read(&PreviewLog::images) > before + 2; }));
}

// While the main camera runs, OpenSubVideo starts the second one at once. A replacement that
// cannot start, or that loses its device on start, answers E_FAIL. It also stops and closes the
// previous second camera and removes the box, while the main camera goes on through Stop and
// Start.
TEST_F(ControllerTest, PictureInPictureWhileRunning) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    auto pip = machine.AddCamera("1-2", "1E4E", "0109", 42);
    auto lost = machine.AddCamera("1-3", "1E4E", "010A", 44);
    CVideoController c;
    c.SetResolution(640, 480);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    ASSERT_TRUE(c.Start());
    // a running main camera starts the second one at once, and its frames reach the sub-image box
    ASSERT_EQ(0, c.OpenSubVideo("1E4E", "0109", {0, 0, 320, 240}));
    EXPECT_TRUE(pip->IsStreaming());
    EXPECT_TRUE(WaitUntil([&] { return parent.log->Read(&PreviewLog::subImages) > 2; }));
    // replacing it by a camera that cannot start drops it with E_FAIL; the main camera goes on
    EXPECT_EQ(E_FAIL, c.OpenSubVideo("1E4E", "BEEF", {0, 0, 320, 240}));
    EXPECT_FALSE(pip->IsStreaming());
    EXPECT_EQ(0, pip->OpenDescriptors());
    EXPECT_FALSE(parent.log->Read(&PreviewLog::subImageBox));
    const int before = parent.log->Read(&PreviewLog::images);
    EXPECT_TRUE(WaitUntil([&] { return parent.log->Read(&PreviewLog::images) > before + 2; }));
    // a second camera that fails to open is dropped the same way
    ASSERT_EQ(0, c.OpenSubVideo("1E4E", "0109", {0, 0, 320, 240}));
    // The 010A camera opens but loses its device before its first frame.
    lost->LoseDeviceAfterFrames(0);
    EXPECT_EQ(E_FAIL, c.OpenSubVideo("1E4E", "010A", {0, 0, 320, 240}));
    EXPECT_EQ(0, lost->OpenDescriptors());
    EXPECT_FALSE(pip->IsStreaming());
    EXPECT_TRUE(c.Stop());
    EXPECT_TRUE(c.Start());
    const int after = parent.log->Read(&PreviewLog::images);
    EXPECT_TRUE(WaitUntil([&] { return parent.log->Read(&PreviewLog::images) > after + 2; }));
}

// Two cameras share these IDs, and the count includes the one this controller has open. An unknown
// product gives 0 and an empty vendor gives -1. Counting does not disturb the running source,
// which still delivers 320-column frames.
TEST_F(ControllerTest, DeviceCountLeavesOwnSourceAlone) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    machine.AddCamera("1-2", "3C4D", "1A2B", 41);
    CVideoController c;
    c.SetResolution(320, 240);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    ASSERT_TRUE(c.Start());
    EXPECT_EQ(2, c.GetDeviceCount("3C4D", "1A2B"));
    EXPECT_EQ(0, c.GetDeviceCount("3C4D", "B514"));
    EXPECT_EQ(-1, c.GetDeviceCount("", "1A2B"));
    int w = 0, h = 0;
    c.GetResolution(&w, &h);
    EXPECT_EQ(320, w);
    EXPECT_EQ(240, h);
    EXPECT_TRUE(WaitUntil([&] { return c.GetFrame().cols == 320; }));
}

// The display image has the frame's size and type and keeps the same dark side. The exposure
// written is read back in the same log2-seconds units. Showing the crop box switches automatic
// cropping off.
TEST_F(ControllerTest, DisplayImageAndCameraControlsGoThrough) {
    auto device = machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    CVideoController c;
    c.SetResolution(640, 480);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    ASSERT_TRUE(c.Start());
    ASSERT_TRUE(WaitUntil([&] { return !c.GetFrame().empty(); }));
    cv::Mat display = c.GetDisplayImage();
    ASSERT_EQ(CV_8UC3, display.type());
    EXPECT_EQ(640, display.cols);
    EXPECT_EQ(480, display.rows);
    EXPECT_EQ(Dark::Left, DarkSide(display));

    // exposure on the log2-seconds scale: -5 is 1/32 s
    EXPECT_GE(c.SetCameraControl(CameraControl_Exposure, -5), 0);
    int32_t value = 0, flags = 0;
    EXPECT_GE(c.GetCameraControl(CameraControl_Exposure, &value, &flags), 0);
    EXPECT_EQ(-5, value);
    EXPECT_NE(157, device->ControlValue(V4L2_CID_EXPOSURE_ABSOLUTE));

    // the crop box: shown it turns automatic cropping off; the pieces are the whole frame without a box
    c.SetAutoCrop(true, false, 0.03f);
    EXPECT_TRUE(c.IsAutoCrop());
    c.ShowCropBox(true);
    EXPECT_FALSE(c.IsAutoCrop());
    c.ShowCropBox(false);
    // With the box hidden and auto-crop off, a single full-width piece comes back.
    auto pieces = c.GetCroppedImages();
    ASSERT_EQ(1u, pieces.size());
    EXPECT_EQ(640, pieces[0].cols);
}

// Settings pages that close their controller while they show (as an unplug handled meanwhile would), then
// go on using the camera: they reach no device, and nothing they use has gone.
class ClosingPages : public ICameraPropertyPages {
public:
    // Both page kinds run the same two rounds against the model they are given.
    void ShowFormatPage(OwnerWindow, ICameraPageModel& model) override { Use(model); }
    void ShowCameraPage(OwnerWindow, ICameraPageModel& model) override { Use(model); }
    CVideoController* controller = nullptr;
    std::vector<bool> answers;  // the page's calls before the close, then after it

private:
    // Round 0 runs with the controller open. Round 1 closes it first, then repeats the same five
    // calls. So answers holds five values per round: get exposure, set exposure, whether controls,
    // formats and device name are non-empty.
    void Use(ICameraPageModel& model) {
        for (int round = 0; round < 2; ++round) {
            if (round == 1) controller->Close();
            int32_t value = 0;
            answers.push_back(model.GetControl(V4L2_CID_EXPOSURE_ABSOLUTE, &value));
            answers.push_back(model.SetControl(V4L2_CID_EXPOSURE_ABSOLUTE, 300));
            answers.push_back(!model.Controls().empty());
            answers.push_back(!model.Formats().empty());
            answers.push_back(!model.DeviceName().empty());
        }
    }
};

// Installs the closing pages in the default USB camera host and runs both the format page and the
// filter page. After each page, every call made after Close must fail or come back empty. The
// device must also be stopped with no descriptors left, and the default host is reset at the end.
TEST_F(ControllerTest, APageWhoseControllerClosesReachesNoCameraAfterwards) {
    auto device = machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    ClosingPages pages;
    UsbCameraHost host;
    host.propertyPages = &pages;
    SetDefaultUsbCameraHost(host);
    // Five true answers from the open round, then five false ones from the closed round.
    const std::vector<bool> expected{true, true, true, true, true, false, false, false, false, false};
    for (const bool formatPage : {false, true}) {
        SCOPED_TRACE(formatPage ? "format page" : "camera page");
        // manual exposure, so the exposure time can be written
        device->SetControlForTest(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
        CVideoController c;
        pages.controller = &c;
        pages.answers.clear();
        c.SetResolution(640, 480);
        ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
        ASSERT_TRUE(c.Start());
        if (formatPage)
            c.ShowFormatPage(nullptr);
        else
            c.ShowFilterPage(nullptr);
        EXPECT_EQ(expected, pages.answers);
        EXPECT_FALSE(device->IsStreaming());
        EXPECT_EQ(0, device->OpenDescriptors());
        EXPECT_TRUE(c.GetFrame().empty());
    }
    SetDefaultUsbCameraHost(UsbCameraHost{});
}

// The recorder gets no audio source and a 320x240 screen size. StopRecord with nothing recording
// answers E_POINTER, including after a start refused for an empty path. Starting again while
// recording finishes the first file before the second. Close finishes a running recording, so each
// file has data.
TEST_F(ControllerTest, RecordingStartsAndStopsThroughThePreview) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    const fs::path out = machine.Dir() / "clip.avi";
    CVideoController c;
    RecordDevices devices;
    devices.openAudio = [] { return std::unique_ptr<IAudioSource>(); };
    devices.screenSize = [] { return cv::Size(320, 240); };
    c.SetRecordDevices(devices);
    c.SetResolution(640, 480);
    ASSERT_EQ(0, c.Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
    ASSERT_TRUE(c.Start());
    EXPECT_EQ(E_POINTER, c.StopRecord());
    // a failed start leaves nothing recording
    EXPECT_EQ(E_INVALIDARG, c.StartRecord("", 640, 480, 10, 462500));
    EXPECT_EQ(E_POINTER, c.StopRecord());

    ASSERT_EQ(S_OK, c.StartRecord(out.string(), 640, 480, 10, 462500));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // a second start replaces the running recording
    const fs::path second = machine.Dir() / "clip2.avi";
    ASSERT_EQ(S_OK, c.StartRecord(second.string(), 640, 480, 10, 462500));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(S_OK, c.StopRecord());
    EXPECT_EQ(E_POINTER, c.StopRecord());
    EXPECT_GT(fs::file_size(out), 0u);
    EXPECT_GT(fs::file_size(second), 0u);

    // Close ends a running recording with its trailer
    const fs::path third = machine.Dir() / "clip3.avi";
    ASSERT_EQ(S_OK, c.StartRecord(third.string(), 640, 480, 10, 462500));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.Close();
    EXPECT_GT(fs::file_size(third), 0u);
}

// The orientation and inspect threads grab frames while the GUI thread closes or deletes the controller.
TEST_F(ControllerTest, GrabsRaceCloseAndDeletionSafely) {
    machine.AddCamera("1-1", "3C4D", "1A2B", 40);
    for (int round = 0; round < 2; ++round) {
        auto c = std::make_shared<CVideoController>();
        c->Init(1, 0);
        c->SetResolution(320, 240);
        ASSERT_EQ(0, c->Open(&parent, "3C4D", "1A2B", "", kArea, false, 0));
        ASSERT_TRUE(c->Start());

        std::atomic<int> frames{0}, emptyAfterClose{0}, framesAfterClose{0};
        std::atomic<bool> closed{false}, stop{false};
        std::weak_ptr<CVideoController> weak = c;
        std::shared_ptr<CVideoController> held = c;  // round 0: the thread keeps a copy
        std::thread grabber([&, round] {
            while (!stop.load()) {
                std::shared_ptr<CVideoController> mine = round == 0 ? held : weak.lock();
                if (!mine) break;  // round 1: the controller is gone
                // closed is read before GetFrame, so a counted frame came from a call that began
                // after Close had returned.
                const bool wasClosed = closed.load();
                cv::Mat f = mine->GetFrame();
                if (!f.empty()) ++frames;
                if (wasClosed && f.empty()) ++emptyAfterClose;
                if (wasClosed && !f.empty()) ++framesAfterClose;
            }
        });
        if (round == 1) held.reset();
        ASSERT_TRUE(WaitUntil([&] { return frames.load() > 20; }));
        // the GUI thread closes first (the preview goes on this thread), then lets go of the controller
        c->Close();
        closed = true;
        c.reset();
        if (round == 0) {
            // In round 0 the thread never sees the controller vanish, so it is stopped only after
            // it has seen enough empty frames.
            ASSERT_TRUE(WaitUntil([&] { return emptyAfterClose.load() > 10; }));
            stop = true;
        }
        grabber.join();
        EXPECT_EQ(0, framesAfterClose.load()) << "frames after Close";
    }
}

}  // namespace
