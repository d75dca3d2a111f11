/*
 * Stores the stream format and passes each frame, at the length it arrives with, to the sink slot;
 * any size check belongs to the caller.
 */
#include "source/usb/SampleGrabberCB.h"

namespace qxcam {

void CSampleGrabberCB::SetFormat(const Guid& subtype, int width, int height) {
    subtype_ = subtype;
    width_ = width;
    height_ = height;
}

HRESULT CSampleGrabberCB::BufferCB(double, const unsigned char* data, size_t length) {
    FrameSlot* sink = sink_.load(std::memory_order_acquire);
    if (sink != nullptr && data != nullptr && FrameSlotWritable(*sink))
        WriteFrameSlot(length, sink, subtype_, data, width_, height_);
    return S_OK;
}

}  // namespace qxcam
