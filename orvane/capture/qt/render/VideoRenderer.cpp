/*
 * Accepts RGB24 video types, keeps the accepted one, and draws each sample through the drawer into
 * its own window. The connection calls must come in order: SetMediaType before CompleteConnect and
 * before DoRenderSample, both of which fail without a kept type. Each sample is stamped with a
 * tick so that the drawer can decide whether to detect the document again.
 */
#include "render/VideoRenderer.h"

#include <chrono>

CVideoRenderer::CVideoRenderer(QWidget* parent) : window_(parent) {
    // Steady-clock milliseconds truncated to 32 bits wrap after about 49.7 days; the drawer only
    // compares ticks for equality.
    ticks_ = [] {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    };
}

HRESULT CVideoRenderer::CheckMediaType(const VideoMediaType& type) {
    if (!(type.majorType == MEDIATYPE_Video) || !(type.subtype == MEDIASUBTYPE_RGB24) ||
        type.bitCount != 24 || type.width <= 0 || type.height <= 0)
        return E_FAIL;
    // Even a bare check resets the drawer's buffer and detection.
    drawer_.ResetBuffer();
    return S_OK;
}

HRESULT CVideoRenderer::SetMediaType(const VideoMediaType& type) {
    if (CheckMediaType(type) != S_OK) return E_FAIL;
    type_ = type;
    connected_ = true;
    return S_OK;
}

HRESULT CVideoRenderer::CompleteConnect() {
    // Without SetMediaType this returns E_UNEXPECTED and does not resize.
    if (!connected_) return E_UNEXPECTED;
    // The window is resized only when the size differs from the last one announced; the announced
    // size survives BreakConnect, so reconnecting at the same size keeps any size the user chose.
    if (type_.width != announcedWidth_ || type_.height != announcedHeight_) {
        announcedWidth_ = type_.width;
        announcedHeight_ = type_.height;
        window_.resize(type_.width, type_.height);
    }
    return S_OK;
}

HRESULT CVideoRenderer::BreakConnect() {
    connected_ = false;
    // Clearing the type makes DoRenderSample fail until a type is set again.
    type_ = VideoMediaType{};
    return S_OK;
}

HRESULT CVideoRenderer::Active() {
    if (autoShow_ && window_.isHidden()) window_.show();
    return S_OK;
}

HRESULT CVideoRenderer::DoRenderSample(const unsigned char* data, size_t length) {
    if (!connected_) return E_FAIL;
    const uint32_t tick = ticks_();
    const QImage picture = drawer_.Draw(data, length, type_.width, type_.height, tick);
    // A null picture, from a short or bad sample, is not presented, so the window keeps its last
    // picture.
    if (picture.isNull()) return E_FAIL;
    window_.Present(picture);
    return S_OK;
}
