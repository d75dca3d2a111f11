/*
 * Exercises the USB camera source against fake machines, from pure helpers to a running stream:
 * device-path and capability look-ups, then CUSBCamra opening, streaming, controls, stills, the
 * snapshot button, the format probe, the virtual camera and the settings pages. Each test builds a
 * FakeMachine, whose Environment() gives the source its enumeration, routed device operations and
 * still pins. QuietHost supplies the host callbacks. Frames land in a FrameSlot that holds one
 * unread frame; a test must consume it with ConsumeFrameSlot before another can arrive. GetState
 * reads 0 when closed, 1 when open and 2 while streaming.
 */
#include <gtest/gtest.h>
#include <linux/input.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "OrvaneMessages.h"
#include "source/usb/CameraControls.h"
#include "source/usb/CameraFormatProbe.h"
#include "common/FrameSlot.h"
#include "source/usb/SnapshotButton.h"
#include "source/usb/USBCamra.h"
#include "source/decode/Yuy2Conversion.h"
#include "UsbCameraSupport.h"

using namespace usbtest;

namespace {

// A still that is expected to come is awaited for the hang guard, not the program's 8 s.
int StillGuardMs() {
    return static_cast<int>(testsupport::HangGuard().count());
}

UsbCameraHost QuietHost(std::vector<std::string>* messages = nullptr, int stillTimeoutMs = 8000) {
    UsbCameraHost host;
    host.messageBox = [messages](const std::string& text) {
        if (messages) messages->push_back(text);
    };
    host.stillTimeoutMs = stillTimeoutMs;
    return host;
}

// Keeps the document camera's card name and controls but offers YUY2 alone, so any MJPG request on
// it has nothing to choose from.
FakeDeviceConfig YuyvOnly(std::vector<std::pair<uint32_t, uint32_t>> sizes) {
    FakeDeviceConfig c = DocumentCameraConfig();
    c.formats = {FakeFormat{V4L2_PIX_FMT_YUYV, std::move(sizes)}};
    return c;
}

}  // namespace

// ---- device look-ups ----

TEST(DeviceLookup, MatchesIdsAtTheirPlaceInTheDevicePath) {
    // The instance part of the built path starts at character 34, which the substr check below
    // depends on.
    const std::string path = MakeDevicePath("3C4D", "1A2B", "1-4");
    struct Case {
        std::string path, vid, pid;
        bool match;
    } cases[] = {
        {path, "3C4D", "1A2B", true},
        {path, "3c4d", "1a2b", true},  // case does not matter
        {path, "3C4", "1A2B", false},  // a three-character id never matches
        {path, "3C4D", "1A2B0", false},
        {path, "3C4D", "2B1A", false},
        {"\\\\?\\usb#vid_3C4D", "3C4D", "1A2B", false},  // no "pid"
        {"usb#pid_1A2B&vid_3C", "3C4D", "1A2B", false},  // the id would run past the end
        {"vid", "", "", false},
    };
    // The cases show matching ignores case and needs each id at its full length: a three-character
    // vid, a five-character pid or swapped halves all fail, and so does a path that lacks either
    // key.
    for (auto& c : cases) EXPECT_EQ(MatchDevicePath(c.path, c.vid, c.pid), c.match) << c.path << " " << c.vid;

    // the instance is the USB port part, from character 34
    EXPECT_EQ(path.substr(34, 3), "1-4");
    // "1-4&0&0000" is accepted for a path whose port part is "1-4", while "1-5" is refused, and so
    // is an instance that runs past the end of the path.
    EXPECT_TRUE(MatchDevicePathInstance(path, "3C4D", "1A2B", "1-4&0&0000"));
    EXPECT_FALSE(MatchDevicePathInstance(path, "3C4D", "1A2B", "1-5"));
    EXPECT_FALSE(MatchDevicePathInstance(path, "3C4D", "1A2B", path.substr(30) + "longer than the path"));

    // the ids as device selection reads them: lower-cased, empty where the path carries none
    struct IdCase {
        std::string path;
        const char* key;
        std::string id;
    } ids[] = {
        {path, "vid", "3c4d"},
        {path, "pid", "1a2b"},
        {"\\\\?\\usb#VID_3C4D", "pid", ""},
        {"usb#pid_1A2B&vid_3C", "vid", ""},
        {"/dev/video0", "vid", ""},
    };
    for (auto& c : ids) EXPECT_EQ(DevicePathId(c.path, c.key), c.id) << c.path << " " << c.key;
}

