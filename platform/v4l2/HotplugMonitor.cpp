/*
 * Wraps a udev netlink monitor filtered to the video4linux subsystem. Start creates the udev
 * context and monitor once, Fd hands the monitor's descriptor to the owner's event loop, and Read
 * turns one received udev device into an action and node pair.
 */
#include "HotplugMonitor.h"

#include <libudev.h>

namespace platform::v4l2 {

HotplugMonitor::~HotplugMonitor() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
}

bool HotplugMonitor::Start() {
    if (monitor_) return true;
    udev_ = udev_new();
    if (!udev_) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // On any setup failure both handles are released and reset to null, so a later Start retries
    // from scratch and the destructor frees nothing twice.
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "video4linux", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        if (monitor_) udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        udev_unref(udev_);
        udev_ = nullptr;
        return false;
    }
    return true;
}

int HotplugMonitor::Fd() const {
    return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

bool HotplugMonitor::Read(HotplugEvent& event) {
    if (!monitor_) return false;
    udev_device* dev = udev_monitor_receive_device(monitor_);
    if (!dev) return false;
    const char* action = udev_device_get_action(dev);
    const char* node = udev_device_get_devnode(dev);
    event.action = action ? action : "";
    event.devNode = node ? node : "";
    udev_device_unref(dev);
    return true;
}

}  // namespace platform::v4l2
