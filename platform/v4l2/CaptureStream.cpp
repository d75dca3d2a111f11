/*
 * Runs mmap capture of one V4L2 descriptor. Start reads the format and frame period, then
 * requests, maps and queues buffers, turns streaming on and launches Run on a thread of its own.
 * Run loops on poll and DQBUF, passes each good buffer through Deliver and queues it again;
 * Deliver strips YUYV row padding into packed_ when stride_ is set. Device loss goes through Lose,
 * and a requeue that fails twice goes through onError_; either one ends the loop. Stop sets stop_
 * and joins the thread before turning streaming off and unmapping through Release, so buffers are
 * only freed once Run can no longer touch them.
 */
#include "CaptureStream.h"

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "V4l2Helpers.h"

namespace platform::v4l2 {

bool CaptureStream::Start(int fd, uint32_t bufferCount, FrameCallback onFrame, LostCallback onLost,
                          ErrorCallback onError) {
    // Stopping first means a repeated Start joins any earlier thread and frees its buffers before
    // fd_ is replaced.
    Stop();
    fd_ = fd;
    lost_.store(false, std::memory_order_release);
    v4l2_pix_format pix{};
    if (!GetFormat(ops_, fd, &pix)) return false;
    width_ = pix.width;
    height_ = pix.height;
    fourcc_ = pix.pixelformat;
    // YUYV rows that the driver pads are handed on without the padding.
    stride_ = 0;
    packed_.clear();
    // stride_ stays 0 unless the format is YUYV and bytesperline exceeds width * 2. For example,
    // 640 wide with 1312 bytes per line gives stride_ 1312 and packed_ of 1280 * height bytes.
    const size_t row = static_cast<size_t>(pix.width) * 2;
    if (pix.pixelformat == V4L2_PIX_FMT_YUYV && pix.bytesperline > row && pix.height > 0) {
        stride_ = pix.bytesperline;
        packed_.resize(row * pix.height);
    }
    failed_.store(false, std::memory_order_release);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Used when G_PARM fails or reports a zero denominator. At 1/30 s the period is 33 ms and the
    // timeout 99 ms; at 1/5 s, 600 ms is clamped to 200; at 1/120 s, 24 ms is kept.
    int periodMs = 33;
    if (ops_.Ioctl(fd, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.denominator > 0)
        periodMs = static_cast<int>(1000ull * parm.parm.capture.timeperframe.numerator /
                                    parm.parm.capture.timeperframe.denominator);
    timeoutMs_ = std::clamp(periodMs * 3, 20, 200);

    v4l2_requestbuffers req{};
    req.count = bufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different count than asked, and the loop maps the granted req.count.
    // Zero granted buffers counts as failure.
    if (ops_.Ioctl(fd, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) return false;
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        if (ops_.Ioctl(fd, VIDIOC_QUERYBUF, &b) != 0) {
            // fd_ is already set here, so Release both unmaps the buffers mapped so far and frees
            // the driver's buffers with a zero-count REQBUFS.
            Release();
            return false;
        }
        void* p = ops_.Mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
        if (p == MAP_FAILED) {
            Release();
            return false;
        }
        maps_.push_back({p, b.length});
        if (ops_.Ioctl(fd, VIDIOC_QBUF, &b) != 0) {
            Release();
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (ops_.Ioctl(fd, VIDIOC_STREAMON, &type) != 0) {
        Release();
        return false;
    }
    // The callbacks are stored only after STREAMON succeeds and before the thread exists, so Run
    // never sees them change.
    onFrame_ = std::move(onFrame);
    onLost_ = std::move(onLost);
    onError_ = std::move(onError);
    stop_.store(false, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CaptureStream::Run() {
    while (!stop_.load(std::memory_order_acquire)) {
        const int rev = ops_.Poll(fd_, POLLIN, timeoutMs_);
        // Checked again after poll, so a Stop that arrives during the wait ends the loop without
        // another dequeue.
        if (stop_.load(std::memory_order_acquire)) break;
        if (rev == 0) continue;
        if (rev < 0 && errno == EINTR) continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (ops_.Ioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            // ENODEV, or a failed DQBUF after poll reported an error or hang-up, means the device
            // is gone. Other errors are skipped and the loop polls again.
            if (errno == ENODEV || (rev > 0 && (rev & (POLLERR | POLLHUP)))) {
                Lose();
                break;
            }
            continue;
        }
        // Buffers with an error flag, no bytes or an unknown index are not delivered but are still
        // queued again below. The length is capped at the mapping size so the callback never reads
        // past it.
        if (b.index < maps_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR) && b.bytesused > 0 && onFrame_)
            Deliver(static_cast<const uint8_t*>(maps_[b.index].address),
                    std::min<size_t>(b.bytesused, maps_[b.index].length));
        // A buffer that does not go back to the driver is lost for good: one more try, then the stream
        // ends, so that a stalled stream never passes for a quiet camera.
        const v4l2_buffer done = b;
        if (ops_.Ioctl(fd_, VIDIOC_QBUF, &b) != 0) {
            b = done;
            if (ops_.Ioctl(fd_, VIDIOC_QBUF, &b) != 0) {
                if (errno == ENODEV) {
                    Lose();
                } else {
                    failed_.store(true, std::memory_order_release);
                    if (onError_) onError_();
                }
                break;
            }
        }
    }
    running_.store(false, std::memory_order_release);
}

void CaptureStream::Lose() {
    lost_.store(true, std::memory_order_release);
    if (onLost_) onLost_();
}

void CaptureStream::Deliver(const uint8_t* data, size_t length) {
    if (stride_ == 0) {
        onFrame_(data, length, width_, height_, fourcc_);
        return;
    }
    const size_t row = static_cast<size_t>(width_) * 2;
    // Only the last row may stop after width * 2 bytes. With stride 1312, width 640 and height
    // 480, at least 1312 * 479 + 1280 bytes are needed.
    if (length < stride_ * (height_ - 1) + row) return;  // a truncated frame
    for (uint32_t y = 0; y < height_; ++y) std::memcpy(&packed_[y * row], data + y * stride_, row);
    onFrame_(packed_.data(), packed_.size(), width_, height_, fourcc_);
}

void CaptureStream::Release() {
    // When no descriptor is set, only the unmapping happens and the zero-count REQBUFS is skipped.
    for (auto& m : maps_) ops_.Munmap(m.address, m.length);
    maps_.clear();
    if (fd_ >= 0) {
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        ops_.Ioctl(fd_, VIDIOC_REQBUFS, &req);
    }
}

void CaptureStream::Stop() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ops_.Ioctl(fd_, VIDIOC_STREAMOFF, &type);
        Release();
    }
    // Setting fd_ to -1 makes a second Stop skip both STREAMOFF and Release.
    fd_ = -1;
    running_.store(false, std::memory_order_release);
}

}  // namespace platform::v4l2
