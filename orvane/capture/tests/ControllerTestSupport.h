/*
 * Builds a throwaway machine of fake USB cameras and a preview parent that records its side
 * effects, so controller tests can run without hardware. FakeMachine writes a sysfs-like tree and
 * registers fake V4L2 devices; it also points the environment variable at the tree, and its
 * destructor undoes all three. FakeParent hands each preview a FakeWindow and a FakeCanvas that
 * share one PreviewLog. Tests read that log under its mutex, because the preview may write to it
 * from other threads. The environment variable is process-wide, so only one FakeMachine should
 * exist at a time.
 */
#pragma once
// Test support for the capture controller and device selection: a machine of fake USB cameras that the
// program's own device look-ups see (a sysfs tree under ORVANE_SYSFS_ROOT, fake V4L2 devices registered
// in the process-wide ops under /dev/videoN), and a preview parent whose window and canvas record what
// the preview does with them.
#include <linux/videodev2.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "../../imaging/tests/support/TestFolder.h"
#include "FakeV4l2Device.h"
#include "preview/PreviewCanvas.h"
#include "preview/PreviewState.h"
#include "preview/PreviewWindow.h"
#include "TestWait.h"
#include "V4l2Ops.h"

namespace ctltest {

namespace fs = std::filesystem;
using platform::v4l2::FakeDeviceConfig;
using platform::v4l2::FakeFormat;
using platform::v4l2::FakeV4l2Device;

// Gives each test its own empty folder, named from the "controller_" prefix and the test's name.
inline fs::path FreshDir(const std::string& name) {
    return testsupport::FreshProcessFolder("controller_", name);
}
using testsupport::WriteText;

// YUYV frames whose left half is dark (Y 30) and right half bright (Y 220), so a turn of the picture
// shows where the dark half went.
inline std::vector<uint8_t> HalfDarkFrame(uint32_t fourcc, uint32_t width, uint32_t height, uint64_t) {
    // Any format other than YUYV falls back to the device's pattern frame, so only YUYV streams
    // show the dark and bright halves.
    if (fourcc != V4L2_PIX_FMT_YUYV) return FakeV4l2Device::PatternFrame(fourcc, width, height, 0);
    // YUYV uses two bytes per pixel, so a 640 × 480 frame is 614400 bytes.
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 2);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 2];
            // Even bytes are luma: with width 640, columns 0–319 get Y 30 and columns 320–639 get
            // Y 220.
            p[0] = x < width / 2 ? 30 : 220;
            // Odd bytes alternate U and V; setting both to 128 keeps the frame colourless.
            p[1] = 128;
        }
    }
    return frame;
}

// An empty format list falls back to YUYV at 640 × 480 and 320 × 240. Each camera runs at 60 fps,
// streams the half-dark frames and offers the auto-exposure and exposure-time controls.
inline FakeDeviceConfig SmallCamera(std::vector<FakeFormat> formats = {}) {
    FakeDeviceConfig c;
    c.card = "Test Camera";
    c.framesPerSecond = 60;
    c.formats = formats.empty()
                    ? std::vector<FakeFormat>{FakeFormat{V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}}}}
                    : std::move(formats);
    c.frameSource = HalfDarkFrame;
    c.controls = {
        platform::v4l2::AutoExposureControl(),
        platform::v4l2::ExposureTimeControl(),
    };
    return c;
}

// Cameras the program's device look-ups find: nodes are registered in the process-wide V4L2 ops and
// ORVANE_SYSFS_ROOT points at this machine's sysfs tree for as long as it lives.
class FakeMachine {
public:
    // The third setenv argument 1 overwrites any value a previous machine left behind.
    explicit FakeMachine(const std::string& name) : dir_(FreshDir(name)) {
        fs::create_directories(dir_ / "sys" / "class" / "video4linux");
        ::setenv("ORVANE_SYSFS_ROOT", (dir_ / "sys").c_str(), 1);
    }
    // Unregisters each /dev/videoN this machine added, unsets the variable and removes the tree;
    // removal errors are swallowed so a destructor never throws.
    ~FakeMachine() {
        for (auto& node : nodes_) platform::v4l2::DefaultOps().Unregister(node);
        ::unsetenv("ORVANE_SYSFS_ROOT");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes the vendor and product IDs under the USB port and the node's name and index under the
    // interface folder "port:1.0". It then links the node into the class folder, links its device
    // entry back to the interface, and registers the fake under /dev/video followed by the node
    // number.
    std::shared_ptr<FakeV4l2Device> AddCamera(const std::string& port, const std::string& vid,
                                              const std::string& pid, int node,
                                              FakeDeviceConfig config = SmallCamera()) {
        const fs::path usb = dir_ / "sys" / "devices" / "usb1" / port;
        WriteText(usb / "idVendor", vid);
        WriteText(usb / "idProduct", pid);
        const fs::path intf = usb / (port + ":1.0");
        const fs::path nodeDir = intf / "video4linux" / ("video" + std::to_string(node));
        WriteText(nodeDir / "name", config.card);
        WriteText(nodeDir / "index", "0");
        fs::create_directory_symlink(
            nodeDir, dir_ / "sys" / "class" / "video4linux" / ("video" + std::to_string(node)));
        fs::create_directory_symlink(intf, nodeDir / "device");
        // The node folder is remembered so Plug can recreate the class link after Unplug.
        nodeDirs_[node] = nodeDir;
        auto device = std::make_shared<FakeV4l2Device>(std::move(config));
        const std::string path = "/dev/video" + std::to_string(node);
        platform::v4l2::DefaultOps().Register(path, device);
        nodes_.push_back(path);
        return device;
    }
    const fs::path& Dir() const { return dir_; }

    // The camera of node leaves the device list (unplugged) or comes back; its fake device stays.
    void Unplug(int node) { fs::remove(ClassLink(node)); }
    void Plug(int node) {
        // symlink_status does not follow the link, so a dangling link counts as present and is
        // left alone; at() throws for a node that AddCamera never added.
        if (!fs::exists(fs::symlink_status(ClassLink(node))))
            fs::create_directory_symlink(nodeDirs_.at(node), ClassLink(node));
    }

private:
    fs::path ClassLink(int node) const {
        return dir_ / "sys" / "class" / "video4linux" / ("video" + std::to_string(node));
    }

    fs::path dir_;
    std::vector<std::string> nodes_;
    std::map<int, fs::path> nodeDirs_;
};

// What the preview did with its window and canvas.
struct PreviewLog {
    std::mutex lock;
    int windowsMade = 0;
    int netTurn = 0;  // canvas turns in degrees, clockwise positive
    bool subImageBox = false;
    int subImages = 0;
    int images = 0;
    std::vector<bool> shows;

