/*
 * Simulates a V4L2 capture device in memory behind Open, Close, Ioctl, Mmap, Munmap and Poll, with
 * every entry point serialized by lock_. Formats, sizes, controls, frame rate and frame contents
 * come from config_. Frames come from config_.frameSource or PatternFrame and are paced by
 * nextFrameAt_. After REQBUFS one descriptor owns the buffers, and only that descriptor may query,
 * queue, stream and dequeue them. cv_ wakes blocked DQBUF and Poll calls whenever buffers are
 * queued, streaming changes or loss is forced. Test hooks inject failures of open, STREAMON and
 * QBUF, and can force device loss, after which Open and each ioctl fail with ENODEV and Poll
 * reports an error and hang-up.
 */
#include "FakeV4l2Device.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace platform::v4l2 {
namespace {

// Buffer index i is mapped at offset i * 16 MiB, and Mmap divides the offset by the same step to
// find the index again. For example, offset 33554432 selects buffer 2.
constexpr off_t kBufferOffsetStep = 1 << 24;

// The field is zero-filled and at most size - 1 bytes are copied, so the result always ends in a
// NUL and longer names are cut.
void CopyName(uint8_t* dst, size_t size, const std::string& s) {
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(size - 1, s.size()));
}

}  // namespace

FakeV4l2Device::FakeV4l2Device(FakeDeviceConfig config) : config_(std::move(config)) {
    // A rate of zero or less becomes 30, which keeps the frame interval and the 1000000 / fps
    // pacing free of a divide by zero.
    if (config_.framesPerSecond <= 0) config_.framesPerSecond = 30;
    if (!config_.formats.empty() && !config_.formats[0].sizes.empty()) {
        format_.pixelformat = config_.formats[0].fourcc;
        format_.width = config_.formats[0].sizes[0].first;
        format_.height = config_.formats[0].sizes[0].second;
        // The first size of the first format is normalized through SelectFormat, which fills
        // bytesperline and sizeimage. Without that, REQBUFS would allocate buffers of the wrong
        // size.
        SelectFormat(format_);
    }
}

FakeV4l2Device::~FakeV4l2Device() = default;

int FakeV4l2Device::Fail(int error) {
    errno = error;
    return -1;
}

bool FakeV4l2Device::Lost() const {
    // loseAfter_ of 0 counts as lost right away. A negative value never triggers loss from the
    // frame count.
    return lost_ || loseAfter_ == 0;
}

void FakeV4l2Device::FailOpenWith(int error) {
    std::lock_guard<std::mutex> g(lock_);
    openError_ = error;
}

void FakeV4l2Device::FailStreamOnWith(int error) {
    std::lock_guard<std::mutex> g(lock_);
    streamOnError_ = error;
}

void FakeV4l2Device::LoseDeviceAfterFrames(int64_t frames) {
    std::lock_guard<std::mutex> g(lock_);
    loseAfter_ = frames;
    // If the limit is already reached, for example frames = 3 after 5 frames were delivered, the
    // device is lost at once. notify_all then wakes waiting DQBUF and Poll calls so they report
    // the loss.
    if (frames >= 0 && static_cast<uint64_t>(frames) <= delivered_) lost_ = true;
    cv_.notify_all();
}

// Only QBUF while streaming is affected. With failures = 3 and inARow = 2, the calls go fail,
// fail, succeed, fail, succeed. A run of 2 defeats a caller's single retry, while a run of 1 lets
// the retry succeed each time.
void FakeV4l2Device::FailQueueBuffers(int failures, int inARow) {
    std::lock_guard<std::mutex> g(lock_);
    queueFailures_ = std::max(failures, 0);
    queueFailRun_ = std::max(inARow, 1);
    queueFailedInRow_ = 0;
}

void FakeV4l2Device::SetControlForTest(uint32_t id, int32_t value) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& c : config_.controls)
        if (c.id == id) c.value = value;
}

int32_t FakeV4l2Device::ControlValue(uint32_t id) const {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& c : config_.controls)
        if (c.id == id) return c.value;
    // INT32_MIN is returned for an unknown id.
    return std::numeric_limits<int32_t>::min();
}

uint32_t FakeV4l2Device::CurrentFourcc() const {
    std::lock_guard<std::mutex> g(lock_);
    return format_.pixelformat;
}