// The YUY2 subtype counts YUYV entries only; MJPG counts both MJPEG and JPEG entries, so its
// second size is the 800x600 JPEG entry. NV12 belongs to neither.
TEST(DeviceLookup, SizesOfOneFormatAmongTheCapabilities) {
    const std::vector<CaptureCapability> caps = {
        {V4L2_PIX_FMT_MJPEG, 1920, 1080}, {V4L2_PIX_FMT_YUYV, 640, 480}, {V4L2_PIX_FMT_NV12, 320, 240},
        {V4L2_PIX_FMT_YUYV, 1280, 720},   {V4L2_PIX_FMT_JPEG, 800, 600},
    };
    EXPECT_EQ(SubtypeSizeCount(caps, kSubtypeYuy2), 2);
    EXPECT_EQ(SubtypeSizeCount(caps, kSubtypeMjpg), 2);
    EXPECT_EQ(SubtypeSizeCount({}, kSubtypeYuy2), 0);
    struct Case {
        int subtype, i, result, width, height;
    } cases[] = {
        {kSubtypeYuy2, 0, 0, 640, 480}, {kSubtypeYuy2, 1, 0, 1280, 720}, {kSubtypeMjpg, 1, 0, 800, 600},
        {kSubtypeYuy2, 2, -6, -1, -1},  {kSubtypeYuy2, 5, -5, -1, -1},   {kSubtypeYuy2, -1, -5, -1, -1},
    };
    // Failures leave the outputs untouched at -1. -6 means the index is below the total capability
    // count (5) but past this subtype's entries; -5 means the index is negative or at least that
    // total. An empty list gives -4 even with null outputs.
    for (const auto& c : cases) {
        int w = -1, h = -1;
        EXPECT_EQ(SubtypeSize(caps, c.subtype, c.i, &w, &h), c.result) << c.subtype << " " << c.i;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    EXPECT_EQ(SubtypeSize({}, kSubtypeYuy2, 0, nullptr, nullptr), -4);
}

TEST(DeviceLookup, CountsNamesAndFindsCapturingNodesInNodeOrder) {
    FakeMachine m("lookup");
    // Each of the first two cameras also gets a metadata node, and the one added second sits on
    // node 0. This sets up the node-order and metadata checks below.
    m.AddCamera("1-2", "3c4d", "1a2b", 2, DocumentCameraConfig(), /*metadata=*/true);
    FakeDeviceConfig second = DocumentCameraConfig();
    second.card = "Second";
    m.AddCamera("1-1", "3C4D", "1A2B", 0, second, /*metadata=*/true);
    FakeDeviceConfig portrait = DocumentCameraConfig();
    portrait.card = "Portrait";
    m.AddCamera("1-3", "1E4E", "0109", 4, portrait);
    CUSBCamra cam(m.Environment(), QuietHost());

    EXPECT_EQ(cam.GetDeviceCount("3C4D", "1A2B"), 2);  // metadata nodes are not cameras
    EXPECT_EQ(cam.GetDeviceCount("1E4E", "0109"), 1);
    EXPECT_EQ(cam.GetDeviceCount("1E4E", "A0C8"), 0);
    // An empty vid gives -1, not 0, and name look-ups are case-sensitive. An instance given
    // without a pid is refused with -1 as well.
    EXPECT_EQ(cam.GetDeviceCount("", "1A2B"), -1);
    EXPECT_EQ(cam.GetDeviceCount("3C4", "1A2B"), 0);
    EXPECT_EQ(cam.GetDeviceName("3C4D", "1A2B", 0), "Second");  // node 0 comes first
    EXPECT_EQ(cam.GetDeviceName("3C4D", "1A2B", 1), "Document Camera");
    EXPECT_EQ(cam.GetDeviceName("3C4D", "1A2B", 2), "");
    EXPECT_EQ(cam.GetDeviceCountByName("Portrait"), 1);
    EXPECT_EQ(cam.GetDeviceCountByName("portrait"), 0);
    EXPECT_EQ(cam.GetDeviceCountByName(""), -1);
    EXPECT_EQ(cam.GetDeviceCountByInstance("3C4D", "1A2B", "1-2&"), 1);
    EXPECT_EQ(cam.GetDeviceCountByInstance("3C4D", "", "1-2"), -1);

    std::vector<std::string> names;
    // A null output vector and a machine without cameras both give -1. Names come in node order:
    // node 0, then 2, then 4.
    EXPECT_EQ(cam.EnumDevices(&names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"Second", "Document Camera", "Portrait"}));
    EXPECT_EQ(cam.EnumDevices(nullptr), -1);

    platform::v4l2::VideoDeviceInfo d;
    auto env = m.Environment();
    // Index 1 is the second matching capture node in node order, which is node 2 even though that
    // camera was added first.
    ASSERT_TRUE(FindCaptureDevice("3C4D", "1A2B", &d, 1, env));
    EXPECT_EQ(d.devNode, m.NodePath(2));
    ASSERT_TRUE(FindDeviceByInstance(&d, "1A2B", "3C4D", "1-2", env));
    EXPECT_EQ(d.devNode, m.NodePath(2));
    ASSERT_TRUE(FindDeviceByName("Portrait", &d, env));
    EXPECT_EQ(d.vendorId, "1E4E");
    EXPECT_FALSE(FindCaptureDevice("", "1A2B", &d, 0, env));

    FakeMachine empty("lookup_empty");
    CUSBCamra none(empty.Environment(), QuietHost());
    EXPECT_EQ(none.EnumDevices(&names), -1);
}

// ---- formats and sizes ----

TEST(UsbCamera, FormatQueriesCountTheCurrentSubtype) {
    FakeMachine m("formats");
    m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    m.AddCamera("1-2", "1E4E", "0109", 2, YuyvOnly({{640, 480}}));
    CUSBCamra cam(m.Environment(), QuietHost());

    // The 7 seeded into codes shows each call replaces the vector's contents, and a failed look-up
    // leaves it empty. Code 0 stands for YUY2 and 1 for MJPG, as the YUY2-only camera's single {0}
    // shows.
    std::vector<int> codes{7};
    ASSERT_TRUE(cam.GetSubtypesOf("3C4D", "1A2B", 0, &codes));
    EXPECT_EQ(codes, (std::vector<int>{0, 1}));
    ASSERT_TRUE(cam.GetSubtypesOf("1E4E", "0109", 0, &codes));
    EXPECT_EQ(codes, (std::vector<int>{0}));
    EXPECT_FALSE(cam.GetSubtypesOf("AAAA", "BBBB", 0, &codes));
    EXPECT_TRUE(codes.empty());

    // Counts and indices cover the current subtype only. In YUY2 mode the document camera has
    // three sizes; index 3 gives -6 and index 5 gives -5, as in SubtypeSize. After SetMjpgMode(1)
    // its two MJPEG sizes count, and the YUY2-only camera counts 0.
    EXPECT_EQ(cam.GetFormatCountOf("3C4D", "1A2B", 0), 3);
    int w = 0, h = 0;
    EXPECT_EQ(cam.GetFormatSizeOf("3C4D", "1A2B", 0, 2, &w, &h), 0);
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 1536);
    EXPECT_EQ(cam.GetFormatSizeOf("3C4D", "1A2B", 0, 3, &w, &h), -6);  // only three YUY2 formats
    EXPECT_EQ(cam.GetFormatSizeOf("3C4D", "1A2B", 0, 5, &w, &h), -5);  // five capabilities in all
    EXPECT_EQ(cam.GetFormatSizeOf("AAAA", "BBBB", 0, 0, &w, &h), -3);
    cam.SetMjpgMode(1);
    EXPECT_EQ(cam.GetFormatCountOf("3C4D", "1A2B", 0), 2);
    EXPECT_EQ(cam.GetFormatSizeOf("3C4D", "1A2B", 0, 1, &w, &h), 0);
    EXPECT_EQ(w, 2592);
    EXPECT_EQ(cam.GetFormatCountOf("1E4E", "0109", 0), 0);

    // the first query bound the document camera into the source; another device is asked by itself
    EXPECT_EQ(cam.GetFormatCountOf("AAAA", "BBBB", 0), 0);
    CUSBCamra fresh(m.Environment(), QuietHost());
    EXPECT_EQ(fresh.GetFormatCountOf("AAAA", "BBBB", 0), -3);  // nothing bound: the look-up binds
    EXPECT_EQ(fresh.GetFormatCount(), -3);                     // the failed bind stored no ids
    EXPECT_EQ(fresh.GetFormatCountOf("3C4D", "1A2B", 0), 3);
    EXPECT_EQ(fresh.GetFormatCount(), 3);  // bound by the query above
}

