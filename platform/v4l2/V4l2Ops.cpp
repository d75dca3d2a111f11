/*
 * Implements the libc ops and the routing ops. RoutingOps keeps three tables under one mutex:
 * registered paths to devices, descriptors it handed out to a device plus that device's own
 * descriptor, and mapped addresses to the device that mapped them. Open chooses by path, Close,
 * Ioctl, Mmap and Poll by descriptor, and Munmap by address; anything found in no table goes to
 * libc.
 */
#include "V4l2Ops.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "VirtualCamera.h"

namespace platform::v4l2 {
namespace {

class LibcOps : public V4l2Ops {
public:
    // O_CLOEXEC is added so camera descriptors are not inherited by programs started with exec.
    int Open(const std::string& path, int flags) override { return ::open(path.c_str(), flags | O_CLOEXEC); }
    int Close(int fd) override { return ::close(fd); }
    int Ioctl(int fd, unsigned long request, void* arg) override {
        int r;
        // Retrying on EINTR keeps a signal arriving during the call from showing up as a failed
        // ioctl.
        do {
            r = ::ioctl(fd, request, arg);
        } while (r == -1 && errno == EINTR);
        return r;
    }
    void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int Munmap(void* addr, size_t length) override { return ::munmap(addr, length); }
    int Poll(int fd, short events, int timeoutMs) override {
        pollfd p{fd, events, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r == -1 && errno == EINTR);
        if (r < 0) return -1;
        // The revents are returned rather than a count, so the caller can tell POLLIN from POLLERR
        // or POLLHUP.
        return r == 0 ? 0 : p.revents;
    }
};

}  // namespace

V4l2Ops& SystemOps() {
    static LibcOps ops;
    return ops;
}

void RoutingOps::Register(const std::string& path, std::shared_ptr<V4l2Ops> device) {
    std::lock_guard<std::mutex> g(lock_);
    devices_[path] = std::move(device);
}

void RoutingOps::Unregister(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    devices_.erase(path);
}

bool RoutingOps::IsRegistered(const std::string& path) const {
    std::lock_guard<std::mutex> g(lock_);
    return devices_.count(path) != 0;
}

std::shared_ptr<V4l2Ops> RoutingOps::DeviceFor(int fd, int& inner) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = routes_.find(fd);
    // inner is left untouched when the descriptor is not routed.
    if (it == routes_.end()) return nullptr;
    inner = it->second.innerFd;
    return it->second.device;
}

int RoutingOps::Open(const std::string& path, int flags) {
    std::shared_ptr<V4l2Ops> dev;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = devices_.find(path);
        if (it != devices_.end()) dev = it->second;
    }
    // The device's Open runs with the routing mutex released, and an unregistered path goes
    // straight to libc.
    if (!dev) return SystemOps().Open(path, flags);
    int inner = dev->Open(path, flags);
    if (inner < 0) return -1;
    std::lock_guard<std::mutex> g(lock_);
    // Routed descriptors are numbered upward from 1 << 20, so they do not collide with libc
    // descriptors that pass through unrouted.
    int fd = nextFd_++;
    routes_[fd] = Route{dev, inner};
    return fd;
}

int RoutingOps::Close(int fd) {
    std::shared_ptr<V4l2Ops> dev;
    int inner = -1;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = routes_.find(fd);
        if (it != routes_.end()) {
            dev = it->second.device;
            inner = it->second.innerFd;
            // The route is removed before the device's Close runs, so this number no longer
            // reaches the device afterwards.
            routes_.erase(it);
        }
    }
    return dev ? dev->Close(inner) : SystemOps().Close(fd);
}

int RoutingOps::Ioctl(int fd, unsigned long request, void* arg) {
    int inner;
    if (auto dev = DeviceFor(fd, inner)) return dev->Ioctl(inner, request, arg);
    return SystemOps().Ioctl(fd, request, arg);
}

void* RoutingOps::Mmap(size_t length, int prot, int flags, int fd, off_t offset) {
    int inner;
    if (auto dev = DeviceFor(fd, inner)) {
        void* p = dev->Mmap(length, prot, flags, inner, offset);
        if (p != MAP_FAILED) {
            std::lock_guard<std::mutex> g(lock_);
            // Recording the address lets Munmap send the unmapping to the same device, since the
            // address alone does not tell which device mapped it.
            maps_[p] = dev;
        }
        return p;
    }
    return SystemOps().Mmap(length, prot, flags, fd, offset);
}

int RoutingOps::Munmap(void* addr, size_t length) {
    std::shared_ptr<V4l2Ops> dev;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = maps_.find(addr);
        if (it != maps_.end()) {
            dev = it->second;
            maps_.erase(it);
        }
    }
    return dev ? dev->Munmap(addr, length) : SystemOps().Munmap(addr, length);
}

int RoutingOps::Poll(int fd, short events, int timeoutMs) {
    int inner;
    if (auto dev = DeviceFor(fd, inner)) return dev->Poll(inner, events, timeoutMs);
    return SystemOps().Poll(fd, events, timeoutMs);
}

RoutingOps& DefaultOps() {
    // Built once on first use, with the virtual camera registered from the environment; the object
    // is never deleted, so it stays usable during static destruction.
    static RoutingOps* ops = [] {
        auto* r = new RoutingOps();
        RegisterVirtualCameraFromEnvironment(*r);
        return r;
    }();
    return *ops;
}

}  // namespace platform::v4l2
