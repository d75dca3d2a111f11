/*
 * Zoom stepping and layout math for the preview canvas. Zoom in and out walk kZoomSteps, first
 * snapping a free zoom such as a fit zoom onto a step. LayoutView chooses the visible and display
 * rectangles separately for each axis and finishes with ClampView. ViewToImage maps view points
 * back to frame pixels.
 */
#include "preview/CanvasLayout.h"

#include <algorithm>
#include <cmath>

namespace canvas {

int Nearest(double value) {
    return static_cast<int>(std::lround(value));
}

bool IsZoomStep(float zoom) {
    // This is an exact float comparison, so a fit zoom such as 0.4 is not a step.
    return std::find(kZoomSteps.begin(), kZoomSteps.end(), zoom) != kZoomSteps.end();
}

float SnapZoom(float zoom) {
    // The steps are ascending, so the first greater one is the smallest. For example, 0.3 gives
    // 0.5, and 8 or more falls through to 0.125.
    for (float step : kZoomSteps)
        if (step > zoom) return step;
    return kMinZoom;
}

float ComputeFitZoom(int frameWidth, int frameHeight, int clientWidth, int clientHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || clientWidth <= 0 || clientHeight <= 0) return 1.0f;
    // The smaller ratio makes both axes fit. For example, a 2000 x 1000 frame in an 800 x 600
    // client gives min(0.6, 0.4) = 0.4.
    const float fit = std::min(static_cast<float>(clientHeight) / static_cast<float>(frameHeight),
                               static_cast<float>(clientWidth) / static_cast<float>(frameWidth));
    return fit > 1.0f ? 1.0f : fit;
}

float ZoomInStep(float zoom) {
    // Examples: 0.4 snaps to 0.5, 0.25 gives 0.5, and 2 gives 3.
    if (!IsZoomStep(zoom)) return SnapZoom(zoom);
    return zoom >= 1.0f ? zoom + 1.0f : zoom * 2.0f;
}

float ZoomOutStep(float zoom) {
    if (!IsZoomStep(zoom)) zoom = SnapZoom(zoom);
    // Examples: 0.4 snaps to 0.5 and then gives 0.25; 2 gives 1; 0.125 gives 0.0625, which is
    // raised back to 0.125.
    const float next = zoom >= 2.0f ? zoom - 1.0f : zoom * 0.5f;
    return std::max(next, kMinZoom);
}

void ClampView(PreviewRect& v, int width, int height, float zoom) {
    // The scaled frame size is truncated toward zero.
    const int zw = static_cast<int>(width * zoom), zh = static_cast<int>(height * zoom);
    if (v.left < 0) {
        // The rectangle is shifted right by the overhang while keeping its width, then cut when it
        // is wider than the frame. For example, -30..770 with zw 1000 becomes 0..800.
        v.right -= v.left;
        v.left = 0;
        v.right = std::min(v.right, zw);
    } else if (v.right > zw) {
        v.left -= v.right - zw;
        v.right = zw;
        v.left = std::max(v.left, 0);
    }
    if (v.top < 0) {
        v.bottom -= v.top;
        v.top = 0;
        v.bottom = std::min(v.bottom, zh);
    } else if (v.bottom > zh) {
        v.top -= v.bottom - zh;
        v.bottom = zh;
        v.top = std::max(v.top, 0);
    }
}

ViewLayout LayoutView(int width, int height, float zoom, int ax, int ay, int px, int py,
                      const PreviewRect& client) {
    ViewLayout out;
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    if (cw <= 0 || ch <= 0 || width <= 0 || height <= 0) return out;
    if (zoom < 0) zoom = 1.0f;
    if (ax < 0 || ax > width || ay < 0 || ay > height) {
        ax = width / 2;
        ay = height / 2;
    }
    if (px < 0 || px > cw || py < 0 || py > ch) {
        px = cw / 2;
        py = ch / 2;
    }
    const int zw = static_cast<int>(width * zoom), zh = static_cast<int>(height * zoom);
    // Horizontal axis.
    if (zw <= cw) {
        out.visible.left = 0;
        out.visible.right = zw;
        // Centring in client coordinates: a client of 0..800 with zw 600 gives a display of
        // 100..700.
        out.display.left = (client.left + client.right - zw) / 2;
        out.display.right = out.display.left + zw;
    } else {
        out.display.left = client.left;
        out.display.right = client.right;
        // ax * zoom is the anchor's view position; subtracting px puts it px pixels into the
        // client. For example, ax 500, zoom 2 and px 400 give a visible left of 600.
        out.visible.left = Nearest(ax * static_cast<double>(zoom)) - px;
        out.visible.right = out.visible.left + cw;
    }
    // Vertical axis.
    if (zh <= ch) {
        out.visible.top = 0;
        out.visible.bottom = zh;
        out.display.top = (client.top + client.bottom - zh) / 2;
        out.display.bottom = out.display.top + zh;
    } else {
        out.display.top = client.top;
        out.display.bottom = client.bottom;
        out.visible.top = Nearest(ay * static_cast<double>(zoom)) - py;
        out.visible.bottom = out.visible.top + ch;
    }
    ClampView(out.visible, width, height, zoom);
    return out;
}

void ViewToImage(int x, int y, float zoom, int* ix, int* iy) {
    // A zero, negative or NaN zoom counts as 1.
    if (!(zoom > 0.0f)) zoom = 1.0f;
    *ix = Nearest(x / static_cast<double>(zoom));
    *iy = Nearest(y / static_cast<double>(zoom));
}

}  // namespace canvas