// With no requested size (-1), the stored format number picks the size, and a number past the end
// falls back to 0. With a size, the nearest area wins. For 1700x1300 (2,210,000) that is 1600x1200
// (off by 290,000) rather than 2048x1536 (off by 935,728). For 1000x1100, both candidates are off
// by 100,000, so the first listed wins. In MJPG mode 2048x1536 goes to 2592x1944 (off by
// 1,893,120), not 640x480.
TEST(UsbCamera, OpenChoosesTheCaptureSize) {
    struct Case {
        const char* what;
        FakeDeviceConfig config;
        int mjpg, formatIndex, reqW, reqH;
        int wantW, wantH;
        uint32_t wantFourcc;
    } cases[] = {
        {"nothing asked: format 0", DocumentCameraConfig(), 0, 0, -1, -1, 1280, 960, V4L2_PIX_FMT_YUYV},
        {"stored format number", DocumentCameraConfig(), 0, 2, -1, -1, 2048, 1536, V4L2_PIX_FMT_YUYV},
        {"format number past the end: 0", DocumentCameraConfig(), 0, 3, -1, -1, 1280, 960, V4L2_PIX_FMT_YUYV},
        {"exact", DocumentCameraConfig(), 0, 0, 1600, 1200, 1600, 1200, V4L2_PIX_FMT_YUYV},
        {"nearest area", DocumentCameraConfig(), 0, 0, 1700, 1300, 1600, 1200, V4L2_PIX_FMT_YUYV},
        {"tie: the first", YuyvOnly({{1000, 1000}, {1000, 1200}}), 0, 0, 1000, 1100, 1000, 1000,
         V4L2_PIX_FMT_YUYV},
        {"MJPG mode", DocumentCameraConfig(), 1, 0, 2048, 1536, 2592, 1944, V4L2_PIX_FMT_MJPEG},
        // in MJPG mode a camera without MJPG keeps its current format
        {"MJPG mode, size only in YUY2", YuyvOnly({{800, 600}, {1600, 1200}}), 1, 0, 1600, 1200, 1600, 1200,
         V4L2_PIX_FMT_YUYV},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine m("size");
        auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, c.config);
        CUSBCamra cam(m.Environment(), QuietHost());
        cam.SetMjpgMode(c.mjpg);
        cam.SetFormatIndex(c.formatIndex);
        cam.SetResolution(c.reqW, c.reqH);
        // The third argument is a device name when both ids are empty, and an instance when they
        // are given. Open returns 0 on success and leaves the source in state 1.
        ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
        EXPECT_EQ(cam.GetState(), 1);
        auto size = dev->CurrentSize();
        EXPECT_EQ(dev->CurrentFourcc(), c.wantFourcc);
        if (std::string(c.what) == "MJPG mode, size only in YUY2") {
            // the request stays, the device keeps the size it had (its first one)
            EXPECT_EQ(size, std::make_pair(800u, 600u));
            continue;
        }
        EXPECT_EQ(size, std::make_pair(static_cast<uint32_t>(c.wantW), static_cast<uint32_t>(c.wantH)));
        int w = 0, h = 0;
        cam.GetResolution(&w, &h);
        EXPECT_EQ(w, c.wantW);  // the size really used becomes the request
        EXPECT_EQ(h, c.wantH);
    }
}

// Only a vid, without a pid, gives E_POINTER; an unmatched device or name gives 1; a device that
// fails to open gives the negative HRESULT built from its errno. In every failure the state stays
// 0.
TEST(UsbCamera, OpenFailuresLeaveTheSourceClosed) {
    FakeMachine m("openfail");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    CUSBCamra cam(m.Environment(), QuietHost());
    EXPECT_EQ(cam.Open("3C4D", "", "", nullptr, false, 0), E_POINTER);
    EXPECT_EQ(cam.Open("AAAA", "BBBB", "", nullptr, false, 0), 1);
    EXPECT_EQ(cam.GetState(), 0);
    EXPECT_EQ(cam.Open("", "", "No Such Camera", nullptr, false, 0), 1);
    dev->FailOpenWith(EBUSY);
    const int busy = cam.Open("3C4D", "1A2B", "", nullptr, false, 0);
    EXPECT_LT(busy, 0);
    EXPECT_EQ(busy, HresultFromErrno(EBUSY));
    EXPECT_EQ(cam.GetState(), 0);
    // Clears the injected failure, so later failures below come from the still request and not
    // from the device.
    dev->FailOpenWith(0);
    // still capture on a camera without a still pin fails, and the source stays closed
    EXPECT_LT(cam.Open("3C4D", "1A2B", "", nullptr, true, 0), 0);
    EXPECT_EQ(cam.GetState(), 0);
    // The refused still capture must release the descriptor it opened before refusing.
    EXPECT_EQ(dev->OpenDescriptors(), 0);
    EXPECT_FALSE(cam.Start());
    // by name, and by ids with the instance
    EXPECT_EQ(cam.Open("", "", "Document Camera", nullptr, false, 0), 0);
    EXPECT_EQ(cam.Open("3C4D", "1A2B", "1-1", nullptr, false, 0), 0);
    // The instance "1-9" names no port of this machine, so the look-up finds nothing and returns 1
    // like an unknown id.
    EXPECT_EQ(cam.Open("3C4D", "1A2B", "1-9", nullptr, false, 0), 1);
}

