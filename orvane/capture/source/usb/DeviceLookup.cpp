/*
 * Finds capture devices and reads what they can capture, through an environment whose ops,
 * enumeration and still-pin hooks fall back to the platform defaults when unset. Devices match in
 * enumeration order by the ids cut out of their device path, by friendly name, or by an instance
 * text at a fixed column. ReadCaptureCapabilities turns a descriptor's formats and frame sizes
 * into CaptureCapability entries, which SubtypeSizeCount and SubtypeSize count and index by
 * subtype. DeviceHandle owns one opened descriptor, and HresultFromErrno turns errors into
 * HRESULTs.
 */
#include "source/usb/DeviceLookup.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "common/CaptureResult.h"
#include "V4l2Helpers.h"
#include "source/VideoBaseClass.h"

namespace v4l2 = platform::v4l2;

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

v4l2::V4l2Ops& UsbDeviceEnvironment::Ops() const {
    return ops != nullptr ? *ops : v4l2::DefaultOps();
}

std::vector<platform::v4l2::VideoDeviceInfo> UsbDeviceEnvironment::Devices() const {
    return enumerate ? enumerate() : v4l2::EnumerateVideoDevices();
}

std::shared_ptr<IStillPin> UsbDeviceEnvironment::StillPinOf(
    const platform::v4l2::VideoDeviceInfo& device) const {
    return stillPin ? stillPin(device) : nullptr;
}

const UsbDeviceEnvironment& DefaultUsbDeviceEnvironment() {
    // This is a function-local static: it is built on the first call and shared by every later
    // caller.
    static const UsbDeviceEnvironment env;
    return env;
}

std::string DevicePathId(const std::string& devicePath, const char* key) {
    // the four characters that start four after the first occurrence of key
    const std::string path = Lower(devicePath);
    const size_t at = path.find(key);
    // Example: "usb#vid_12ab&pid_34cd" gives "12ab" for "vid", because the key and one separator
    // are skipped. If four characters do not follow the key, the id is empty. key must be lower
    // case, since only the path is lowered.
    if (at == std::string::npos || at + 8 > path.size()) return {};
    return path.substr(at + 4, 4);
}

bool MatchDevicePath(const std::string& devicePath, const std::string& vendorId,
                     const std::string& productId) {
    const std::string vid = DevicePathId(devicePath, "vid"), pid = DevicePathId(devicePath, "pid");
    // Empty ids never match, so a path without both keys matches nothing; the comparison ignores
    // case.
    return !vid.empty() && !pid.empty() && vid == Lower(vendorId) && pid == Lower(productId);
}

bool MatchDevicePathInstance(const std::string& devicePath, const std::string& vendorId,
                             const std::string& productId, const std::string& instance) {
    if (!MatchDevicePath(devicePath, vendorId, productId)) return false;
    constexpr size_t kInstanceAt = 34;
    if (devicePath.size() < kInstanceAt + instance.size()) return false;
    // The instance is read at the fixed column 34 of the path and compared without regard to case.
    return Lower(devicePath.substr(kInstanceAt, instance.size())) == Lower(instance);
}

bool FindCaptureDevice(const std::string& vendorId, const std::string& productId,
                       platform::v4l2::VideoDeviceInfo* device, int index, const UsbDeviceEnvironment& env) {
    if (vendorId.empty() || productId.empty() || index < 0) return false;
    int seen = 0;
    for (auto& d : env.Devices()) {
        if (!MatchDevicePath(d.devicePath, vendorId, productId)) continue;
        // index counts only matching devices, so index 1 is the second camera with these ids in
        // enumeration order.
        if (seen++ == index) {
            if (device) *device = d;
            return true;
        }
    }
    return false;
}

bool FindDeviceByName(const std::string& friendlyName, platform::v4l2::VideoDeviceInfo* device,
                      const UsbDeviceEnvironment& env) {
    for (auto& d : env.Devices()) {
        if (d.friendlyName == friendlyName) {
            if (device) *device = d;
            return true;
        }
    }
    return false;
}

