#pragma once
// What an overlay object asks of the canvas that hosts it: repainting a view rectangle, the current
// frame's size, and the mouse cursor. Called on the thread that drives the objects.
#include "preview/OverlayGeometry.h"

class IOverlayOwner {
public:
    // Schedules a repaint of the view rectangle (view coordinates).
    virtual void InvalidateView(const overlay::Rect& view) = 0;
    // The size of the frame shown, in frame pixels; false while there is no frame.
    virtual bool GetFrameSize(int* width, int* height) const = 0;
    virtual void SetCursorShape(overlay::Cursor cursor) = 0;

protected:
    ~IOverlayOwner() = default;
};