// ---- streaming ----

TEST(UsbCamera, StreamsYuy2AndMjpgFramesIntoTheSink) {
    FakeMachine m("stream");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    // Each mode gets a new source and slot on the same machine. With no size or format number
    // given, MJPG mode streams its first MJPEG size, 640x480. YUY2 frames hold 1280 * 960 * 2 =
    // 2,457,600 bytes.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        FrameSlot slot;
        CUSBCamra cam(m.Environment(), QuietHost());
        cam.SetMjpgMode(mode);
        cam.SetFrameSink(&slot);
        ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
        ASSERT_TRUE(cam.Start());
        EXPECT_EQ(cam.GetState(), 2);
        ASSERT_TRUE(WaitForFrame(slot));
        if (mode == 0) {
            EXPECT_TRUE(slot.subtype == MEDIASUBTYPE_YUY2);
            EXPECT_EQ(slot.width, 1280);
            EXPECT_EQ(slot.length, 1280u * 960 * 2);
        } else {
            EXPECT_TRUE(slot.subtype == MEDIASUBTYPE_MJPG);
            std::vector<uint8_t> bytes(slot.data.get(), slot.data.get() + slot.length);
            cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
            EXPECT_EQ(decoded.cols, 640);
            EXPECT_EQ(decoded.rows, 480);
        }
        // an unread frame is never overwritten, while the camera goes on delivering
        const uint64_t before = slot.length;
        // Waits for at least three more frames from the device, which is enough to overwrite an
        // unguarded slot. The slot's length must still be that of the first frame.
        const uint64_t delivered = dev->FramesDelivered();
        ASSERT_TRUE(WaitUntil([&] { return dev->FramesDelivered() >= delivered + 3; }));
        EXPECT_EQ(slot.state.load(), kFrameSlotUnread);
        EXPECT_EQ(slot.length, before);
        // Freeing the slot lets the next frame in; Stop then returns the source to state 1 rather
        // than closing it.
        ConsumeFrameSlot(slot);
        ASSERT_TRUE(WaitForFrame(slot));
        EXPECT_TRUE(cam.Stop());
        EXPECT_EQ(cam.GetState(), 1);
    }
}

// Size and format-number changes reopen the device only when they alter what it uses. A reopen
// leaves the source in state 1, so streaming needs another Start. SetFormatIndex(1) picks the
// second YUY2 size, 1600x1200.
TEST(UsbCamera, SetResolutionReopensOnlyWhenTheSizeChanges) {
    FakeMachine m("reopen");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    CUSBCamra cam(m.Environment(), QuietHost());
    EXPECT_EQ(cam.SetResolution(1600, 1200), S_OK);  // closed: only stored
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
    ASSERT_TRUE(cam.Start());
    EXPECT_EQ(cam.SetResolution(1600, 1200), S_OK);
    EXPECT_EQ(cam.GetState(), 2);  // not reopened
    EXPECT_EQ(cam.SetResolution(2048, 1536), S_OK);
    EXPECT_EQ(cam.GetState(), 1);  // reopened, not yet started
    EXPECT_EQ(dev->CurrentSize(), std::make_pair(2048u, 1536u));
    EXPECT_EQ(cam.SetFormatIndex(0), S_OK);  // unchanged number
    EXPECT_EQ(cam.SetFormatIndex(1), S_OK);
    EXPECT_EQ(dev->CurrentSize(), std::make_pair(1600u, 1200u));
    ASSERT_TRUE(cam.Start());
    // After two reopens just one descriptor is open, so each reopen released the previous one.
    EXPECT_EQ(dev->OpenDescriptors(), 1);
}

TEST(UsbCamera, ReportsADeviceLostWhileStreaming) {
    FakeMachine m("lost");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    FrameSlot slot;
    CUSBCamra cam(m.Environment(), QuietHost());
    cam.SetFrameSink(&slot);
    int kind = -1, code = -1;
    // Kind 0 means no event. PollDeviceEvent returns false only when nothing is open.
    EXPECT_FALSE(cam.PollDeviceEvent(&kind, &code));  // nothing open
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
    ASSERT_TRUE(cam.Start());
    ASSERT_TRUE(cam.PollDeviceEvent(&kind, &code));
    EXPECT_EQ(kind, 0);
    dev->LoseDeviceAfterFrames(3);
    bool polled = true;
    // The loop also ends if polling itself fails. The assertion after it tells that case apart
    // from a real kind-1 (lost) report.
    const bool lost = WaitUntil([&] {
        ConsumeFrameSlot(slot);
        polled = cam.PollDeviceEvent(&kind, &code);
        return !polled || kind == 1;
    });
    ASSERT_TRUE(polled);
    EXPECT_TRUE(lost);
    ASSERT_TRUE(cam.PollDeviceEvent(&kind, &code));
    EXPECT_EQ(kind, 0);  // reported once
    EXPECT_TRUE(cam.Stop());
}

// ---- controls ----

