/*
 * Tests for the video layer: enumerating capture nodes from a sysfs tree built under a temporary
 * folder, the fake V4L2 device's formats and controls, capture streams (frame delivery, device
 * loss, row repacking, requeue failures, restart), the virtual camera's variable and playback, and
 * the hot-plug monitor. Most tests build a RoutingOps, register a FakeV4l2Device under a node path
 * and reach it only through ops, as the helpers do. The format is set before CaptureStream::Start,
 * and Stop comes before Close or another SetFormat. Stream callbacks run on the streaming thread,
 * so what they record is guarded by a mutex and condition variable the test thread waits on.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "CaptureStream.h"
#include "FakeV4l2Device.h"
#include "HotplugMonitor.h"
#include "TestWait.h"
#include "V4l2Helpers.h"
#include "VideoDevices.h"
#include "VirtualCamera.h"

using namespace platform::v4l2;
namespace fs = std::filesystem;

namespace {

// The folder name joins the process id and the current test's name, so concurrent test processes
// and different tests never share one; it is wiped first so files left by an earlier run that
// stopped early do not leak into the fixture.
fs::path FreshDir() {
    auto p = fs::temp_directory_path() / ("v4l2_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Parent folders are made on demand, and the trailing newline matches how sysfs attribute files
// end, so the reader must trim it.
void WriteText(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << s << "\n";
}

// Lays out sysfs the way the kernel does for a UVC camera: the USB device folder holds idVendor and
// idProduct, its interface folder holds the video4linux nodes, and class/video4linux links to them.
void AddUsbCamera(const fs::path& sys, const std::string& port, const std::string& vid,
                  const std::string& pid, const std::vector<std::pair<int, int>>& nodes,
                  const std::string& name, bool withInput = false) {
    const fs::path usb = sys / "devices" / "usb1" / port;
    WriteText(usb / "idVendor", vid);
    WriteText(usb / "idProduct", pid);
    // Interface folder named "<port>:1.0"; the enumeration test expects its port and "mi_00"
    // inside the device path built from it.
    const fs::path intf = usb / (port + ":1.0");
    for (auto [node, index] : nodes) {
        const fs::path nodeDir = intf / "video4linux" / ("video" + std::to_string(node));
        WriteText(nodeDir / "name", name);
        WriteText(nodeDir / "index", std::to_string(index));
        fs::create_directories(sys / "class" / "video4linux");
        // class/video4linux/videoN points at the node folder, and the node's "device" link points
        // back at the interface, so walking up from the link reaches the USB folder holding
        // idVendor and idProduct.
        fs::create_directory_symlink(nodeDir,
                                     sys / "class" / "video4linux" / ("video" + std::to_string(node)));
        fs::create_directory_symlink(intf, nodeDir / "device");
    }
    // The input node sits below the interface, beside video4linux; the first enumeration test
    // expects it reported as <dev>/input/event5.
    if (withInput) fs::create_directories(intf / "input" / "input7" / "event5");
}

// Default device: 100 frames a second (one about every 10 ms), two formats, and two controls. Auto
// Exposure is a menu from 0 to 3 with default 3 and an empty name at index 2. Exposure runs 3 to
// 2047 with default 250.
FakeDeviceConfig CameraConfig(uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) {
    FakeDeviceConfig c;
    c.deviceCaps = caps;
    c.framesPerSecond = 100;
    c.formats = {FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 960}, {1600, 1200}}},
                 FakeFormat{V4L2_PIX_FMT_MJPEG, {{640, 480}, {2048, 1536}}}};
    c.controls = {
        {V4L2_CID_EXPOSURE_AUTO,
         "Auto Exposure",
         V4L2_CTRL_TYPE_MENU,
         0,
         3,
         1,
         3,
         3,
         {"Auto Mode", "Manual Mode", "", "Aperture Priority Mode"}},
        {V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure", V4L2_CTRL_TYPE_INTEGER, 3, 2047, 1, 250, 250, {}},
    };
    return c;
}

}  // namespace

// Two cameras are added in reverse node order, each with a metadata node (index 1). Only nodes 0
// and 2 come back, ordered by node number, with their lower-case ids turned upper-case.
TEST(VideoDevices, EnumeratesCaptureNodesWithTheirUsbIdentity) {
    auto dir = FreshDir();
    const fs::path sys = dir / "sys", dev = dir / "dev";
    fs::create_directories(dev);
    AddUsbCamera(sys, "1-4", "3c4d", "1a2b", {{2, 0}, {3, 1}}, "Document Camera", true);
    AddUsbCamera(sys, "1-2", "046d", "0825", {{0, 0}, {1, 1}}, "Webcam");
    RoutingOps ops;
    for (int n : {0, 2})
        ops.Register((dev / ("video" + std::to_string(n))).string(),
                     std::make_shared<FakeV4l2Device>(CameraConfig()));
    for (int n : {1, 3})
        ops.Register(
            (dev / ("video" + std::to_string(n))).string(),
            std::make_shared<FakeV4l2Device>(CameraConfig(V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING)));

    // The sysfs and dev roots point at the fixture, so the machine's own cameras play no part.
    auto list = EnumerateVideoDevices(ops, sys.string(), dev.string());
    ASSERT_EQ(list.size(), 2u);  // metadata nodes are not cameras
    EXPECT_EQ(list[0].nodeNumber, 0);
    EXPECT_EQ(list[0].vendorId, "046D");
    EXPECT_EQ(list[0].productId, "0825");
    EXPECT_EQ(list[0].friendlyName, "Webcam");
    EXPECT_EQ(list[1].nodeNumber, 2);
    EXPECT_EQ(list[1].vendorId, "3C4D");
    EXPECT_EQ(list[1].productId, "1A2B");
    EXPECT_EQ(list[1].devNode, (dev / "video2").string());
    EXPECT_EQ(list[1].inputNode, (dev / "input" / "event5").string());
    EXPECT_EQ(
        list[1].devicePath,
        "\\\\?\\usb#vid_3C4D&pid_1A2B&mi_00#6&1-4&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9ba1e23}\\global");
    // the ids sit where id matching inside a device path looks for them: four characters after "vid"/"pid"
    const std::string& path = list[1].devicePath;
    // find gives the position of the "v"; adding 4 skips "vid_" (or "pid_") and lands on the four
    // hex digits.
    EXPECT_EQ(path.substr(path.find("vid") + 4, 4), "3C4D");
    EXPECT_EQ(path.substr(path.find("pid") + 4, 4), "1A2B");
    fs::remove_all(dir);
}

// Opening fails for every node, yet node 4 (sysfs index 0) is still listed and node 5 (index 1) is
// not.
TEST(VideoDevices, UnopenableNodeFallsBackToSysfsIndex) {
    auto dir = FreshDir();
    const fs::path sys = dir / "sys", dev = dir / "dev";
    AddUsbCamera(sys, "2-1", "AAAA", "BBBB", {{4, 0}, {5, 1}}, "Busy");
    RoutingOps ops;  // nothing registered: opening the fixture nodes fails
    auto list = EnumerateVideoDevices(ops, sys.string(), dev.string());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].nodeNumber, 4);
    fs::remove_all(dir);
}

TEST(VideoDevices, OrderedByNodeNumberNotByName) {
    // "video10" sorts before "video2" as text; selection takes the first match, so the order is numeric.
    auto dir = FreshDir();
    const fs::path sys = dir / "sys", dev = dir / "dev";
    AddUsbCamera(sys, "1-3", "AAAA", "0010", {{10, 0}}, "Ten");
    AddUsbCamera(sys, "1-1", "AAAA", "0002", {{2, 0}}, "Two");
    AddUsbCamera(sys, "1-2", "AAAA", "0009", {{9, 0}}, "Nine");
    RoutingOps ops;
    auto list = EnumerateVideoDevices(ops, sys.string(), dev.string());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].nodeNumber, 2);
    EXPECT_EQ(list[1].nodeNumber, 9);
    EXPECT_EQ(list[2].nodeNumber, 10);
    EXPECT_EQ(list[2].productId, "0010");
    fs::remove_all(dir);
}

// The loopback at node 7 sorts after the webcam at node 2, so it is list[1].
TEST(VideoDevices, DeviceWithoutUsbParentCarriesNoIdsInItsPath) {
    // A virtual loopback device: its node hangs below devices/virtual, with no idVendor above it.
    auto dir = FreshDir();
    const fs::path sys = dir / "sys", dev = dir / "dev";
    const fs::path nodeDir = sys / "devices" / "virtual" / "video4linux" / "video7";
    WriteText(nodeDir / "name", "Loopback");
    WriteText(nodeDir / "index", "0");
    fs::create_directories(sys / "class" / "video4linux");
    fs::create_directory_symlink(nodeDir, sys / "class" / "video4linux" / "video7");
    AddUsbCamera(sys, "1-2", "046d", "0825", {{2, 0}}, "Webcam");
    RoutingOps ops;
    ops.Register((dev / "video7").string(), std::make_shared<FakeV4l2Device>(CameraConfig()));
    ops.Register((dev / "video2").string(), std::make_shared<FakeV4l2Device>(CameraConfig()));

    const auto list = EnumerateVideoDevices(ops, sys.string(), dev.string());
    ASSERT_EQ(list.size(), 2u);
    const VideoDeviceInfo& loopback = list[1];
    EXPECT_EQ(loopback.friendlyName, "Loopback");
    EXPECT_TRUE(loopback.vendorId.empty());
    EXPECT_TRUE(loopback.productId.empty());
    // Lower-cased first so the checks below catch "VID"/"PID" in any case.
    std::string lower = loopback.devicePath;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("vid"), std::string::npos) << loopback.devicePath;
    EXPECT_EQ(lower.find("pid"), std::string::npos) << loopback.devicePath;
    EXPECT_EQ(lower.find("0000&"), std::string::npos) << loopback.devicePath;
    EXPECT_NE(list[0].devicePath.find("vid_046D&pid_0825"), std::string::npos);
    fs::remove_all(dir);
}

// A YUYV size image is width x height x 2 bytes: 1600 x 1200 x 2 = 3,840,000.
TEST(FakeDevice, FormatsSizesAndControls) {
    RoutingOps ops;
    auto cam = std::make_shared<FakeV4l2Device>(CameraConfig());
    ops.Register("/dev/fake0", cam);
    int fd = ops.Open("/dev/fake0", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(EnumFormats(ops, fd), (std::vector<uint32_t>{V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}));
    EXPECT_EQ(EnumFrameSizes(ops, fd, V4L2_PIX_FMT_MJPEG).size(), 2u);
    v4l2_pix_format pix{};
    ASSERT_TRUE(SetFormat(ops, fd, V4L2_PIX_FMT_YUYV, 1600, 1200, &pix));
    EXPECT_EQ(pix.width, 1600u);
    EXPECT_EQ(pix.sizeimage, 1600u * 1200 * 2);
    auto controls = QueryControls(ops, fd);
    ASSERT_EQ(controls.size(), 2u);
    ASSERT_EQ(controls[0].menu.size(), 3u);  // the empty menu entry is skipped
    EXPECT_EQ(controls[0].menu[2].second, "Aperture Priority Mode");
    // the exposure time is written in manual mode only, as on a UVC camera
    EXPECT_FALSE(SetControl(ops, fd, V4L2_CID_EXPOSURE_ABSOLUTE, 1000));
    EXPECT_TRUE(SetControl(ops, fd, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL));
    EXPECT_TRUE(SetControl(ops, fd, V4L2_CID_EXPOSURE_ABSOLUTE, 1000));
    // 5000 is above the control's maximum of 2047, so it is refused and the stored value stays
    // 1000.
    EXPECT_FALSE(SetControl(ops, fd, V4L2_CID_EXPOSURE_ABSOLUTE, 5000));
    int32_t v = 0;
    ASSERT_TRUE(GetControl(ops, fd, V4L2_CID_EXPOSURE_ABSOLUTE, v));
    EXPECT_EQ(v, 1000);
    EXPECT_EQ(FourccText(V4L2_PIX_FMT_MJPEG), "MJPG");
    ops.Close(fd);
    // The open after this fails and leaves EBUSY in errno.
    cam->FailOpenWith(EBUSY);
    EXPECT_LT(ops.Open("/dev/fake0", O_RDWR), 0);
    EXPECT_EQ(errno, EBUSY);
}

// Start takes the descriptor, four buffers, a frame callback and a device-lost callback.
TEST(CaptureStream, DeliversFramesAndReportsALostDevice) {
    RoutingOps ops;
    auto cam = std::make_shared<FakeV4l2Device>(CameraConfig());
    ops.Register("/dev/fake0", cam);
    int fd = ops.Open("/dev/fake0", O_RDWR);
    ASSERT_TRUE(SetFormat(ops, fd, V4L2_PIX_FMT_YUYV, 640, 480, nullptr));
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    bool lost = false;
    size_t lastLength = 0;
    // Checks made inside the callback are collected and asserted on the test thread once the
    // stream has stopped.
    testsupport::ThreadFailures failures;  // seen on the streaming thread
    CaptureStream stream(ops);
    ASSERT_TRUE(stream.Start(
        fd, 4,
        [&](const uint8_t*, size_t len, uint32_t w, uint32_t h, uint32_t fourcc) {
            std::lock_guard<std::mutex> g(m);
            failures.Check(w == 640u && h == 480u,
                           "frame of " + std::to_string(w) + " x " + std::to_string(h));
            failures.Check(fourcc == V4L2_PIX_FMT_YUYV, "frame not in YUYV");
            lastLength = len;
            ++frames;
            cv.notify_all();
        },
        [&] {
            std::lock_guard<std::mutex> g(m);
            lost = true;
            cv.notify_all();
        }));
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(testsupport::WaitUntil(lk, cv, [&] { return frames >= 5; }));
        EXPECT_EQ(lastLength, 640u * 480 * 2);
    }
    // The device vanishes two frames after the count reached so far, while the stream is running.
    cam->LoseDeviceAfterFrames(static_cast<int64_t>(cam->FramesDelivered()) + 2);
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(testsupport::WaitUntil(lk, cv, [&] { return lost; }));
    }
    EXPECT_TRUE(stream.DeviceLost());
    stream.Stop();
    EXPECT_THAT(failures.All(), ::testing::IsEmpty());
    EXPECT_FALSE(stream.IsRunning());
    ops.Close(fd);
    // Zero open descriptors after Stop and Close means the stream itself kept none of its own
    // open.
    EXPECT_EQ(cam->OpenDescriptors(), 0);
}

// What a capture stream delivered, recorded on its thread and read on the test's.
struct StreamRecord {
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    std::vector<uint8_t> first;
    size_t firstLength = 0;
    bool error = false;
    bool lost = false;

    // Only the first frame's bytes are copied; frames++ counts each later one without copying.
    CaptureStream::FrameCallback OnFrame() {
        return [this](const uint8_t* data, size_t length, uint32_t, uint32_t, uint32_t) {
            std::lock_guard<std::mutex> g(m);
            if (frames++ == 0) {
                first.assign(data, data + length);
                firstLength = length;
            }
            cv.notify_all();
        };
    }
    // Waits (hang guard 60 s) until done() holds.
    template <typename Done>
    bool WaitFor(Done done) {
        std::unique_lock<std::mutex> lk(m);
        // wait_for with a predicate returns the predicate's last value, so false means the 60 s
        // ran out.
        return cv.wait_for(lk, std::chrono::seconds(60), done);
    }
};

// With w = 64 the padded row is 64 x 2 + 32 = 160 bytes; the delivered frame must be 64 x 48 x 2 =
// 6144 bytes, rows back to back.
TEST(CaptureStream, PaddedYuyvRowsArriveRepacked) {
    // A driver may end each row with padding (bytesperline above twice the width): the frame handed on
    // holds the rows without it.
    const uint32_t w = 64, h = 48;
    FakeDeviceConfig config = CameraConfig();
    config.formats = {FakeFormat{V4L2_PIX_FMT_YUYV, {{w, h}}}};
    config.yuyvRowPadding = 32;
    // Byte i gets (row x 3 + i % 7) truncated to 8 bits, with row = i / 128 here, so a padding
    // byte left in or a shifted row changes the content. The last argument is ignored, so every
    // frame is identical and the first can be compared with a fresh call.
    auto rowPattern = [](uint32_t fourcc, uint32_t fw, uint32_t fh, uint64_t) {
        std::vector<uint8_t> out(static_cast<size_t>(fw) * fh * 2);
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i / (fw * 2)) * 3 + i % 7);
        return fourcc == V4L2_PIX_FMT_YUYV ? out : std::vector<uint8_t>{};
    };
    config.frameSource = rowPattern;
    RoutingOps ops;
    auto cam = std::make_shared<FakeV4l2Device>(config);
    ops.Register("/dev/fake0", cam);
    int fd = ops.Open("/dev/fake0", O_RDWR);
    v4l2_pix_format pix{};
    ASSERT_TRUE(SetFormat(ops, fd, V4L2_PIX_FMT_YUYV, w, h, &pix));
    ASSERT_EQ(pix.bytesperline, w * 2 + 32);

    StreamRecord record;
    CaptureStream stream(ops);
    ASSERT_TRUE(stream.Start(fd, 4, record.OnFrame(), {}));
    ASSERT_TRUE(record.WaitFor([&] { return record.frames >= 1; }));
    stream.Stop();
    ops.Close(fd);
    EXPECT_EQ(record.firstLength, size_t(w) * h * 2);
    EXPECT_EQ(record.first, rowPattern(V4L2_PIX_FMT_YUYV, w, h, 0));
}

// The third callback reports a stream that ended in failure; the second reports a lost device,
// which a requeue failure must not trigger.
TEST(CaptureStream, FailedRequeueIsRetriedOnceThenEndsTheStream) {
    struct Case {
        const char* label;
        int failures, inARow;
        bool ends;
    };
    // Each buffer failing once, then ten buffers failing twice in a row.
    const Case cases[] = {{"transient", 8, 1, false}, {"lasting", 10, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RoutingOps ops;
        auto cam = std::make_shared<FakeV4l2Device>(CameraConfig());
        ops.Register("/dev/fake0", cam);
        int fd = ops.Open("/dev/fake0", O_RDWR);
        ASSERT_TRUE(SetFormat(ops, fd, V4L2_PIX_FMT_YUYV, 640, 480, nullptr));
        StreamRecord record;
        CaptureStream stream(ops);
        ASSERT_TRUE(stream.Start(
            fd, 4, record.OnFrame(),
            [&] {
                std::lock_guard<std::mutex> g(record.m);
                record.lost = true;
                record.cv.notify_all();
            },
            [&] {
                std::lock_guard<std::mutex> g(record.m);
                record.error = true;
                record.cv.notify_all();
            }));
        ASSERT_TRUE(record.WaitFor([&] { return record.frames >= 2; }));
        // The count is read under the lock before failures are injected, so the wait below counts
        // only frames delivered afterwards.
        int before = 0;
        {
            std::lock_guard<std::mutex> g(record.m);
            before = record.frames;
        }
        // The two arguments are the number of failing requeues and how many fail in a row, per the
        // cases above.
        cam->FailQueueBuffers(c.failures, c.inARow);
        if (c.ends) {
            // A lasting failure ends the stream as an error: Failed() is set, and neither
            // DeviceLost() nor the lost callback fires.
            ASSERT_TRUE(record.WaitFor([&] { return record.error; }));
            stream.Stop();
            EXPECT_TRUE(stream.Failed());
            EXPECT_FALSE(stream.DeviceLost());
            std::lock_guard<std::mutex> g(record.m);
            EXPECT_FALSE(record.lost);
        } else {
            // More frames than there are buffers: none was lost.
            EXPECT_TRUE(record.WaitFor([&] { return record.frames >= before + 12; }));
            stream.Stop();
            EXPECT_FALSE(stream.Failed());
            std::lock_guard<std::mutex> g(record.m);
            EXPECT_FALSE(record.error);
        }
        ops.Close(fd);
    }
}

// Three start/stop rounds on one descriptor; the first Start runs on the device's default format,
// and the rounds then switch to MJPG, YUYV, MJPG.
TEST(CaptureStream, StopAndRestartReleaseTheBuffers) {
    RoutingOps ops;
    auto cam = std::make_shared<FakeV4l2Device>(CameraConfig());
    ops.Register("/dev/fake0", cam);
    int fd = ops.Open("/dev/fake0", O_RDWR);
    CaptureStream stream(ops);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(stream.Start(fd, 4, [](const uint8_t*, size_t, uint32_t, uint32_t, uint32_t) {}, {}));
        EXPECT_TRUE(cam->IsStreaming());
        stream.Stop();
        EXPECT_FALSE(cam->IsStreaming());
        // the format can change again once the buffers are gone
        EXPECT_TRUE(SetFormat(ops, fd, i % 2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG, 640, 480, nullptr));
    }
    ops.Close(fd);
}

// Lower-case ids are accepted and stored upper-case; the folder is optional and takes everything
// after the third colon, colons included. A three-digit id, a size without "x", an odd width (641)
// or an empty size list is refused.
TEST(VirtualCamera, ParsesItsVariable) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"3c4d:1a2b:2592x1944,640x480:/tmp/pages", true},
        {"3C4D:1A2B:640x480", true},
        {"3C4D:1A2B:640x480:/a:b", true},
        {"3C4:1A2B:640x480:/x", false},
        {"3C4D:1A2B:640:/x", false},
        {"3C4D:1A2B:641x480:/x", false},
        {"3C4D:1A2B::/x", false},
        {"nonsense", false},
    };
    for (auto& c : cases) EXPECT_EQ(ParseVirtualCamera(c.text).has_value(), c.ok) << c.text;
    auto cfg = ParseVirtualCamera("3c4d:1a2b:2592x1944,640x480:/a:b");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->vendorId, "3C4D");
    EXPECT_EQ(cfg->sizes.size(), 2u);
    EXPECT_EQ(cfg->folder, "/a:b");
}

TEST(VirtualCamera, AppearsInTheEnumerationAndPlaysItsPictures) {
    auto dir = FreshDir();
    // cv::Scalar is in OpenCV's BGR order here, matching what imdecode returns below, so the
    // channel checks compare like with like.
    cv::Mat page(480, 640, CV_8UC3, cv::Scalar(20, 200, 60));
    ASSERT_TRUE(cv::imwrite((dir / "page1.png").string(), page));
    const std::string var = "3C4D:1A2B:640x480:" + dir.string();
    ::setenv("ORVANE_VIRTUAL_CAMERA", var.c_str(), 1);
    ::setenv("ORVANE_SYSFS_ROOT", (dir / "nosys").c_str(), 1);
    auto list = EnumerateVideoDevices();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].vendorId, "3C4D");
    EXPECT_EQ(list[0].productId, "1A2B");

    RoutingOps& ops = DefaultOps();
    int fd = ops.Open(list[0].devNode, O_RDWR);
    ASSERT_GE(fd, 0);
    // MJPG is asked for, so each delivered frame is a whole JPEG file that imdecode can read.
    ASSERT_TRUE(SetFormat(ops, fd, V4L2_PIX_FMT_MJPEG, 640, 480, nullptr));
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint8_t> jpeg;
    CaptureStream stream(ops);
    ASSERT_TRUE(stream.Start(fd, 4,
                             [&](const uint8_t* d, size_t n, uint32_t, uint32_t, uint32_t) {
                                 std::lock_guard<std::mutex> g(m);
                                 if (jpeg.empty()) jpeg.assign(d, d + n);
                                 cv.notify_all();
                             },
                             {}));
    {
        std::unique_lock<std::mutex> lk(m);
        ASSERT_TRUE(testsupport::WaitUntil(lk, cv, [&] { return !jpeg.empty(); }));
    }
    stream.Stop();
    ops.Close(fd);
    cv::Mat got = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    ASSERT_EQ(got.size(), page.size());
    // The centre pixel is checked within 6 of each channel, since JPEG coding shifts colours
    // slightly.
    cv::Vec3b px = got.at<cv::Vec3b>(240, 320);
    EXPECT_NEAR(px[0], 20, 6);
    EXPECT_NEAR(px[1], 200, 6);
    EXPECT_NEAR(px[2], 60, 6);
    ::unsetenv("ORVANE_VIRTUAL_CAMERA");
    ::unsetenv("ORVANE_SYSFS_ROOT");
    fs::remove_all(dir);
}

// Start may fail where udev is absent; the test then only checks that the monitor stays inert.
TEST(HotplugMonitor, StartsOrDeclinesAndNeverBlocks) {
    HotplugMonitor monitor;
    HotplugEvent event;
    EXPECT_EQ(monitor.Fd(), -1);
    EXPECT_FALSE(monitor.Read(event));  // not started
    if (!monitor.Start()) {
        EXPECT_EQ(monitor.Fd(), -1);  // no udev here: the program goes on without hot-plug events
        EXPECT_FALSE(monitor.Read(event));
        return;
    }
    EXPECT_GE(monitor.Fd(), 0);
    const int fd = monitor.Fd();
    EXPECT_TRUE(monitor.Start());  // a second start keeps the monitor
    EXPECT_EQ(monitor.Fd(), fd);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, O_NONBLOCK);  // Read never waits for an event
    // Drains whatever events are pending; with a non-blocking descriptor this loop ends once none
    // are left.
    while (monitor.Read(event)) {
    }
}