std::pair<uint32_t, uint32_t> FakeV4l2Device::CurrentSize() const {
    std::lock_guard<std::mutex> g(lock_);
    return {format_.width, format_.height};
}

bool FakeV4l2Device::IsStreaming() const {
    std::lock_guard<std::mutex> g(lock_);
    return streaming_;
}

int FakeV4l2Device::OpenDescriptors() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(fds_.size());
}

uint64_t FakeV4l2Device::FramesDelivered() const {
    std::lock_guard<std::mutex> g(lock_);
    return delivered_;
}

uint32_t FakeV4l2Device::FrameCapacity(uint32_t fourcc, uint32_t w, uint32_t h) {
    const uint64_t yuyv = static_cast<uint64_t>(w) * h * 2;
    if (fourcc == V4L2_PIX_FMT_YUYV) return static_cast<uint32_t>(yuyv);
    // A compressed buffer gets at least 65536 bytes; for example, 160x120 gives 38400 for YUYV but
    // 65536 for MJPEG.
    return static_cast<uint32_t>(std::max<uint64_t>(yuyv, 65536));  // compressed frames fit in w*h*2
}

// Mirrors TRY_FMT: an unknown fourcc falls back to the first format, and when several formats
// share a fourcc the last one wins. The size is the listed size whose area is closest to the
// request, and the first size wins a tie. For example, a request of 800x600 (480000) against
// 640x480 and 1280x720 picks 640x480, since the differences are 172800 and 441600.
void FakeV4l2Device::SelectFormat(v4l2_pix_format& pix) const {
    const FakeFormat* fmt = nullptr;
    for (auto& f : config_.formats)
        if (f.fourcc == pix.pixelformat) fmt = &f;
    if (fmt == nullptr && !config_.formats.empty()) fmt = &config_.formats[0];
    if (fmt == nullptr || fmt->sizes.empty()) return;
    // the nearest size by area, as drivers do
    auto best = fmt->sizes[0];
    uint64_t bestDiff = std::numeric_limits<uint64_t>::max();
    const int64_t want = static_cast<int64_t>(pix.width) * pix.height;
    for (auto& s : fmt->sizes) {
        const int64_t area = static_cast<int64_t>(s.first) * s.second;
        const uint64_t diff = static_cast<uint64_t>(area > want ? area - want : want - area);
        if (diff < bestDiff) {
            bestDiff = diff;
            best = s;
        }
    }
    pix.pixelformat = fmt->fourcc;
    pix.width = best.first;
    pix.height = best.second;
    pix.field = V4L2_FIELD_NONE;
    // YUYV rows get config_.yuyvRowPadding extra bytes, and sizeimage covers the padded rows.
    // Compressed formats report 0 bytes per line.
    pix.bytesperline = fmt->fourcc == V4L2_PIX_FMT_YUYV ? best.first * 2 + config_.yuyvRowPadding : 0;
    pix.sizeimage = fmt->fourcc == V4L2_PIX_FMT_YUYV ? pix.bytesperline * best.second
                                                     : FrameCapacity(fmt->fourcc, best.first, best.second);
    pix.colorspace = V4L2_COLORSPACE_SRGB;
}

int FakeV4l2Device::Open(const std::string&, int flags) {
    std::lock_guard<std::mutex> g(lock_);
    if (Lost()) return Fail(ENODEV);
    if (openError_ != 0) return Fail(openError_);
    // Descriptors are numbered in sequence, and the open flags are kept so DQBUF can tell whether
    // O_NONBLOCK was set.
    int fd = nextFd_++;
    fds_[fd] = flags;
    return fd;
}

int FakeV4l2Device::Close(int fd) {
    std::lock_guard<std::mutex> g(lock_);
    if (fds_.erase(fd) == 0) return Fail(EBADF);
    // Closing the owning descriptor stops streaming and gives up ownership. Buffers that are still
    // mapped survive until Munmap, and a REQBUFS stays refused while they are mapped.
    if (fd == streamOwner_) {
        streaming_ = false;
        streamOwner_ = -1;
        // buffers stay allocated while mapped, as the kernel keeps them alive until munmap
        bool anyMapped = false;
        for (auto& b : buffers_) anyMapped = anyMapped || b.mapped;
        if (!anyMapped) {
            buffers_.clear();
            // Bumping generation_ makes a FillNextFrame that is still running without the lock
            // discard its frame.
            ++generation_;
        }
        cv_.notify_all();
    }
    return 0;
}

