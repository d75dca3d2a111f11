#pragma once
// Frame receiver for sources that deliver 24-bit RGB frames (packed bottom-up rows of exactly width * 3
// bytes): each frame the streaming thread hands to Receive is copied into the preview's raw frame slot as
// MEDIASUBTYPE_RGB24, but only while that slot's previous frame has been consumed or it was never filled,
// so frames that arrive while the preview is busy are dropped.
//
// Threads: Receive runs on the source's streaming thread; SetFrameSink, SetInputType and the other
// setters on the controlling thread. One lock of the receiver guards the sink, the connected format and
// the whole receive path.
#include <cstddef>
#include <mutex>

#include "common/CaptureResult.h"
#include "common/FrameSlot.h"
#include "common/MediaType.h"

class CGrabDataFilter {
public:
    CGrabDataFilter() = default;
    CGrabDataFilter(const CGrabDataFilter&) = delete;
    CGrabDataFilter& operator=(const CGrabDataFilter&) = delete;

    // E_POINTER for null; E_INVALIDARG when the format type is not FORMAT_VideoInfo; S_OK for video,
    // RGB24, 24 bits per pixel and a positive size; E_FAIL otherwise.
    HRESULT CheckInputType(const VideoMediaType* type) const;
    // Connects the input with type after CheckInputType (its result on refusal); S_OK when connected.
    HRESULT SetInputType(const VideoMediaType* type);
    void Disconnect();
    // Position 0 is the connected input type. E_UNEXPECTED while not connected, E_INVALIDARG for a
    // negative position, VFW_S_NO_MORE_ITEMS above 0, E_POINTER for a null type.
    HRESULT GetMediaType(int position, VideoMediaType* type) const;

    // The frame sink (not owned; null for none). It may be changed while frames arrive.
    void SetFrameSink(FrameSlot* sink);
    // Stored for the source; the receiver itself does not use them.
    void SetGrabLevel(double level, bool levelOn);
    double GrabLevel() const;
    bool GrabLevelOn() const;

    // One frame from the streaming thread: E_POINTER for null data; E_UNEXPECTED while not connected;
    // E_INVALIDARG (frame dropped) unless length is exactly width * height * 3 of the connected format;
    // otherwise S_OK, the frame written into the sink when the sink is set and writable.
    HRESULT Receive(const unsigned char* data, size_t length);

private:
    mutable std::mutex lock_;
    FrameSlot* sink_ = nullptr;
    bool connected_ = false;
    VideoMediaType input_;
    double grabLevel_ = 0.0;
    bool levelOn_ = false;
};
