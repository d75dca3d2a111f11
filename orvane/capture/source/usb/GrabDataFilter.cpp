/*
 * Keeps the connected RGB24 format and copies each received frame into the frame slot once its
 * length matches width * height * 3. Receive and GetMediaType give S_OK only after SetInputType
 * has succeeded. Disconnect clears only the connected flag, so the last format stays in input_ but
 * is no longer used.
 */
#include "source/usb/GrabDataFilter.h"

HRESULT CGrabDataFilter::CheckInputType(const VideoMediaType* type) const {
    if (type == nullptr) return E_POINTER;
    // The format type is checked first, so a type that is not FORMAT_VideoInfo gets E_INVALIDARG
    // even when its subtype is also wrong.
    if (!(type->formatType == FORMAT_VideoInfo)) return E_INVALIDARG;
    if (type->majorType == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24 && type->bitCount == 24 &&
        type->width > 0 && type->height > 0)
        return S_OK;
    return E_FAIL;
}

HRESULT CGrabDataFilter::SetInputType(const VideoMediaType* type) {
    const HRESULT hr = CheckInputType(type);
    if (hr != S_OK) return hr;
    // Checking runs outside the lock. Only the store of the format and the flag is guarded, so
    // Receive never sees a half-written format.
    std::lock_guard<std::mutex> guard(lock_);
    input_ = *type;
    connected_ = true;
    return S_OK;
}

void CGrabDataFilter::Disconnect() {
    std::lock_guard<std::mutex> guard(lock_);
    connected_ = false;
}

HRESULT CGrabDataFilter::GetMediaType(int position, VideoMediaType* type) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!connected_) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (type == nullptr) return E_POINTER;
    *type = input_;
    return S_OK;
}

void CGrabDataFilter::SetFrameSink(FrameSlot* sink) {
    std::lock_guard<std::mutex> guard(lock_);
    sink_ = sink;
}

void CGrabDataFilter::SetGrabLevel(double level, bool levelOn) {
    std::lock_guard<std::mutex> guard(lock_);
    grabLevel_ = level;
    levelOn_ = levelOn;
}

double CGrabDataFilter::GrabLevel() const {
    std::lock_guard<std::mutex> guard(lock_);
    return grabLevel_;
}

bool CGrabDataFilter::GrabLevelOn() const {
    std::lock_guard<std::mutex> guard(lock_);
    return levelOn_;
}

HRESULT CGrabDataFilter::Receive(const unsigned char* data, size_t length) {
    if (data == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (!connected_) return E_UNEXPECTED;
    // The product is computed in size_t, and CheckInputType has already made both sides positive.
    // A 640 x 480 format expects 921600 bytes.
    const size_t expected = static_cast<size_t>(input_.width) * static_cast<size_t>(input_.height) * 3;
    if (length != expected) return E_INVALIDARG;
    // The writability test and the write both happen under the receiver's lock, so SetFrameSink
    // cannot swap the sink between them.
    if (sink_ != nullptr && FrameSlotWritable(*sink_))
        WriteFrameSlot(length, sink_, MEDIASUBTYPE_RGB24, data, input_.width, input_.height);
    return S_OK;
}