int FakeV4l2Device::Ioctl(int fd, unsigned long request, void* arg) {
    std::unique_lock<std::mutex> lk(lock_);
    if (fds_.count(fd) == 0) return Fail(EBADF);
    if (arg == nullptr) return Fail(EFAULT);
    // lock_ is held for DoIoctl. DQBUF may release it while a frame is generated or while waiting
    // on cv_.
    return DoIoctl(fd, request, arg, lk);
}

bool FakeV4l2Device::FrameDue() const {
    return std::chrono::steady_clock::now() >= nextFrameAt_;
}

bool FakeV4l2Device::FillNextFrame(size_t index, std::unique_lock<std::mutex>& lk) {
    const uint32_t fourcc = format_.pixelformat, w = format_.width, h = format_.height;
    // The format, sequence and generation are read under the lock, because the lock is dropped
    // while the frame is produced.
    const uint64_t seq = delivered_++;
    const uint64_t generation = generation_;
    auto source = config_.frameSource;
    // The buffer is marked dequeued before the unlock, so a concurrent DQBUF cannot pick the same
    // buffer.
    buffers_[index].queued = false;
    nextFrameAt_ =
        std::chrono::steady_clock::now() + std::chrono::microseconds(1000000 / config_.framesPerSecond);
    // The frame that reaches the limit is still returned. With loseAfter_ = 3, frames 0 to 2 are
    // delivered and the next call fails with ENODEV.
    if (loseAfter_ >= 0 && delivered_ >= static_cast<uint64_t>(loseAfter_)) lost_ = true;
    lk.unlock();
    // The generator runs without the lock, so other calls, including Close and REQBUFS, can
    // proceed while it encodes.
    std::vector<uint8_t> bytes = source ? source(fourcc, w, h, seq) : PatternFrame(fourcc, w, h, seq);
    lk.lock();
    if (generation != generation_ || index >= buffers_.size()) return false;  // buffers went away meanwhile
    Buffer& b = buffers_[index];
    const size_t row = static_cast<size_t>(w) * 2, stride = format_.bytesperline;
    // Packed YUYV is spread out to bytesperline per row, with padding bytes set to 0xEE. Frames
    // shorter than a full packed image are copied as they are.
    if (fourcc == V4L2_PIX_FMT_YUYV && stride > row && bytes.size() >= row * h) {
        std::vector<uint8_t> padded(stride * h, 0xEE);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(&padded[y * stride], &bytes[y * row], row);
        bytes.swap(padded);
    }
    // Frames longer than the buffer are cut to fit. This can happen after an S_FMT by the owner
    // changes the size while the older buffers remain.
    const size_t n = std::min(bytes.size(), b.memory.size());
    std::memcpy(b.memory.data(), bytes.data(), n);
    b.bytesUsed = static_cast<uint32_t>(n);
    b.sequence = static_cast<uint32_t>(seq);
    return true;
}

