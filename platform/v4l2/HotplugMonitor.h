#pragma once
// Arrival and removal of video devices, from the udev monitor of the "video4linux" subsystem. Events come
// from udev (not the kernel), so a node reported as added is ready to open. The owner watches Fd() (for
// example with a QSocketNotifier) and calls Read when it is readable.
#include <string>

struct udev;
struct udev_monitor;

namespace platform::v4l2 {

struct HotplugEvent {
    std::string action;   // "add", "remove", "change"...
    std::string devNode;  // "/dev/video0"
};

class HotplugMonitor {
public:
    HotplugMonitor() = default;
    ~HotplugMonitor();
    HotplugMonitor(const HotplugMonitor&) = delete;
    HotplugMonitor& operator=(const HotplugMonitor&) = delete;

    // False when udev is not available (the program then simply gets no hot-plug events).
    bool Start();
    int Fd() const;
    // Takes one pending event without blocking; false when there is none.
    bool Read(HotplugEvent& event);

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace platform::v4l2
