#pragma once
// Test support for the USB camera source: a sysfs fixture with fake V4L2 devices behind it, a fake still
// pin, and a notify window that records what is posted.
#include <linux/videodev2.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "source/usb/DeviceLookup.h"
#include "../../imaging/tests/support/TestFolder.h"
#include "FakeV4l2Device.h"
#include "common/NotifyWindow.h"
#include "source/usb/StillPin.h"
#include "TestWait.h"
#include "V4l2Ops.h"
#include "VideoDevices.h"

namespace usbtest {

namespace fs = std::filesystem;
using namespace platform::v4l2;

inline fs::path FreshDir(const std::string& name) {
    return testsupport::FreshProcessFolder("usbcam_", name);
}
using testsupport::WaitUntil;
using testsupport::WriteText;

class RecordingWindow : public INotifyWindow {
public:
    void Post(uint32_t message, uintptr_t, intptr_t) override {
        std::lock_guard<std::mutex> g(lock_);
        messages_.push_back(message);
        cv_.notify_all();
    }
    // Waits until count messages have come (false only when the hang guard ran out).
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lk(lock_);
        return testsupport::WaitUntil(lk, cv_, [&] { return messages_.size() >= count; });
    }
    std::vector<uint32_t> Messages() {
        std::lock_guard<std::mutex> g(lock_);
        return messages_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<uint32_t> messages_;
};

// A still pin that delivers a picture of its chosen format on a thread of its own, when triggered (unless
// told not to) and when its button is pressed.
class FakeStillPin : public IStillPin {
public:
    explicit FakeStillPin(std::vector<StillPinFormat> formats) : formats_(std::move(formats)) {}
    ~FakeStillPin() override { JoinAll(); }

