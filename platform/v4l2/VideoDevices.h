#pragma once
// Enumeration of the machine's video capture devices from sysfs, with the USB identity of each.
//
// Only nodes that can capture video count (UVC cameras also expose metadata nodes, which are skipped).
// Devices are ordered by node number; the virtual camera (ORVANE_VIRTUAL_CAMERA) comes last. Each
// device gets a Windows-style device path "\\?\usb#vid_XXXX&pid_YYYY&mi_00#6&<usb port>&0&0000#{...}\global"
// so that code matching ids inside such paths keeps working; ids are upper-case hexadecimal. A device
// without a USB parent (a non-USB camera, a virtual loopback device) gets "\\?\root#image#0000#{...}\global",
// which carries no ids: no id look-up finds it, only its name does.
#include <string>
#include <vector>

#include "V4l2Ops.h"

namespace platform::v4l2 {

struct VideoDeviceInfo {
    std::string devNode;       // "/dev/video0"
    int nodeNumber = -1;       // 0 for video0
    std::string friendlyName;  // the driver's card name (sysfs "name")
    std::string vendorId;      // "3C4D", empty for a device without a USB parent
    std::string productId;     // "1A2B"
    std::string usbPort;       // sysfs name of the USB device, "1-2"
    std::string devicePath;    // synthesised Windows-style path (see above)
    std::string inputNode;     // "/dev/input/eventN" of the same USB device (snapshot button), or empty
};

// The sysfs root: ORVANE_SYSFS_ROOT when set (tests), else "/sys".
std::string SysfsRoot();

// Lists capture devices under sysfsRoot/class/video4linux, opening each node (devRoot/videoN) through
// ops to check its capabilities. A node that cannot be opened counts when its sysfs "index" is 0.
std::vector<VideoDeviceInfo> EnumerateVideoDevices(V4l2Ops& ops, const std::string& sysfsRoot,
                                                   const std::string& devRoot);
// The machine's devices through DefaultOps(), plus the virtual camera when configured.
std::vector<VideoDeviceInfo> EnumerateVideoDevices();

// The device path of the ids and USB port (the id-less path when either id is empty).
std::string MakeDevicePath(const std::string& vendorId, const std::string& productId,
                           const std::string& port);

}  // namespace platform::v4l2
