#pragma once
// The seam between the camera code and the V4L2 device files: open, close, ioctl, mmap, munmap, poll.
// The system implementation calls libc; tests and the virtual camera register fake devices under their
// own paths, and the routing implementation sends calls for those paths (and their descriptors) to the
// fake device and everything else to libc. Every call reports failure the libc way: -1 (or MAP_FAILED)
// with errno set. All implementations are thread-safe.
#include <poll.h>
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::v4l2 {

class V4l2Ops {
public:
    virtual ~V4l2Ops() = default;
    virtual int Open(const std::string& path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int Munmap(void* addr, size_t length) = 0;
    // Waits up to timeoutMs for events on fd; returns the revents (0 on time-out) or -1 on error.
    virtual int Poll(int fd, short events, int timeoutMs) = 0;
};

// libc.
V4l2Ops& SystemOps();

// A device implemented in-process (see FakeV4l2Device). Descriptors it hands out are its own numbers.
class FakeDeviceBase : public V4l2Ops {};

// Routes calls for registered paths to their fake devices and all other calls to libc.
class RoutingOps : public V4l2Ops {
public:
    void Register(const std::string& path, std::shared_ptr<V4l2Ops> device);
    void Unregister(const std::string& path);
    bool IsRegistered(const std::string& path) const;

    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
    int Munmap(void* addr, size_t length) override;
    int Poll(int fd, short events, int timeoutMs) override;

private:
    struct Route {
        std::shared_ptr<V4l2Ops> device;
        int innerFd;
    };
    std::shared_ptr<V4l2Ops> DeviceFor(int fd, int& inner) const;

    mutable std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<V4l2Ops>> devices_;
    std::unordered_map<int, Route> routes_;  // our fd -> device and its own fd
    std::unordered_map<void*, std::shared_ptr<V4l2Ops>> maps_;
    int nextFd_ = 1 << 20;  // far above any real descriptor
};

// The process-wide ops used by the camera code: routing, with the virtual camera registered when
// ORVANE_VIRTUAL_CAMERA is set (see VirtualCamera.h).
RoutingOps& DefaultOps();

}  // namespace platform::v4l2
