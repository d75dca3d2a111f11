// orvane-camtool's commands against fake devices: what grab refuses and what the tool says about a
// malformed virtual camera.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "CamTool.h"
#include "FakeV4l2Device.h"
#include "V4l2Ops.h"

using namespace platform::v4l2;
namespace fs = std::filesystem;

namespace {

// A temporary file for one output stream; Text() reads back what was written.
class Capture {
public:
    // tmpfile gives an anonymous file removed on close, so each Capture cleans up after itself.
    Capture() : file_(std::tmpfile()) {}
    ~Capture() { std::fclose(file_); }
    std::FILE* File() const { return file_; }
    // Flushes before rewinding so bytes still buffered by fprintf are read too.
    std::string Text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
        return text;
    }

private:
    std::FILE* file_;
};

// The folder is named by process and test and emptied first, so files from an earlier run cannot
// satisfy an exists check.
fs::path Folder() {
    const fs::path dir =
        fs::temp_directory_path() / ("camtool_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// One format at one size, 64x48; at 100 frames a second the five frames Grab waits for come within
// about 50 ms.
FakeDeviceConfig Camera(uint32_t fourcc) {
    FakeDeviceConfig c;
    c.framesPerSecond = 100;
    c.formats = {FakeFormat{fourcc, {{64, 48}}}};
    return c;
}

TEST(CamToolGrab, TakesOnlyTheFormatsItDecodes) {
    const fs::path dir = Folder();
    struct Case {
        const char* label;
        uint32_t offered;  // the device's only pixel format
        const char* kind;
        int status;
        const char* says;  // in the error text
    };
    const Case cases[] = {
        {"yuyv", V4L2_PIX_FMT_YUYV, "yuyv", 0, ""},
        {"mjpg", V4L2_PIX_FMT_MJPEG, "mjpg", 0, ""},
        {"unknown name", V4L2_PIX_FMT_YUYV, "rgb", 2, "unknown format \"rgb\""},
        {"misspelt name", V4L2_PIX_FMT_MJPEG, "MJPEG", 2, "unknown format"},
        {"NV12 only", V4L2_PIX_FMT_NV12, "yuyv", 1, "offers no YUYV; it would send NV12"},
        {"YUYV asked as mjpg", V4L2_PIX_FMT_YUYV, "mjpg", 1, "offers no MJPG; it would send YUYV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RoutingOps ops;
        auto device = std::make_shared<FakeV4l2Device>(Camera(c.offered));
        ops.Register("/dev/fake0", device);
        // The yuyv and NV12 cases share yuyv.png; removing it first keeps the exists check to this
        // case's own result.
        const std::string picture = (dir / (std::string(c.kind) + ".png")).string();
        fs::remove(picture);
        Capture out, err;
        EXPECT_EQ(camtool::Grab(ops, "/dev/fake0", "64x48", c.kind, picture, out.File(), err.File()),
                  c.status);
        // For the passing cases says is empty, and find of an empty string always succeeds.
        EXPECT_NE(err.Text().find(c.says), std::string::npos) << err.Text();
        EXPECT_EQ(fs::exists(picture), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(cv::imread(picture).size(), cv::Size(64, 48));
        }
        // Every return path of Grab must have closed the fake device's descriptor.
        EXPECT_EQ(device->OpenDescriptors(), 0);
    }
    fs::remove_all(dir);
}

// ORVANE_SYSFS_ROOT points at a folder never created, so no real camera is listed and the output
// shows only what the variable adds.
TEST(CamToolRun, SaysWhyTheVirtualCameraIsIgnored) {
    const fs::path dir = Folder();
    ::setenv("ORVANE_SYSFS_ROOT", (dir / "no-sysfs").c_str(), 1);
    struct Case {
        const char* value;
        const char* says;  // empty: accepted, nothing said
    };
    const Case cases[] = {
        {"3C4D:1A2B:640x480", ""},
        {"3C4:1A2B:640x480", "vendor id \"3C4\" is not four hexadecimal digits"},
        {"3C4D:1G2B:640x480", "product id \"1G2B\" is not four hexadecimal digits"},
        {"3C4D:1A2B", "expected VID:PID:WIDTHxHEIGHT[,WIDTHxHEIGHT...][:FOLDER]"},
        {"3C4D:1A2B:640:/pages", "size \"640\" is not WIDTHxHEIGHT"},
        {"3C4D:1A2B:640x:/pages", "size \"640x\" is not WIDTHxHEIGHT"},
        {"3C4D:1A2B:641x480", "size \"641x480\": sides of 16 to 16384 pixels, an even width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("ORVANE_VIRTUAL_CAMERA", c.value, 1);
        Capture out, err;
        // list succeeds whatever the variable holds; a rejected value only adds the warning on
        // err.
        EXPECT_EQ(camtool::Run({"list"}, out.File(), err.File()), 0);
        if (*c.says == '\0') {
            EXPECT_EQ(err.Text(), "");
            EXPECT_NE(out.Text().find("Orvane Virtual Camera"), std::string::npos) << out.Text();
        } else {
            EXPECT_EQ(err.Text(), std::string("ORVANE_VIRTUAL_CAMERA is ignored: ") + c.says + "\n");
            // A rejected value registers no virtual camera, so the list is empty.
            EXPECT_EQ(out.Text(), "no video capture devices\n");
        }
    }
    ::unsetenv("ORVANE_VIRTUAL_CAMERA");
    ::unsetenv("ORVANE_SYSFS_ROOT");
    fs::remove_all(dir);
}

}  // namespace
