/*
 * Keeps one process-wide UsbCameraHost behind a mutex: setting replaces it by move, reading
 * returns a copy, and both do so under the same lock.
 */
#include "source/usb/UsbCameraHost.h"

#include <mutex>

namespace {

std::mutex& HostLock() {
    static std::mutex lock;
    return lock;
}

UsbCameraHost& HostInstance() {
    static UsbCameraHost host;
    return host;
}

}  // namespace

void SetDefaultUsbCameraHost(UsbCameraHost host) {
    std::lock_guard<std::mutex> g(HostLock());
    HostInstance() = std::move(host);
}

UsbCameraHost DefaultUsbCameraHost() {
    std::lock_guard<std::mutex> g(HostLock());
    return HostInstance();
}