int FakeV4l2Device::DoIoctl(int fd, unsigned long request, void* arg, std::unique_lock<std::mutex>& lk) {
    // Every ioctl fails with ENODEV once the device is lost, including the QBUF a capture loop
    // retries.
    if (Lost()) return Fail(ENODEV);
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            std::memset(cap, 0, sizeof *cap);
            CopyName(cap->driver, sizeof cap->driver, "uvcvideo");
            CopyName(cap->card, sizeof cap->card, config_.card);
            CopyName(cap->bus_info, sizeof cap->bus_info, config_.busInfo);
            cap->version = 0x060100;
            cap->device_caps = config_.deviceCaps;
            cap->capabilities = config_.deviceCaps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* f = static_cast<v4l2_fmtdesc*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= config_.formats.size())
                return Fail(EINVAL);
            const uint32_t index = f->index;
            std::memset(f, 0, sizeof *f);
            f->index = index;
            f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            f->pixelformat = config_.formats[index].fourcc;
            f->flags = f->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
            CopyName(f->description, sizeof f->description,
                     f->pixelformat == V4L2_PIX_FMT_MJPEG ? "Motion-JPEG" : "YUYV 4:2:2");
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            for (auto& f : config_.formats) {
                if (f.fourcc != s->pixel_format) continue;
                if (s->index >= f.sizes.size()) return Fail(EINVAL);
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete.width = f.sizes[s->index].first;
                s->discrete.height = f.sizes[s->index].second;
                return 0;
            }
            return Fail(EINVAL);
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* iv = static_cast<v4l2_frmivalenum*>(arg);
            // Only one interval, 1/fps, exists for every format and size.
            if (iv->index != 0) return Fail(EINVAL);
            iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            iv->discrete.numerator = 1;
            iv->discrete.denominator = static_cast<uint32_t>(config_.framesPerSecond);
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
            f->fmt.pix = format_;
            return 0;
        }
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto* f = static_cast<v4l2_format*>(arg);
            if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
            if (request == VIDIOC_S_FMT && (streaming_ || (!buffers_.empty() && streamOwner_ != fd)))
                return Fail(EBUSY);
            SelectFormat(f->fmt.pix);
            if (request == VIDIOC_S_FMT) format_ = f->fmt.pix;
            return 0;
        }
        case VIDIOC_G_PARM:
        // S_PARM does not change the rate; both requests report 1/fps.
        case VIDIOC_S_PARM: {
            auto* p = static_cast<v4l2_streamparm*>(arg);
            if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
            p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
            p->parm.capture.timeperframe.numerator = 1;
            p->parm.capture.timeperframe.denominator = static_cast<uint32_t>(config_.framesPerSecond);
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            const FakeControl* found = nullptr;
            // NEXT_CTRL returns the smallest id above the given one, whatever the order in
            // config_. With ids 5, 3 and 9, NEXT_CTRL|3 returns 5.
            if (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) {
                const uint32_t after = q->id & ~V4L2_CTRL_FLAG_NEXT_CTRL;
                for (auto& c : config_.controls)
                    if (c.id > after && (found == nullptr || c.id < found->id)) found = &c;
            } else {
                for (auto& c : config_.controls)
                    if (c.id == q->id) found = &c;
            }
            if (found == nullptr) return Fail(EINVAL);
            std::memset(q, 0, sizeof *q);
            q->id = found->id;
            q->type = found->type;
            CopyName(q->name, sizeof q->name, found->name);
            q->minimum = found->minimum;
            q->maximum = found->maximum;
            q->step = found->step;
            q->default_value = found->defaultValue;
            return 0;
        }
        case VIDIOC_QUERYMENU: {
            auto* m = static_cast<v4l2_querymenu*>(arg);
            for (auto& c : config_.controls) {
                if (c.id != m->id || c.type != V4L2_CTRL_TYPE_MENU) continue;
                // An empty name marks a menu index that does not exist, so enumeration can skip
                // it.
                if (m->index >= c.menu.size() || c.menu[m->index].empty()) return Fail(EINVAL);
                CopyName(m->name, sizeof m->name, c.menu[m->index]);
                return 0;
            }
            return Fail(EINVAL);
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* ctl = static_cast<v4l2_control*>(arg);
            for (auto& c : config_.controls) {
                if (c.id != ctl->id) continue;
                if (request == VIDIOC_G_CTRL) {
                    ctl->value = c.value;
                    return 0;
                }
                // Only the range is checked; step is not enforced.
                if (ctl->value < c.minimum || ctl->value > c.maximum) return Fail(ERANGE);
                // Writing the absolute exposure is refused with EACCES while auto exposure is in
                // auto or aperture priority mode. It is accepted in manual or shutter priority
                // mode.
                if (c.id == V4L2_CID_EXPOSURE_ABSOLUTE)
                    for (const auto& mode : config_.controls)
                        if (mode.id == V4L2_CID_EXPOSURE_AUTO &&
                            (mode.value == V4L2_EXPOSURE_AUTO ||
                             mode.value == V4L2_EXPOSURE_APERTURE_PRIORITY))
                            return Fail(EACCES);
                c.value = ctl->value;
                return 0;
            }
            return Fail(EINVAL);
        }
        case VIDIOC_REQBUFS: {
            auto* r = static_cast<v4l2_requestbuffers*>(arg);
            if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
            // The buffers belong to the owning descriptor. Another descriptor gets EBUSY, as does
            // any request made while streaming or while a buffer is mapped.
            if (streamOwner_ != -1 && streamOwner_ != fd) return Fail(EBUSY);
            if (streaming_) return Fail(EBUSY);
            for (auto& b : buffers_)
                if (b.mapped) return Fail(EBUSY);
            buffers_.clear();
            ++generation_;
            // A count of 0 frees the buffers and releases ownership, so another descriptor can
            // then call S_FMT or REQBUFS.
            if (r->count == 0) {
                streamOwner_ = -1;
                return 0;
            }
            // The count is clamped to the range 2..8, so 1 becomes 2 and 16 becomes 8. Each buffer
            // holds format_.sizeimage bytes as set at this moment.
            const uint32_t count = std::min<uint32_t>(std::max<uint32_t>(r->count, 2), 8);
            buffers_.resize(count);
            for (auto& b : buffers_) b.memory.assign(format_.sizeimage, 0);
            r->count = count;
            streamOwner_ = fd;
            return 0;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= buffers_.size() || fd != streamOwner_)
                return Fail(EINVAL);
            Buffer& buf = buffers_[b->index];
            if (request == VIDIOC_QBUF) {
                // Queueing a buffer that is already queued fails with EINVAL.
                if (buf.queued) return Fail(EINVAL);
                if (streaming_ && queueFailures_ > 0) {
                    if (queueFailedInRow_ < queueFailRun_) {
                        --queueFailures_;
                        ++queueFailedInRow_;
                        return Fail(EIO);
                    }
                    // After a full run of failures one call succeeds, which resets the run; the
                    // remaining failure budget applies to later calls.
                    queueFailedInRow_ = 0;  // the call after a run succeeds
                }
                buf.queued = true;
                cv_.notify_all();
            }
            b->length = static_cast<uint32_t>(buf.memory.size());
            b->m.offset = static_cast<uint32_t>(b->index * kBufferOffsetStep);
            b->memory = V4L2_MEMORY_MMAP;
            b->flags = buf.queued ? V4L2_BUF_FLAG_QUEUED : 0;
            return 0;
        }
        case VIDIOC_DQBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || fd != streamOwner_) return Fail(EINVAL);
            // A descriptor opened with O_NONBLOCK gets EAGAIN instead of waiting.
            const bool nonBlocking = (fds_[fd] & O_NONBLOCK) != 0;
            for (;;) {
                if (Lost()) return Fail(ENODEV);
                if (!streaming_) return Fail(EINVAL);
                auto it =
                    std::find_if(buffers_.begin(), buffers_.end(), [](const Buffer& x) { return x.queued; });
                if (it != buffers_.end() && FrameDue()) {
                    const size_t index = static_cast<size_t>(it - buffers_.begin());
                    // A false result means the buffers were replaced while the lock was released,
                    // and EINVAL is returned.
                    if (!FillNextFrame(index, lk)) return Fail(EINVAL);
                    // The iterator is rebuilt from the index because the vector may have been
                    // touched while unlocked.
                    it = buffers_.begin() + static_cast<std::ptrdiff_t>(index);
                    std::memset(b, 0, sizeof *b);
                    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                    b->memory = V4L2_MEMORY_MMAP;
                    b->index = static_cast<uint32_t>(it - buffers_.begin());
                    b->bytesused = it->bytesUsed;
                    b->length = static_cast<uint32_t>(it->memory.size());
                    b->sequence = it->sequence;
                    b->flags = V4L2_BUF_FLAG_DONE;
                    return 0;
                }
                if (nonBlocking) return Fail(EAGAIN);
                // With no queued buffer the wait lasts until a notify (QBUF, STREAMOFF, Close or
                // forced loss). Otherwise it lasts until the next frame is due.
                if (it == buffers_.end())
                    cv_.wait(lk);
                else
                    cv_.wait_until(lk, nextFrameAt_);
            }
        }
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF: {
            auto* type = static_cast<int*>(arg);
            if (*type != V4L2_BUF_TYPE_VIDEO_CAPTURE || fd != streamOwner_) return Fail(EINVAL);
            if (request == VIDIOC_STREAMON && streamOnError_ != 0) return Fail(streamOnError_);
            streaming_ = request == VIDIOC_STREAMON;
            // STREAMOFF takes back every queued buffer. STREAMON makes the first frame due at
            // once.
            if (!streaming_)
                for (auto& b : buffers_) b.queued = false;
            else
                nextFrameAt_ = std::chrono::steady_clock::now();
            cv_.notify_all();
            return 0;
        }
        default:
            return Fail(ENOTTY);
    }
}