TEST(CameraControls, ExposureScaleAndStepSnapping) {
    struct Range {
        int32_t unitsMin, unitsMax;
        bool ok;
        int32_t lo, hi;
    } ranges[] = {
        {1, 5000, true, -13, -1},  {3, 2047, true, -11, -3},
        {0, 10000, true, -13, 0},                           // a minimum <= 0 counts as one unit
        {-5, 20000, true, -13, 1}, {3, 4, true, -11, -11},  // narrower than one step
        {0, 0, false, 0, 0},
    };
    for (auto& r : ranges) {
        int32_t lo = 0, hi = 0;
        EXPECT_EQ(ExposureLogRange(r.unitsMin, r.unitsMax, &lo, &hi), r.ok)
            << r.unitsMin << ".." << r.unitsMax;
        if (!r.ok) continue;
        EXPECT_EQ(lo, r.lo) << r.unitsMin << ".." << r.unitsMax;
        EXPECT_EQ(hi, r.hi) << r.unitsMin << ".." << r.unitsMax;
    }
    // 10000 * 2^-3 = 1250. 2^-13 gives 1.22, which rounds to the unit minimum 1. In the step-10
    // case, 1250 drops to 1243, the highest 3 + 10k not above it.
    EXPECT_EQ(ExposureToUnits(-3, 1, 5000, 1), 1250);
    EXPECT_EQ(ExposureToUnits(0, 1, 5000, 1), 5000);  // clamped
    EXPECT_EQ(ExposureToUnits(-13, 1, 5000, 1), 1);
    EXPECT_EQ(ExposureToUnits(-3, 3, 2047, 10), 1243);  // snapped down to 3 + 10k
    EXPECT_EQ(ExposureToUnits(-3, 3, 2047, 0), 1250);   // a step of 0 counts as 1
    EXPECT_EQ(ExposureFromUnits(1250, -13, -1), -3);
    // 157 units lie just above 10000 * 2^-6 = 156.25, so they read back as -6. Zero units read
    // back as the range's low end.
    EXPECT_EQ(ExposureFromUnits(157, -13, -1), -6);
    EXPECT_EQ(ExposureFromUnits(0, -13, -1), -13);

    // The result is min + step * floor((value - min) / step): 10 from 2 by 4 stays 10, and -5 from
    // -64 by 4 gives -64 + 56 = -8. A step of zero or below returns the value as it is.
    struct Snap {
        int32_t value, min, step, want;
    } snaps[] = {{10, 0, 4, 8}, {10, 2, 4, 10}, {7, 0, 0, 7}, {7, 0, -3, 7}, {-5, -64, 4, -8}};
    for (auto& s : snaps) EXPECT_EQ(SnapToStep(s.value, s.min, s.step), s.want) << s.value << "/" << s.step;
}

