#pragma once
// An in-process V4L2 capture device for tests and the virtual camera. It answers QUERYCAP, ENUM_FMT,
// ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS, G_FMT/S_FMT/TRY_FMT, G_PARM/S_PARM, QUERYCTRL (with NEXT_CTRL),
// QUERYMENU, G_CTRL/S_CTRL, REQBUFS, QUERYBUF, QBUF, DQBUF, STREAMON and STREAMOFF, hands out mmap
// buffers, paces frames at its frame rate, and can be told to refuse opening (EBUSY) or to vanish while
// streaming (ENODEV), as a real camera does when it is unplugged. Like a UVC camera, it refuses (EACCES)
// writes of the exposure time while the exposure mode is full auto or aperture priority.
#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "V4l2Ops.h"

namespace platform::v4l2 {

struct FakeFormat {
    uint32_t fourcc = V4L2_PIX_FMT_YUYV;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;  // width, height, in enumeration order
};

struct FakeControl {
    uint32_t id = 0;
    std::string name;
    uint32_t type = V4L2_CTRL_TYPE_INTEGER;
    int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    int32_t value = 0;
    std::vector<std::string> menu;  // menu item names for V4L2_CTRL_TYPE_MENU (index = value)
};

// The exposure pair of a typical UVC camera. "Auto Exposure": a menu 0-3 ("Auto Mode", "Manual Mode",
// "Shutter Priority Mode", "Aperture Priority Mode"), default and value 3. "Exposure Time, Absolute":
// 1-5000 in steps of 1, default and value 157.
FakeControl AutoExposureControl();
FakeControl ExposureTimeControl();

// Produces the bytes of one frame. For YUYV it must return exactly width*height*2 bytes; for MJPG a JPEG.
using FakeFrameSource =
    std::function<std::vector<uint8_t>(uint32_t fourcc, uint32_t width, uint32_t height, uint64_t sequence)>;

struct FakeDeviceConfig {
    std::string card = "Fake Camera";
    std::string busInfo = "usb-0000:00:14.0-1";
    uint32_t deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<FakeFormat> formats;
    std::vector<FakeControl> controls;
    int framesPerSecond = 30;
    FakeFrameSource frameSource;  // empty: a moving test pattern
    // Bytes the driver adds after each YUYV row (bytesperline = width * 2 + yuyvRowPadding); they hold
    // 0xEE.
    uint32_t yuyvRowPadding = 0;
};

class FakeV4l2Device : public V4l2Ops {
public:
    explicit FakeV4l2Device(FakeDeviceConfig config);
    ~FakeV4l2Device() override;

    // Test controls.
    void FailOpenWith(int error);                // 0 clears
    void FailStreamOnWith(int error);            // VIDIOC_STREAMON fails with error; 0 clears
    void LoseDeviceAfterFrames(int64_t frames);  // -1 never; 0 at once (even when idle)
    // The next `failures` VIDIOC_QBUF calls made while streaming fail with EIO, in runs of `inARow`
    // calls, each run followed by one call that succeeds.
    void FailQueueBuffers(int failures, int inARow);
    void SetControlForTest(uint32_t id, int32_t value);
    int32_t ControlValue(uint32_t id) const;
    uint32_t CurrentFourcc() const;
    std::pair<uint32_t, uint32_t> CurrentSize() const;
    bool IsStreaming() const;
    int OpenDescriptors() const;
    uint64_t FramesDelivered() const;

    // V4l2Ops
    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
    int Munmap(void* addr, size_t length) override;
    int Poll(int fd, short events, int timeoutMs) override;

    // The default test pattern (also used by the virtual camera for sizes it has no picture for).
    static std::vector<uint8_t> PatternFrame(uint32_t fourcc, uint32_t width, uint32_t height,
                                             uint64_t sequence);

private:
    struct Buffer {
        std::vector<uint8_t> memory;
        bool queued = false;
        bool mapped = false;
        uint32_t bytesUsed = 0;
        uint32_t sequence = 0;
    };

    int Fail(int error);
    bool Lost() const;
    void SelectFormat(v4l2_pix_format& pix) const;  // nearest supported size of a supported format
    static uint32_t FrameCapacity(uint32_t fourcc, uint32_t w, uint32_t h);
    int DoIoctl(int fd, unsigned long request, void* arg, std::unique_lock<std::mutex>& lk);
    bool FrameDue() const;
    // Fills buffer index with the next frame; produces the bytes with the lock released.
    bool FillNextFrame(size_t index, std::unique_lock<std::mutex>& lk);

    FakeDeviceConfig config_;
    mutable std::mutex lock_;
    std::condition_variable cv_;
    std::map<int, int> fds_;  // fd -> open flags
    int nextFd_ = 3;
    int streamOwner_ = -1;
    int openError_ = 0;
    int streamOnError_ = 0;
    int64_t loseAfter_ = -1;
    int queueFailures_ = 0;
    int queueFailRun_ = 1;
    int queueFailedInRow_ = 0;
    bool lost_ = false;
    bool streaming_ = false;
    v4l2_pix_format format_{};
    std::vector<Buffer> buffers_;
    uint64_t delivered_ = 0;
    uint64_t generation_ = 0;  // changes whenever the buffers are reallocated
    std::chrono::steady_clock::time_point nextFrameAt_{};
};

}  // namespace platform::v4l2
