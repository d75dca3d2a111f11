#pragma once
// Zoom and layout rules of the preview canvas, free of drawing. Coordinates: client (the control's),
// image (frame pixels) and view (frame pixels scaled by the zoom). The visible rectangle V is the part of
// the scaled frame that is shown (view coordinates); the display rectangle D is where it is shown
// (client coordinates, same size). Stateless; throw nothing.
#include <array>

#include "preview/PreviewMessages.h"

namespace canvas {

inline constexpr std::array<float, 11> kZoomSteps{0.125f, 0.25f, 0.5f, 1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr float kMinZoom = 0.125f;
inline constexpr float kMaxZoom = 8.0f;

// The nearest integer, halves away from zero.
int Nearest(double value);
bool IsZoomStep(float zoom);
// The smallest zoom step strictly greater than zoom; 0.125 when there is none.
float SnapZoom(float zoom);
// The zoom at which the frame fits the client area, never above 1; 1 without a frame or client area.
float ComputeFitZoom(int frameWidth, int frameHeight, int clientWidth, int clientHeight);
// One step in: a step becomes zoom + 1 from 1 up, zoom * 2 below; another zoom snaps up.
float ZoomInStep(float zoom);
// One step out: another zoom snaps up first; then zoom - 1 from 2 up, zoom * 0.5 below, at least 0.125.
float ZoomOutStep(float zoom);

struct ViewLayout {
    PreviewRect visible;
    PreviewRect display;
};

// Lays a W x H frame at zoom into client: along each axis where the scaled frame fits, it is shown whole
// and centred; where it does not, D spans the client and V is placed so that the image anchor (ax, ay)
// appears at the client anchor (px, py); then ClampView. A zoom below 0 counts as 1; an image anchor
// outside the frame becomes its centre, a client anchor outside the client its centre. An empty client
// or frame gives empty rectangles.
ViewLayout LayoutView(int width, int height, float zoom, int ax, int ay, int px, int py,
                      const PreviewRect& client);

// Shifts v back inside the scaled frame along each axis where it sticks out (and cuts it to the scaled
// frame when it is larger).
void ClampView(PreviewRect& v, int width, int height, float zoom);

// The image point under the view point (x, y) at zoom (each coordinate divided and rounded).
void ViewToImage(int x, int y, float zoom, int* ix, int* iy);

}  // namespace canvas
