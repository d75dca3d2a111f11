#pragma once
// Finding USB cameras among the machine's video capture devices, and reading what a camera can capture.
//
// Devices come from a UsbDeviceEnvironment: by default the machine's capture nodes from sysfs through the
// process-wide V4L2 ops (with the virtual camera of ORVANE_VIRTUAL_CAMERA last); tests install their own
// enumeration and fake devices. Every look-up enumerates afresh, in enumeration order (node number).
//
// Id matching works on the Windows-style device path of each device ("\\?\usb#vid_3c4d&pid_1a2b&..."):
// path and ids are lower-cased; the path must contain "vid" and "pid"; the four characters that start four
// characters after the first "vid" must equal the vendor id, and likewise for "pid" and the product id, so
// only four-character ids can match. Matching by instance also compares the part of the path from
// character 34 (the USB port part) with the instance text, case-insensitively. Name matching is exact.
// All reads at fixed offsets are bounds-checked: a short path never matches.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "source/usb/StillPin.h"
#include "V4l2Ops.h"
#include "VideoDevices.h"

using platform::v4l2::VideoDeviceInfo;

struct UsbDeviceEnvironment {
    // The V4L2 calls; null: platform::v4l2::DefaultOps().
    platform::v4l2::V4l2Ops* ops = nullptr;
    // The attached devices; empty: platform::v4l2::EnumerateVideoDevices().
    std::function<std::vector<platform::v4l2::VideoDeviceInfo>()> enumerate;
    // The still pin of a device; empty or returning null: none (always so for real UVC cameras).
    std::function<std::shared_ptr<IStillPin>(const platform::v4l2::VideoDeviceInfo&)> stillPin;

    platform::v4l2::V4l2Ops& Ops() const;
    std::vector<platform::v4l2::VideoDeviceInfo> Devices() const;
    std::shared_ptr<IStillPin> StillPinOf(const platform::v4l2::VideoDeviceInfo& device) const;
};

// The machine's devices.
const UsbDeviceEnvironment& DefaultUsbDeviceEnvironment();

// The id that key ("vid" or "pid") carries in a device path as the rules above read it, lower-cased;
// empty when the path has none.
std::string DevicePathId(const std::string& devicePath, const char* key);

bool MatchDevicePath(const std::string& devicePath, const std::string& vendorId,
                     const std::string& productId);
bool MatchDevicePathInstance(const std::string& devicePath, const std::string& vendorId,
                             const std::string& productId, const std::string& instance);

// The index-th device matching by ids; false for empty ids or when there is none.
bool FindCaptureDevice(const std::string& vendorId, const std::string& productId,
                       platform::v4l2::VideoDeviceInfo* device, int index,
                       const UsbDeviceEnvironment& env = DefaultUsbDeviceEnvironment());
// The first device with that friendly name.
bool FindDeviceByName(const std::string& friendlyName, platform::v4l2::VideoDeviceInfo* device,
                      const UsbDeviceEnvironment& env = DefaultUsbDeviceEnvironment());
// The first device matching by instance.
bool FindDeviceByInstance(platform::v4l2::VideoDeviceInfo* device, const std::string& productId,
                          const std::string& vendorId, const std::string& instance,
                          const UsbDeviceEnvironment& env = DefaultUsbDeviceEnvironment());

// One capture capability: a pixel format at one frame size (for step-wise sizes, the largest).
struct CaptureCapability {
    uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
};

// Capture-format code (kSubtypeYuy2 0, kSubtypeMjpg 1) of a V4L2 pixel format; -1 for any other.
int SubtypeCodeOf(uint32_t fourcc);

// Every capability of an opened capture node, formats in the driver's order and each format's sizes in
// order. nullopt when the node cannot be asked (not a capture device, or gone).
std::optional<std::vector<CaptureCapability>> ReadCaptureCapabilities(platform::v4l2::V4l2Ops& ops, int fd);

// The capture sizes of one format code among caps: how many there are, and the size of the i-th of them
// (0, or -4 when caps is empty, -5 when i is not below the number of all capabilities, -6 when there is
// no i-th size of that code).
int SubtypeSizeCount(const std::vector<CaptureCapability>& caps, int subtypeCode);
int SubtypeSize(const std::vector<CaptureCapability>& caps, int subtypeCode, int i, int* width, int* height);

// An opened device node (read-write, non-blocking) closed on destruction.
class DeviceHandle {
public:
    DeviceHandle() = default;
    DeviceHandle(platform::v4l2::V4l2Ops& ops, const std::string& node);
    ~DeviceHandle() { Reset(); }
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    DeviceHandle(DeviceHandle&& other) noexcept;
    DeviceHandle& operator=(DeviceHandle&& other) noexcept;

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // errno of a failed open, 0 otherwise.
    int Error() const { return error_; }
    void Reset();

private:
    platform::v4l2::V4l2Ops* ops_ = nullptr;
    int fd_ = -1;
    int error_ = 0;
};

// The HRESULT that carries an errno value (facility Win32, like HRESULT_FROM_WIN32); E_FAIL for 0.
int32_t HresultFromErrno(int error);