void* FakeV4l2Device::Mmap(size_t length, int, int, int fd, off_t offset) {
    std::lock_guard<std::mutex> g(lock_);
    // The offset must be an exact multiple of the step and name an existing buffer; a length up to
    // the buffer size is accepted.
    if (fds_.count(fd) == 0 || offset % kBufferOffsetStep != 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const size_t index = static_cast<size_t>(offset / kBufferOffsetStep);
    if (index >= buffers_.size() || length > buffers_[index].memory.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // A mapped buffer blocks REQBUFS and survives Close until Munmap clears the flag.
    buffers_[index].mapped = true;
    return buffers_[index].memory.data();
}

int FakeV4l2Device::Munmap(void* addr, size_t) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& b : buffers_) {
        // The buffer is found by address alone; the length is ignored.
        if (b.memory.data() == addr) {
            b.mapped = false;
            return 0;
        }
    }
    errno = EINVAL;
    return -1;
}

int FakeV4l2Device::Poll(int fd, short events, int timeoutMs) {
    std::unique_lock<std::mutex> lk(lock_);
    // An unknown descriptor yields POLLNVAL, a lost device POLLERR | POLLHUP, and a descriptor
    // that is not streaming or does not own the buffers POLLERR.
    if (fds_.count(fd) == 0) return POLLNVAL;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (Lost()) return POLLERR | POLLHUP;
        if (!streaming_ || fd != streamOwner_) return POLLERR;
        const bool queued =
            std::any_of(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.queued; });
        // Only the readable bits the caller asked for are returned. A request without POLLIN or
        // POLLRDNORM therefore gets 0, the same as a time-out.
        if (queued && FrameDue()) return events & (POLLIN | POLLRDNORM);
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        // The wait ends at the deadline, when the next frame is due, or on a notify. The loop then
        // checks the state again.
        auto wake = queued ? std::min(deadline, nextFrameAt_) : deadline;
        cv_.wait_until(lk, wake);
    }
}

