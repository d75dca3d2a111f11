#pragma once
// The sample renderer ("Sample Video Renderer"): takes 24-bit RGB video frames and draws them into a
// window of its own (CMVideoControl) through CDrawVideo, turned by a multiple of 90 degrees, optionally
// with an overlay and the detected document's outline. No capture road creates it; it stands ready for a
// frame source that wants a plain video window.
//
// Connection: CheckMediaType accepts only video of subtype RGB24 at 24 bits per pixel (S_OK, else E_FAIL);
// accepting a type gives the drawer a new frame buffer. SetMediaType keeps an accepted type;
// CompleteConnect resizes the window to the video when its size changed since the last announcement;
// Active shows the window when auto-show is on and it is hidden.
//
// Threads: DoRenderSample may run on the frame source's thread; the window is updated through a queued
// repaint. The connection calls and the window belong to the GUI thread.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/CaptureResult.h"
#include "common/MediaType.h"
#include "render/DrawVideo.h"
#include "render/MVideoControl.h"

class CVideoRenderer {
public:
    static constexpr const char* kName = "Sample Video Renderer";
    // The input pin's name.
    static constexpr const char* kPinName = "Input";

    explicit CVideoRenderer(QWidget* parent = nullptr);

    HRESULT CheckMediaType(const VideoMediaType& type);
    // CheckMediaType, then the type is kept: S_OK, else E_FAIL and nothing kept.
    HRESULT SetMediaType(const VideoMediaType& type);
    HRESULT CompleteConnect();
    HRESULT BreakConnect();
    HRESULT Active();

    // Draws one sample of the kept type received now (the tick source's milliseconds) and presents it.
    // S_OK; E_FAIL without a kept type or for a sample shorter than one frame.
    HRESULT DoRenderSample(const unsigned char* data, size_t length);

    // The whole video, the default source rectangle (before the drawer's turn).
    RenderRect DefaultSourceRect() const { return {0, 0, type_.width, type_.height}; }

    void SetAutoShow(bool on) { autoShow_ = on; }
    // Milliseconds of the sample's arrival; a steady clock unless replaced (tests).
    void SetTickSource(std::function<uint32_t()> ticks) { ticks_ = std::move(ticks); }

    CDrawVideo& Drawer() { return drawer_; }
    CMVideoControl& Window() { return window_; }

private:
    CMVideoControl window_;
    CDrawVideo drawer_;
    VideoMediaType type_;
    bool connected_ = false;
    bool autoShow_ = true;
    int announcedWidth_ = 0;
    int announcedHeight_ = 0;
    std::function<uint32_t()> ticks_;
};
