#pragma once
// mmap streaming of one opened V4L2 descriptor on a capture thread of its own.
//
// The thread waits for a frame with poll (time-out: three frame periods, at most 200 ms, so a stop is
// seen quickly), dequeues it, hands the bytes to the frame callback, and queues the buffer again at once
// so the driver gets it back straight away. YUYV frames are handed on as packed rows of width * 2 bytes
// even when the driver pads its rows. The callback runs on the capture thread and must copy what it
// keeps. When the device disappears (ENODEV, or poll reporting an error while streaming) the lost callback
// runs once on the capture thread and the thread ends. When a buffer cannot be queued again (a second
// try fails too) the error callback runs once on the capture thread and the thread ends. Start/Stop are
// called from one controlling thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "V4l2Ops.h"

namespace platform::v4l2 {

class CaptureStream {
public:
    using FrameCallback = std::function<void(const uint8_t* data, size_t length, uint32_t width,
                                             uint32_t height, uint32_t fourcc)>;
    using LostCallback = std::function<void()>;
    using ErrorCallback = std::function<void()>;

    explicit CaptureStream(V4l2Ops& ops) : ops_(ops) {}
    ~CaptureStream() { Stop(); }
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Requests and maps bufferCount buffers for the current format of fd, queues them, turns streaming
    // on and starts the thread. False (with nothing left allocated) when any step fails.
    bool Start(int fd, uint32_t bufferCount, FrameCallback onFrame, LostCallback onLost,
               ErrorCallback onError = {});
    // Ends the thread (waiting for it), turns streaming off and releases the buffers. Safe to repeat.
    void Stop();
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    bool DeviceLost() const { return lost_.load(std::memory_order_acquire); }
    // True once the stream has ended with an error (see above); Start clears it.
    bool Failed() const { return failed_.load(std::memory_order_acquire); }

private:
    struct Mapping {
        void* address = nullptr;
        size_t length = 0;
    };
    void Run();
    void Release();
    void Lose();
    void Deliver(const uint8_t* data, size_t length);

    V4l2Ops& ops_;
    int fd_ = -1;
    uint32_t width_ = 0, height_ = 0, fourcc_ = 0;
    size_t stride_ = 0;            // bytes of a padded YUYV row; 0 when rows are handed on as they are
    std::vector<uint8_t> packed_;  // a padded YUYV frame without its padding
    int timeoutMs_ = 200;
    std::vector<Mapping> maps_;
    FrameCallback onFrame_;
    LostCallback onLost_;
    ErrorCallback onError_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> lost_{false};
    std::atomic<bool> failed_{false};
};

}  // namespace platform::v4l2