TEST(CameraControls, CameraControlsMapOntoV4l2) {
    FakeMachine m("controls");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    CUSBCamra cam(m.Environment(), QuietHost());
    // Before any Open no device is bound, so controls are refused with E_POINTER rather than
    // E_FAIL.
    EXPECT_EQ(cam.SetCameraControl(CameraControl_Exposure, -3), E_POINTER);  // nothing bound
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);

    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0;
    ASSERT_EQ(cam.GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags), S_OK);
    EXPECT_EQ(min, -13);
    EXPECT_EQ(max, -1);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(def, -6);
    // Both flags appear because the camera has an automatic exposure control besides the absolute
    // one.
    EXPECT_EQ(flags, CameraControl_Flags_Auto | CameraControl_Flags_Manual);

    // A value outside -13..-1 switches exposure to automatic (aperture priority) and leaves the
    // absolute units as they were. The reported value is then the last manual one. -7 writes 10000
    // / 128 = 78 units.
    struct Case {
        int32_t value;
        int32_t wantAutoMode;  // V4L2 exposure mode afterwards
        int32_t wantUnits;     // absolute exposure afterwards
        int32_t wantValue, wantFlags;
    } cases[] = {
        {-3, V4L2_EXPOSURE_MANUAL, 1250, -3, CameraControl_Flags_Manual},
        {10, V4L2_EXPOSURE_APERTURE_PRIORITY, 1250, -3, CameraControl_Flags_Auto},  // above: automatic
        {-7, V4L2_EXPOSURE_MANUAL, 78, -7, CameraControl_Flags_Manual},
        {-20, V4L2_EXPOSURE_APERTURE_PRIORITY, 78, -7, CameraControl_Flags_Auto},  // below: automatic
        {0, V4L2_EXPOSURE_APERTURE_PRIORITY, 78, -7, CameraControl_Flags_Auto},    // max + 1
        {-1, V4L2_EXPOSURE_MANUAL, 5000, -1, CameraControl_Flags_Manual},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cam.SetCameraControl(CameraControl_Exposure, c.value), S_OK);
        EXPECT_EQ(dev->ControlValue(V4L2_CID_EXPOSURE_AUTO), c.wantAutoMode);
        EXPECT_EQ(dev->ControlValue(V4L2_CID_EXPOSURE_ABSOLUTE), c.wantUnits);
        int32_t v = 0, f = 0;
        ASSERT_EQ(cam.GetCameraControl(CameraControl_Exposure, &v, &f), S_OK);
        EXPECT_EQ(v, c.wantValue);
        EXPECT_EQ(f, c.wantFlags);
    }

    // focus: a range with step 0 snaps as step 1; above the range is automatic
    ASSERT_EQ(cam.GetCameraControlRange(CameraControl_Focus, &min, &max, &step, &def, &flags), S_OK);
    EXPECT_EQ(step, 0);
    // 300 fits the 0..1023 focus range: automatic focus is turned off and 300 written. 5000 lies
    // above, so automatic focus comes back on and the absolute value keeps 300.
    EXPECT_EQ(cam.SetCameraControl(CameraControl_Focus, 300), S_OK);
    EXPECT_EQ(dev->ControlValue(V4L2_CID_FOCUS_AUTO), 0);
    EXPECT_EQ(dev->ControlValue(V4L2_CID_FOCUS_ABSOLUTE), 300);
    EXPECT_EQ(cam.SetCameraControl(CameraControl_Focus, 5000), S_OK);
    EXPECT_EQ(dev->ControlValue(V4L2_CID_FOCUS_AUTO), 1);
    EXPECT_EQ(dev->ControlValue(V4L2_CID_FOCUS_ABSOLUTE), 300);

    int32_t v = 0, f = 0;
    EXPECT_EQ(cam.SetCameraControl(CameraControl_Roll, 0), E_FAIL);
    EXPECT_EQ(cam.GetCameraControl(CameraControl_Roll, &v, &f), E_FAIL);
    EXPECT_EQ(cam.SetCameraControl(CameraControl_Zoom, 100), E_FAIL);  // the camera has no zoom
    EXPECT_EQ(cam.SetCameraControl(99, 0), E_FAIL);

    // proc-amp: a value outside the range becomes the default; inside, it is snapped and written back
    int32_t brightness = 10;
    // Brightness runs -64..64 by 4, so 10 snaps to -64 + 4 * 18 = 8. 1000 lies outside and becomes
    // the default 0; each result is also written back into the caller's variable.
    EXPECT_EQ(cam.SetProcAmp(VideoProcAmp_Brightness, &brightness), S_OK);
    EXPECT_EQ(brightness, 8);
    EXPECT_EQ(dev->ControlValue(V4L2_CID_BRIGHTNESS), 8);
    brightness = 1000;
    EXPECT_EQ(cam.SetProcAmp(VideoProcAmp_Brightness, &brightness), S_OK);
    EXPECT_EQ(brightness, 0);
    EXPECT_EQ(dev->ControlValue(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(cam.GetProcAmp(VideoProcAmp_Brightness, &v, &f), S_OK);
    EXPECT_EQ(f, VideoProcAmp_Flags_Manual);
    EXPECT_EQ(cam.SetProcAmp(VideoProcAmp_ColorEnable, &brightness), E_FAIL);
}

TEST(CameraControls, ExposureWithoutAnAutomaticModeOrWithAZeroMinimum) {
    FakeDeviceConfig c = DocumentCameraConfig();
    // An absolute exposure only, range 0..10000 with step 0 and default 0: the zero minimum counts
    // as one unit, giving -13..0. The default 0 units reads as the low end, -13.
    c.controls = {{V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure", V4L2_CTRL_TYPE_INTEGER, 0, 10000, 0, 0, 0, {}}};
    FakeMachine m("exposure_zero");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, c);
    CUSBCamra cam(m.Environment(), QuietHost());
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
    int32_t min = 0, max = 0, step = 0, def = 0, flags = 0;
    ASSERT_EQ(cam.GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags), S_OK);
    EXPECT_EQ(min, -13);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(def, -13);
    EXPECT_EQ(flags, CameraControl_Flags_Manual);
    // -2 writes 10000 / 4 = 2500 units. A value above the range needs an automatic mode this
    // camera lacks, so it fails.
    EXPECT_EQ(cam.SetCameraControl(CameraControl_Exposure, -2), S_OK);
    EXPECT_EQ(dev->ControlValue(V4L2_CID_EXPOSURE_ABSOLUTE), 2500);
    EXPECT_EQ(cam.SetCameraControl(CameraControl_Exposure, 10), E_FAIL);  // no automatic mode
}

// ---- still pictures and the snapshot button ----

TEST(UsbCamera, StillImageTimesOutWithoutAStillPicture) {
    EXPECT_EQ(UsbCameraHost{}.stillTimeoutMs, 8000);  // the program's wait; this test waits less
    FakeMachine m("still_timeout");
    m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    std::vector<std::string> messages;
    // A 150 ms timeout keeps the test short. pumpMessages counts how often the wait hands control
    // to the host's message loop.
    UsbCameraHost host = QuietHost(&messages, 150);
    int pumps = 0;
    host.pumpMessages = [&] {
        ++pumps;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    CUSBCamra cam(m.Environment(), host);
    EXPECT_TRUE(cam.GetStillImage().empty());  // nothing bound: no wait at all
    EXPECT_TRUE(messages.empty());
    // The camera has no still pin registered, so the wait runs to its timeout, reports "Time Out"
    // once and returns an empty image.
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(cam.GetStillImage().empty());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    EXPECT_EQ(messages, std::vector<std::string>{"Time Out"});
    EXPECT_GT(pumps, 0);
}

TEST(UsbCamera, StillPinPicturesRotationAndTheButton) {
    FakeMachine m("still");
    m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    auto pin = std::make_shared<FakeStillPin>(std::vector<StillPinFormat>{{V4L2_PIX_FMT_YUYV, 320, 240},
                                                                          {V4L2_PIX_FMT_YUYV, 640, 480},
                                                                          {V4L2_PIX_FMT_MJPEG, 640, 480},
                                                                          {V4L2_PIX_FMT_YUYV, 160, 120}});
    m.AddStillPin(0, pin);
    RecordingWindow window;
    std::vector<std::string> messages;
    UsbCameraHost host = QuietHost(&messages, StillGuardMs());
    CUSBCamra cam(m.Environment(), host);
    // Only node 0 has a still pin; index 1 names no device of these ids.
    EXPECT_TRUE(cam.HasStillPin("3C4D", "1A2B", 0));
    EXPECT_FALSE(cam.HasStillPin("3C4D", "1A2B", 1));
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", &window, true, 0), 0);
    // the largest still format, MJPG on a tie of sizes
    EXPECT_EQ(pin->Chosen().fourcc, static_cast<uint32_t>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(pin->Chosen().width, 640);

    // a JPEG still (shorter than a YUY2 frame of the size), turned a quarter
    cv::Mat page(480, 640, CV_8UC3, cv::Scalar(30, 90, 200));
    cv::imencode(".jpg", page, pin->picture);
    cam.SetStillRotation(90);
    cv::Mat still = cam.GetStillImage();
    ASSERT_FALSE(still.empty());
    EXPECT_EQ(still.cols, 480);
    EXPECT_EQ(still.rows, 640);
    EXPECT_NEAR(still.at<cv::Vec3b>(320, 240)[2], 200, 6);
    EXPECT_TRUE(messages.empty());

    // a YUY2 still of exactly width * height * 2 bytes; grey 128 gives 130
    pin->picture.assign(640u * 480 * 2, 128);
    cam.SetStillRotation(0);
    still = cam.GetStillImage();
    ASSERT_EQ(still.size(), cv::Size(640, 480));
    EXPECT_EQ(still.at<cv::Vec3b>(0, 0), cv::Vec3b(130, 130, 130));

    // a still nobody asked for is the camera's button: the main window is asked to capture
    pin->Press();
    ASSERT_TRUE(window.WaitFor(1));
    EXPECT_EQ(window.Messages()[0], WM_SNAPSHOT_REQUEST);
}

TEST(UsbCamera, NestedStillImageIsRefused) {
    FakeMachine m("still_nested");
    m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    auto pin = std::make_shared<FakeStillPin>(std::vector<StillPinFormat>{{V4L2_PIX_FMT_YUYV, 64, 48}});
    m.AddStillPin(0, pin);
    std::vector<std::string> messages;
    UsbCameraHost host = QuietHost(&messages, StillGuardMs());
    // The pump lambda needs the source it is captured into, so the pointer is set once the source
    // exists.
    CUSBCamra* self = nullptr;
    int nested = 0;
    bool nestedEmpty = true;
    host.pumpMessages = [&] {
        // a second capture arriving through the message pump
        if (nested++ == 0) nestedEmpty = self->GetStillImage().empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    CUSBCamra cam(m.Environment(), host);
    self = &cam;
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, true, 0), 0);
    cv::Mat still = cam.GetStillImage();
    EXPECT_TRUE(nestedEmpty);
    // The nested call returns empty at once, without a second trigger. The outer call still gets
    // the 64x48 picture and reports no message.
    EXPECT_EQ(pin->triggers_.load(), 1);  // the nested call did not trigger again
    ASSERT_FALSE(still.empty());
    EXPECT_EQ(still.size(), cv::Size(64, 48));
    EXPECT_TRUE(messages.empty());
}

TEST(SnapshotButton, CameraKeyPressesBecomeSnapshotRequests) {
    FakeMachine m("button");
    m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig(), false, /*input=*/true);
    const std::string node = m.InputNode().string();
    { std::ofstream(node, std::ios::binary); }
    // Each call appends one raw input_event record to the node, as the kernel would deliver it.
    auto append = [&](uint16_t type, uint16_t code, int32_t value) {
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        std::ofstream out(node, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(&e), sizeof e);
    };
    RecordingWindow window;
    CUSBCamra cam(m.Environment(), QuietHost());
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", &window, false, 0), 0);
    append(EV_KEY, KEY_CAMERA, 1);  // before streaming: nobody listens yet, read once started
    ASSERT_TRUE(cam.Start());
    ASSERT_TRUE(window.WaitFor(1));
    append(EV_KEY, KEY_CAMERA, 0);  // release
    append(EV_KEY, KEY_A, 1);       // another key
    append(EV_SYN, SYN_REPORT, 0);
    append(EV_KEY, KEY_CAMERA, 1);
    ASSERT_TRUE(window.WaitFor(2));
    // Gives any extra message time to arrive. The exact two-element check then shows that the
    // release, the other key and the sync event posted nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(window.Messages(), (std::vector<uint32_t>{WM_SNAPSHOT_REQUEST, WM_SNAPSHOT_REQUEST}));
    EXPECT_TRUE(cam.Stop());

    CSnapshotButton button;
    // Start refuses a node that does not exist, a null window and an empty path.
    EXPECT_FALSE(button.Start((m.Dir() / "missing").string(), &window));
    EXPECT_FALSE(button.Start(node, nullptr));
    EXPECT_FALSE(button.Start("", &window));
}

// ---- the format probe ----

TEST(CameraFormatProbe, ListsYuy2Sizes) {
    FakeMachine m("probe");
    m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    auto other = m.AddCamera("1-2", "1E4E", "0109", 2, YuyvOnly({{640, 480}}));
    CCameraFormatProbe probe(m.Environment());
    int w = 0, h = 0;
    // No size is answered before a count call has bound a camera.
    EXPECT_EQ(probe.GetYuy2FormatSize(0, &w, &h), -1);  // nothing bound
    EXPECT_EQ(probe.GetYuy2FormatCount("3C4D", "1A2B", 0), 3);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(probe.GetYuy2FormatSize(i, &w, &h), 0);
        sizes.emplace_back(w, h);
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1280, 960}, {1600, 1200}, {2048, 1536}}));
    EXPECT_EQ(probe.GetYuy2FormatSize(3, &w, &h), -6);
    EXPECT_EQ(probe.GetYuy2FormatSize(5, &w, &h), -5);
    // Naming other ids moves the binding to that camera. A bind that then fails leaves nothing
    // bound, so index-only calls go back to -1. A camera whose open fails gives -2, unlike -3 for
    // ids that match nothing.
    EXPECT_EQ(probe.GetYuy2FormatSizeOf("1E4E", "0109", 0, 0, &w, &h), 0);  // rebinds
    EXPECT_EQ(w, 640);
    EXPECT_EQ(probe.GetYuy2FormatCount("AAAA", "BBBB", 0), -3);
    EXPECT_EQ(probe.GetYuy2FormatSize(0, &w, &h), -1);  // the failed bind released everything
    other->FailOpenWith(EACCES);
    EXPECT_EQ(probe.GetYuy2FormatCount("1E4E", "0109", 0), -2);
}