std::vector<uint8_t> FakeV4l2Device::PatternFrame(uint32_t fourcc, uint32_t width, uint32_t height,
                                                  uint64_t sequence) {
    // Each pair of pixels shares one luma value that rises by 1 per column and row and shifts by 4
    // per frame, with a chroma of 128.
    if (fourcc == V4L2_PIX_FMT_YUYV) {
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * 2);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = out.data() + static_cast<size_t>(y) * width * 2;
            for (uint32_t x = 0; x < width; x += 2) {
                const uint8_t luma = static_cast<uint8_t>((x + y + sequence * 4) & 0xFF);
                row[x * 2 + 0] = luma;
                row[x * 2 + 1] = 128;
                row[x * 2 + 2] = luma;
                row[x * 2 + 3] = 128;
            }
        }
        return out;
    }
    // Other formats get a JPEG of a 3-channel gradient. The first channel follows x and the
    // sequence, and the second follows y. The image is encoded at quality 80.
    cv::Mat img(static_cast<int>(height), static_cast<int>(width), CV_8UC3);
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x)
            img.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>((x + sequence * 4) & 0xFF),
                                                static_cast<uint8_t>(y & 0xFF), 128);
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80});
    return jpeg;
}

// The menu entries are indexed by the V4L2 exposure-mode value, from 0 for auto to 3 for aperture
// priority. The absolute exposure time can be set only while this control holds manual or shutter
// priority mode.
FakeControl AutoExposureControl() {
    return {V4L2_CID_EXPOSURE_AUTO,
            "Auto Exposure",
            V4L2_CTRL_TYPE_MENU,
            0,
            3,
            1,
            3,
            3,
            {"Auto Mode", "Manual Mode", "Shutter Priority Mode", "Aperture Priority Mode"}};
}

// Paired with AutoExposureControl, this is the control that S_CTRL refuses with EACCES while an
// automatic exposure mode is set.
FakeControl ExposureTimeControl() {
    return {V4L2_CID_EXPOSURE_ABSOLUTE,
            "Exposure Time, Absolute",
            V4L2_CTRL_TYPE_INTEGER,
            1,
            5000,
            1,
            157,
            157,
            {}};
}

}  // namespace platform::v4l2