    std::vector<StillPinFormat> Formats() override { return formats_; }
    bool SetFormat(const StillPinFormat& f) override {
        std::lock_guard<std::mutex> g(lock_);
        chosen_ = f;
        ++formatsSet_;
        return true;
    }
    void SetSink(Sink sink) override {
        if (!sink) JoinAll();
        std::lock_guard<std::mutex> g(lock_);
        sink_ = std::move(sink);
    }
    void Trigger() override {
        ++triggers_;
        if (answerTriggers_) Deliver();
    }
    // The camera's own button: a still nobody asked for.
    void Press() { Deliver(); }
    StillPinFormat Chosen() {
        std::lock_guard<std::mutex> g(lock_);
        return chosen_;
    }
    std::vector<uint8_t> picture;  // empty: a grey YUY2 frame of the chosen size
    bool answerTriggers_ = true;
    std::atomic<int> triggers_{0};
    int formatsSet_ = 0;

private:
    void Deliver() {
        std::lock_guard<std::mutex> g(lock_);
        std::vector<uint8_t> bytes = picture;
        if (bytes.empty()) bytes.assign(static_cast<size_t>(chosen_.width) * chosen_.height * 2, 128);
        threads_.emplace_back([this, bytes] {
            Sink sink;
            {
                std::lock_guard<std::mutex> g2(lock_);
                sink = sink_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (sink) sink(bytes.data(), bytes.size());
        });
    }
    void JoinAll() {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> g(lock_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.join();
    }

    std::vector<StillPinFormat> formats_;
    std::mutex lock_;
    StillPinFormat chosen_;
    Sink sink_;
    std::vector<std::thread> threads_;
};

inline FakeDeviceConfig DocumentCameraConfig() {
    FakeDeviceConfig c;
    c.card = "Document Camera";
    c.framesPerSecond = 100;
    c.formats = {FakeFormat{V4L2_PIX_FMT_YUYV, {{1280, 960}, {1600, 1200}, {2048, 1536}}},
                 FakeFormat{V4L2_PIX_FMT_MJPEG, {{640, 480}, {2592, 1944}}}};
    c.controls = {
        {V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, -64, 64, 4, 0, 0, {}},
        AutoExposureControl(),
        ExposureTimeControl(),
        {V4L2_CID_FOCUS_AUTO, "Focus, Automatic Continuous", V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, 1, {}},
        {V4L2_CID_FOCUS_ABSOLUTE, "Focus, Absolute", V4L2_CTRL_TYPE_INTEGER, 0, 1023, 0, 68, 68, {}},
    };
    return c;
}

// A machine of USB cameras: a sysfs tree laid out as the kernel does for UVC cameras, fake devices behind
// their nodes, and the environment a source or a probe uses to find them.
class FakeMachine {
public:
    explicit FakeMachine(const std::string& name) : dir_(FreshDir(name)) {
        fs::create_directories(dir_ / "dev");
        fs::create_directories(dir_ / "sys" / "class" / "video4linux");
    }
    ~FakeMachine() { fs::remove_all(dir_); }

    // Adds a camera with a capture node and, when metadata is true, a UVC metadata node after it.
    std::shared_ptr<FakeV4l2Device> AddCamera(const std::string& port, const std::string& vid,
                                              const std::string& pid, int node, FakeDeviceConfig config,
                                              bool metadata = false, bool input = false) {
        const fs::path usb = dir_ / "sys" / "devices" / "usb1" / port;
        WriteText(usb / "idVendor", vid);
        WriteText(usb / "idProduct", pid);
        const fs::path intf = usb / (port + ":1.0");
        auto device = std::make_shared<FakeV4l2Device>(config);
        AddNode(intf, node, config.card, 0, device);
        if (metadata) {
            FakeDeviceConfig meta = config;
            meta.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
            AddNode(intf, node + 1, config.card, 1, std::make_shared<FakeV4l2Device>(meta));
        }
        if (input) {
            fs::create_directories(intf / "input" / "input9" / "event9");
            fs::create_directories(dir_ / "dev" / "input");
        }
        return device;
    }
    void AddStillPin(int node, std::shared_ptr<FakeStillPin> pin) {
        stillPins_[NodePath(node)] = std::move(pin);
    }

    UsbDeviceEnvironment Environment() {
        UsbDeviceEnvironment env;
        env.ops = &ops_;
        const std::string sys = (dir_ / "sys").string(), dev = (dir_ / "dev").string();
        RoutingOps* ops = &ops_;
        env.enumerate = [ops, sys, dev] { return EnumerateVideoDevices(*ops, sys, dev); };
        auto pins = &stillPins_;
        env.stillPin = [pins](const platform::v4l2::VideoDeviceInfo& d) -> std::shared_ptr<IStillPin> {
            auto it = pins->find(d.devNode);
            return it == pins->end() ? nullptr : it->second;
        };
        return env;
    }
    std::string NodePath(int node) const {
        return (dir_ / "dev" / ("video" + std::to_string(node))).string();
    }
    fs::path InputNode() const { return dir_ / "dev" / "input" / "event9"; }
    const fs::path& Dir() const { return dir_; }
    RoutingOps& Ops() { return ops_; }

private:
    void AddNode(const fs::path& intf, int node, const std::string& name, int index,
                 std::shared_ptr<FakeV4l2Device> device) {
        const fs::path nodeDir = intf / "video4linux" / ("video" + std::to_string(node));
        WriteText(nodeDir / "name", name);
        WriteText(nodeDir / "index", std::to_string(index));
        fs::create_directory_symlink(
            nodeDir, dir_ / "sys" / "class" / "video4linux" / ("video" + std::to_string(node)));
        fs::create_directory_symlink(intf, nodeDir / "device");
        ops_.Register(NodePath(node), std::move(device));
    }

    fs::path dir_;
    RoutingOps ops_;
    std::map<std::string, std::shared_ptr<FakeStillPin>> stillPins_;
};

// Waits until the slot holds an unread frame (false only when the hang guard ran out).
template <typename Slot>
bool WaitForFrame(Slot& slot) {
    return testsupport::WaitUntil([&] { return slot.state.load(std::memory_order_acquire) == 0; });
}

}  // namespace usbtest