bool FindDeviceByInstance(platform::v4l2::VideoDeviceInfo* device, const std::string& productId,
                          const std::string& vendorId, const std::string& instance,
                          const UsbDeviceEnvironment& env) {
    for (auto& d : env.Devices()) {
        if (MatchDevicePathInstance(d.devicePath, vendorId, productId, instance)) {
            if (device) *device = d;
            return true;
        }
    }
    return false;
}

int SubtypeCodeOf(uint32_t fourcc) {
    if (fourcc == V4L2_PIX_FMT_YUYV) return kSubtypeYuy2;
    if (fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG) return kSubtypeMjpg;
    return -1;
}

std::optional<std::vector<CaptureCapability>> ReadCaptureCapabilities(v4l2::V4l2Ops& ops, int fd) {
    v4l2_capability cap{};
    if (fd < 0 || ops.Ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) return std::nullopt;
    // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node only, so the capture test
    // uses it.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0) return std::nullopt;
    std::vector<CaptureCapability> out;
    for (uint32_t fourcc : v4l2::EnumFormats(ops, fd)) {
        auto sizes = v4l2::EnumFrameSizes(ops, fd, fourcc);
        v4l2_frmsizeenum first{};
        first.pixel_format = fourcc;
        // The first frame size is queried again only for its type. A stepwise or continuous range
        // keeps just the last entry that EnumFrameSizes gave.
        const bool stepwise =
            ops.Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &first) == 0 && first.type != V4L2_FRMSIZE_TYPE_DISCRETE;
        if (stepwise && !sizes.empty()) sizes.erase(sizes.begin(), sizes.end() - 1);  // the largest only
        for (auto [w, h] : sizes)
            out.push_back(CaptureCapability{fourcc, static_cast<int>(w), static_cast<int>(h)});
    }
    return out;
}

int SubtypeSizeCount(const std::vector<CaptureCapability>& caps, int subtypeCode) {
    return static_cast<int>(std::count_if(
        caps.begin(), caps.end(),
        [subtypeCode](const CaptureCapability& c) { return SubtypeCodeOf(c.fourcc) == subtypeCode; }));
}

int SubtypeSize(const std::vector<CaptureCapability>& caps, int subtypeCode, int i, int* width, int* height) {
    if (caps.empty()) return -4;
    // i is checked against all capabilities, not only those of the subtype. An i in range that has
    // too few matching entries falls through to -6.
    if (i < 0 || i >= static_cast<int>(caps.size())) return -5;
    int n = 0;
    for (const auto& c : caps) {
        if (SubtypeCodeOf(c.fourcc) != subtypeCode) continue;
        if (n++ == i) {
            if (width) *width = c.width;
            if (height) *height = c.height;
            return 0;
        }
    }
    return -6;
}

DeviceHandle::DeviceHandle(v4l2::V4l2Ops& ops, const std::string& node) : ops_(&ops) {
    fd_ = ops.Open(node, O_RDWR | O_NONBLOCK);
    // If errno is 0 after a failed open, the error is still nonzero: EIO.
    if (fd_ < 0) error_ = errno != 0 ? errno : EIO;
}

DeviceHandle::DeviceHandle(DeviceHandle&& other) noexcept
    : ops_(other.ops_), fd_(other.fd_), error_(other.error_) {
    // The moved-from handle no longer holds the descriptor, so its Reset does not close it.
    other.fd_ = -1;
}

DeviceHandle& DeviceHandle::operator=(DeviceHandle&& other) noexcept {
    if (this != &other) {
        // Closes this handle's own descriptor before taking over the other's.
        Reset();
        ops_ = other.ops_;
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

void DeviceHandle::Reset() {
    if (fd_ >= 0 && ops_ != nullptr) ops_->Close(fd_);
    fd_ = -1;
}

int32_t HresultFromErrno(int error) {
    if (error <= 0) return E_FAIL;
    // The errno goes in the low 16 bits under the 0x8007 prefix, so 13 gives 0x8007000D; zero or
    // negative errors give E_FAIL.
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}