    // Copies one field through a pointer-to-member under the log's lock, for example
    // log->Read(&PreviewLog::images).
    template <typename T>
    T Read(T PreviewLog::*field) {
        std::lock_guard<std::mutex> g(lock);
        return this->*field;
    }
};

class FakeCanvas : public IPreviewCanvas {
public:
    explicit FakeCanvas(std::shared_ptr<PreviewLog> log) : log_(std::move(log)) {}
    void SetImage(const cv::Mat& frame) override {
        if (frame.empty()) return;
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->images;
    }
    void ZoomIn() override {}
    void ZoomOut() override {}
    void FitView() override {}
    void RotateViewClockwise() override { Turn(90); }
    void RotateViewCounterClockwise() override { Turn(-90); }
    void RotateViewHalf() override { Turn(180); }
    // The crop box lives in the canvas itself, not the shared log, and is read without a lock.
    void NewCropBox() override { cropBox_ = PreviewRect{}, hasCropBox_ = true; }
    void SetCropBox(const CropBoxArgs& box) override {
        cropBox_ = PreviewRect{box.left, box.top, box.right, box.bottom};
        hasCropBox_ = true;
    }
    void DeleteCropBox() override { hasCropBox_ = false; }
    bool GetCropBoxRect(PreviewRect* rect) const override {
        if (hasCropBox_ && rect) *rect = cropBox_;
        return hasCropBox_;
    }
    void ShowSubImageBox(const PreviewRect& rect) override {
        subRect_ = rect;
        SetSub(true);
    }
    void DeleteSubImageBox() override { SetSub(false); }
    bool GetSubImageRect(PreviewRect* rect) const override {
        std::lock_guard<std::mutex> g(log_->lock);
        if (log_->subImageBox && rect) *rect = subRect_;
        return log_->subImageBox;
    }
    bool HasSubImageBox() const override {
        std::lock_guard<std::mutex> g(log_->lock);
        return log_->subImageBox;
    }
    void SetSubImage(const unsigned char*, int, int) override {
        std::lock_guard<std::mutex> g(log_->lock);
        ++log_->subImages;
    }
    void SetSubImageSkew(bool, double) override {}
    void SetWaterMark(const WaterMarkParam&) override {}
    void DeleteWaterMark() override {}
    bool GetWaterMark(WaterMarkParam*) const override { return false; }
    bool SetOverlayImage(const cv::Mat&, int) override { return true; }
    void SetFocusOnClick(bool) override {}
    // Returns 1 for an empty picture and 0 otherwise.
    int RenderObjects(int, cv::Mat& picture) override { return picture.empty() ? 1 : 0; }

private:
    void Turn(int degrees) {
        std::lock_guard<std::mutex> g(log_->lock);
        // The double modulo keeps the result in 0–359 for negative turns: from 0, a −90 turn gives
        // (−90 + 360) % 360 = 270.
        log_->netTurn = ((log_->netTurn + degrees) % 360 + 360) % 360;
    }
    void SetSub(bool on) {
        std::lock_guard<std::mutex> g(log_->lock);
        log_->subImageBox = on;
    }
    std::shared_ptr<PreviewLog> log_;
    PreviewRect cropBox_, subRect_;
    bool hasCropBox_ = false;
};

class FakeWindow : public IPreviewWindow {
public:
    explicit FakeWindow(std::shared_ptr<PreviewLog> log) : log_(std::move(log)) {}
    void Show(bool show) override {
        std::lock_guard<std::mutex> g(log_->lock);
        log_->shows.push_back(show);
    }
    void Move(const PreviewRect&) override {}

private:
    std::shared_ptr<PreviewLog> log_;
};

// The parent window: makes a recording window and canvas for each preview.
class FakeParent : public IPreviewParent {
public:
    // Each new window resets the turn and sub-image flag, so they describe only the latest
    // preview, while the counters keep adding up. The canvas is handed to the preview state and
    // the window is returned, and both write to the same log.
    std::unique_ptr<IPreviewWindow> CreatePreviewWindow(CPreviewState& state, const PreviewRect&) override {
        {
            std::lock_guard<std::mutex> g(log->lock);
            ++log->windowsMade;
            log->netTurn = 0;
            log->subImageBox = false;
        }
        state.SetCanvas(std::make_unique<FakeCanvas>(log));
        return std::make_unique<FakeWindow>(log);
    }
    void Post(uint32_t, uintptr_t, intptr_t) override {}

    std::shared_ptr<PreviewLog> log = std::make_shared<PreviewLog>();
};

using testsupport::WaitUntil;

}  // namespace ctltest