// ---- the virtual camera ----

TEST(VirtualCamera, AppearsWithItsIdsAndStreamsItsPictures) {
    auto dir = FreshDir("virtual");
    cv::Mat page(480, 640, CV_8UC3, cv::Scalar(40, 180, 220));
    ASSERT_TRUE(cv::imwrite((dir / "page1.png").string(), page));
    // The variable's fields are vid, pid, the offered sizes and the folder of pictures to stream.
    // The sysfs root is pointed at a folder that is never created.
    const std::string var = "3C4D:B514:320x240,640x480:" + dir.string();
    ::setenv("ORVANE_VIRTUAL_CAMERA", var.c_str(), 1);
    ::setenv("ORVANE_SYSFS_ROOT", (dir / "nosys").c_str(), 1);
    {
        CUSBCamra cam;  // the machine's devices
        EXPECT_EQ(cam.GetDeviceCount("3C4D", "B514"), 1);
        EXPECT_EQ(cam.GetDeviceName("3C4D", "B514", 0), "Orvane Virtual Camera");
        EXPECT_FALSE(cam.HasStillPin("3C4D", "B514", 0));
        std::vector<int> codes;
        ASSERT_TRUE(cam.GetSubtypesOf("3C4D", "B514", 0, &codes));
        EXPECT_EQ(codes, (std::vector<int>{0, 1}));
        // MJPG comes first, then YUY2, on the same source. This checks that the mode, size and
        // sink can be changed between Stop and the next Open.
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            FrameSlot slot;
            cam.SetFrameSink(&slot);
            cam.SetMjpgMode(mode);
            cam.SetResolution(640, 480);
            ASSERT_EQ(cam.Open("3C4D", "B514", "", nullptr, false, 0), 0);
            ASSERT_TRUE(cam.Start());
            ASSERT_TRUE(WaitForFrame(slot));
            cv::Mat bgr;
            if (mode == 1) {
                ASSERT_TRUE(slot.subtype == MEDIASUBTYPE_MJPG);
                bgr = cv::imdecode(std::vector<uint8_t>(slot.data.get(), slot.data.get() + slot.length),
                                   cv::IMREAD_COLOR);
            } else {
                ASSERT_TRUE(slot.subtype == MEDIASUBTYPE_YUY2);
                ASSERT_EQ(slot.length, 640u * 480 * 2);
                bgr.create(480, 640, CV_8UC3);
                ASSERT_TRUE(Yuy2ToBgr(slot.data.get(), bgr.data, 640, 480));
            }
            ASSERT_EQ(bgr.size(), cv::Size(640, 480));
            const cv::Vec3b px = bgr.at<cv::Vec3b>(240, 320);
            if (mode == 1) {
                EXPECT_NEAR(px[0], 40, 10);
                EXPECT_NEAR(px[1], 180, 10);
                EXPECT_NEAR(px[2], 220, 10);
            } else {
                // the virtual camera writes full-range YUV, the preview reads studio range: the hues hold
                EXPECT_LT(px[0], px[1]);
                EXPECT_LT(px[1], px[2]);
            }
            EXPECT_TRUE(cam.Stop());
        }
    }
    ::unsetenv("ORVANE_VIRTUAL_CAMERA");
    ::unsetenv("ORVANE_SYSFS_ROOT");
    // With both variables removed, a new source finds no camera of these ids.
    CUSBCamra none;
    EXPECT_EQ(none.GetDeviceCount("3C4D", "B514"), 0);
    fs::remove_all(dir);
}

