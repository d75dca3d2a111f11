#pragma once
// Frame receiver for compressed or packed camera frames (MJPG, YUY2): each frame the streaming thread
// hands to BufferCB goes unchanged into the preview's raw frame slot with the stored subtype, width and
// height, but only while the slot's previous frame has been consumed or it was never filled.
//
// Threads: BufferCB runs on the source's streaming thread. The sink may be changed at any time (atomic
// pointer; the slot it names must outlive the streaming). The format (subtype, width, height) is set by
// the source while no frames arrive (before the streaming thread starts).
#include <atomic>
#include <cstddef>

#include "common/CaptureResult.h"
#include "common/FrameSlot.h"
#include "common/MediaType.h"

namespace qxcam {

class CSampleGrabberCB {
public:
    CSampleGrabberCB() = default;
    CSampleGrabberCB(const CSampleGrabberCB&) = delete;
    CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;

    void SetFrameSink(FrameSlot* sink) { sink_.store(sink, std::memory_order_release); }
    FrameSlot* FrameSink() const { return sink_.load(std::memory_order_acquire); }
    void SetFormat(const Guid& subtype, int width, int height);

    // Writes the frame into the sink when one is set, data is not null and the slot is writable. Always 0.
    HRESULT BufferCB(double sampleTime, const unsigned char* data, size_t length);

private:
    std::atomic<FrameSlot*> sink_{nullptr};
    Guid subtype_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace qxcam
