/*
 * Builds the list of capture devices by scanning sysfs class/video4linux for entries named videoN,
 * opening each node through the ops to keep only capture nodes, then walking up the node's sysfs
 * device path to the first folder holding idVendor for the USB ids, port and input event node. The
 * results are sorted by node number and each gets a synthesised path from MakeDevicePath. The
 * overload without arguments scans the real /dev and the sysfs root, then appends the virtual
 * camera.
 */
#include "VideoDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TextCodec.h"
#include "VirtualCamera.h"

namespace fs = std::filesystem;

namespace platform::v4l2 {
namespace {

std::string ReadLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    // Trailing newline, carriage return and spaces are dropped so sysfs values compare exactly; a
    // missing file yields an empty string.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool IsCaptureNode(V4l2Ops& ops, const std::string& node, const fs::path& sysDir) {
    int fd = ops.Open(node, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        // A node that cannot be opened, for example because it is busy, is judged by its sysfs
        // index: 0 counts, and an empty or unreadable index file counts too.
        std::string index = ReadLine(sysDir / "index");
        return index.empty() || index == "0";
    }
    v4l2_capability cap{};
    const bool ok = ops.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ops.Close(fd);
    if (!ok) return false;
    // When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this node alone, whereas
    // capabilities covers the whole device and would also make its metadata nodes look like
    // capture nodes.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

// The input event node of the same USB device (cameras report their snapshot button there).
std::string FindInputNode(const fs::path& usbDir, const std::string& devRoot) {
    std::error_code ec;
    for (auto it =
             fs::recursive_directory_iterator(usbDir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Entries deeper than four levels are not descended into, which bounds the walk through
        // the USB device's tree.
        if (it.depth() > 4) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        // The first eventN entry whose parent folder name starts with input is taken, and its node
        // is named under devRoot/input.
        if (name.rfind("event", 0) == 0 &&
            it->path().parent_path().filename().string().rfind("input", 0) == 0)
            return devRoot + "/input/" + name;
    }
    return {};
}

}  // namespace

std::string SysfsRoot() {
    const char* root = std::getenv("ORVANE_SYSFS_ROOT");
    return (root && *root) ? std::string(root) : std::string("/sys");
}

std::string MakeDevicePath(const std::string& vendorId, const std::string& productId,
                           const std::string& port) {
    static const std::string kInterface = "#{65e8773d-8f56-11d0-a3b9-00a0c9ba1e23}\\global";
    // A device of no USB camera gets a path with no ids in it, so that no id pair ever matches it.
    if (vendorId.empty() || productId.empty()) return "\\\\?\\root#image#0000" + kInterface;
    return "\\\\?\\usb#vid_" + vendorId + "&pid_" + productId + "&mi_00#6&" + port + "&0&0000" + kInterface;
}

std::vector<VideoDeviceInfo> EnumerateVideoDevices(V4l2Ops& ops, const std::string& sysfsRoot,
                                                   const std::string& devRoot) {
    std::vector<VideoDeviceInfo> out;
    std::error_code ec;
    const fs::path classDir = fs::path(sysfsRoot) / "class" / "video4linux";
    for (auto& entry : fs::directory_iterator(classDir, ec)) {
        const std::string name = entry.path().filename().string();
        // Only videoN with one to six digits passes, so stoi cannot overflow; video12 passes,
        // while video and videoX are skipped.
        if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
        const std::string digits = name.substr(5);
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            digits.size() > 6)
            continue;
        VideoDeviceInfo info;
        info.nodeNumber = std::stoi(digits);
        info.devNode = devRoot + "/" + name;
        if (!IsCaptureNode(ops, info.devNode, entry.path())) continue;
        info.friendlyName = ReadLine(entry.path() / "name");
        // the USB device is the first ancestor of the node's device folder that has idVendor
        fs::path dev = fs::canonical(entry.path() / "device", ec);
        if (ec) {
            ec.clear();
            dev = fs::canonical(entry.path(), ec);
        }
        const fs::path root = fs::canonical(sysfsRoot, ec);
        // The walk stops at the sysfs root or the filesystem root, so a node without a USB
        // ancestor keeps empty ids and usbPort.
        for (fs::path p = dev; !ec && !p.empty() && p != root && p != p.root_path(); p = p.parent_path()) {
            if (fs::exists(p / "idVendor")) {
                info.vendorId = AsciiUpper(ReadLine(p / "idVendor"));
                info.productId = AsciiUpper(ReadLine(p / "idProduct"));
                info.usbPort = p.filename().string();
                info.inputNode = FindInputNode(p, devRoot);
                break;
            }
        }
        // A failed canonicalisation only ends the walk; the device is still listed, with empty ids
        // and the id-less path.
        ec.clear();
        info.devicePath = MakeDevicePath(info.vendorId, info.productId, info.usbPort);
        out.push_back(std::move(info));
    }
    std::sort(out.begin(), out.end(),
              [](const VideoDeviceInfo& a, const VideoDeviceInfo& b) { return a.nodeNumber < b.nodeNumber; });
    return out;
}

std::vector<VideoDeviceInfo> EnumerateVideoDevices() {
    auto devices = EnumerateVideoDevices(DefaultOps(), SysfsRoot(), "/dev");
    if (auto virt = VirtualCameraDevice()) devices.push_back(*virt);
    return devices;
}

}  // namespace platform::v4l2