// ---- settings pages ----

namespace {

// Pages that, instead of showing anything, do what a user would: switch the format, change a control.
class ScriptedPages : public ICameraPropertyPages {
public:
    void ShowFormatPage(OwnerWindow owner, ICameraPageModel& model) override {
        owners.push_back(owner);
        formats = model.Formats();
        current = model.CurrentFormat();
        // Applies the 2048-wide YUY2 format if the model offers it. applied keeps the result of
        // the last such call.
        for (auto& f : formats)
            if (f.fourcc == V4L2_PIX_FMT_YUYV && f.width == 2048) applied = model.ApplyFormat(f);
    }
    void ShowCameraPage(OwnerWindow owner, ICameraPageModel& model) override {
        owners.push_back(owner);
        name = model.DeviceName();
        controlCount = model.Controls().size();
        // Brightness 12 is on the -64..64 by 4 grid, so it is written unchanged.
        model.SetControl(V4L2_CID_BRIGHTNESS, 12);
    }
    std::vector<OwnerWindow> owners;
    std::vector<CaptureCapability> formats;
    CaptureCapability current;
    bool applied = false;
    std::string name;
    size_t controlCount = 0;
};

}  // namespace

TEST(UsbCamera, SettingsPagesChangeTheFormatBetweenStreamsAndTheControlsLive) {
    FakeMachine m("pages");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    ScriptedPages pages;
    UsbCameraHost host = QuietHost();
    host.propertyPages = &pages;
    FrameSlot slot;
    CUSBCamra cam(m.Environment(), host);
    // With nothing open the page is not shown, so pages records no owner.
    cam.ShowFormatPage(nullptr);  // nothing open: no pages
    EXPECT_TRUE(pages.owners.empty());
    cam.SetFrameSink(&slot);
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
    ASSERT_TRUE(cam.Start());
    ASSERT_TRUE(WaitForFrame(slot));
    EXPECT_EQ(slot.width, 1280);

    int owner = 0;
    cam.ShowFormatPage(&owner);
    EXPECT_EQ(pages.owners.back(), &owner);
    // The page lists every capability, three YUY2 and two MJPEG, and the current one is the
    // 1280-wide format being streamed.
    EXPECT_EQ(pages.formats.size(), 5u);
    EXPECT_EQ(pages.current.width, 1280);
    EXPECT_TRUE(pages.applied);  // the stream was stopped for the change
    EXPECT_EQ(cam.GetState(), 2);
    ConsumeFrameSlot(slot);
    ASSERT_TRUE(WaitForFrame(slot));
    // After the change, frames hold 2048 * 1536 * 2 = 6,291,456 bytes. The state stayed 2, so
    // streaming resumed by itself.
    EXPECT_EQ(slot.width, 2048);  // frames come in the new format
    EXPECT_EQ(slot.length, 2048u * 1536 * 2);

    cam.ShowFilterPage(&owner);
    EXPECT_EQ(pages.name, "Document Camera");
    EXPECT_EQ(pages.controlCount, 5u);
    // The camera page sees all five configured controls. Its brightness change reaches the device
    // while the stream keeps running.
    EXPECT_EQ(dev->ControlValue(V4L2_CID_BRIGHTNESS), 12);
    EXPECT_TRUE(dev->IsStreaming());
}

TEST(UsbCamera, ReportsAStreamThatEndedWithAnError) {
    // The driver refuses to take a buffer back, twice in a row: the stream ends and the camera reports a
    // streaming error (kind 2, EC_ERRORABORT), once, rather than going quiet as if unplugged.
    FakeMachine m("queue_error");
    auto dev = m.AddCamera("1-1", "3C4D", "1A2B", 0, DocumentCameraConfig());
    FrameSlot slot;
    CUSBCamra cam(m.Environment(), QuietHost());
    cam.SetFrameSink(&slot);
    ASSERT_EQ(cam.Open("3C4D", "1A2B", "", nullptr, false, 0), 0);
    ASSERT_TRUE(cam.Start());
    dev->FailQueueBuffers(2, 2);
    int kind = -1, code = -1;
    // Each round frees the slot before polling. The deadline keeps a missing report from hanging
    // the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        ConsumeFrameSlot(slot);
        ASSERT_TRUE(cam.PollDeviceEvent(&kind, &code));
        if (kind != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(code, 0x03);
    ASSERT_TRUE(cam.PollDeviceEvent(&kind, &code));
    EXPECT_EQ(kind, 0);  // reported once
    // Started again, it streams.
    ASSERT_TRUE(cam.Start());
    EXPECT_TRUE(dev->IsStreaming());
    EXPECT_TRUE(cam.Stop());
}
