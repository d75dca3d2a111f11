#pragma once
// Base of the overlay objects of the preview canvas (crop box, sub-image box, watermark). An object keeps
// its geometry as points in frame pixels and is driven with view coordinates (frame pixels times the
// zoom). It draws with QPainter into a QImage of the visible part of the view, so it may be driven and
// drawn off the GUI thread; one thread drives an object at a time. Objects are created and deleted by
// their canvas, which is their owner (IOverlayOwner).
#include <vector>

#include <QColor>
#include <QImage>

#include <opencv2/core.hpp>

#include "preview/OverlayGeometry.h"
#include "preview/OverlayOwner.h"

// A 0x00BBGGRR colour (red in the low byte).
inline QColor ColorFromRef(int colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}
inline constexpr int RgbRef(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

class CDrawObject {
public:
    CDrawObject() = default;
    virtual ~CDrawObject() = default;
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    // Mouse input in view coordinates at zoom. OnLButtonDown returns whether the object is selected.
    virtual bool OnLButtonDown(unsigned flags, int x, int y, float zoom) = 0;
    virtual void OnMouseMove(unsigned flags, int x, int y, float zoom) = 0;
    virtual void OnLButtonUp(unsigned flags, int x, int y, float zoom) = 0;
    // Draws into target, which shows the view rectangle visible (view coordinates) at zoom.
    virtual void Draw(QImage& target, const overlay::Rect& visible, float zoom) = 0;
    // Whether the object handles the mouse at (x, y). Default false.
    virtual bool HitTest(int x, int y, float zoom);
    virtual void SetZoom(float zoom);
    // Sets the selection flag; returns the previous one.
    virtual bool Select(bool selected);
    // Turns the points within bounds (frame pixels of the unturned frame), as the frame turns.
    virtual void RotateClockwise(const overlay::Rect& bounds);
    virtual void RotateCounterClockwise(const overlay::Rect& bounds);
    virtual void RotateHalf(const overlay::Rect& bounds);
    // The bounding rectangle in frame pixels (rounded).
    virtual void GetRect(overlay::Rect* rect) const = 0;
    // Replaces the geometry by the rectangle (frame pixels).
    virtual void SetRect(int left, int top, int right, int bottom, bool keepAspect) = 0;

    void SetOwner(IOverlayOwner* owner) { owner_ = owner; }
    bool IsSelected() const { return selected_; }
    const std::vector<cv::Point2f>& Points() const { return points_; }
    int PenWidth() const { return penWidth_; }
    int Colour() const { return colour_; }

protected:
    bool selected_ = false;
    int penWidth_ = 3;
    int colour_ = RgbRef(0, 0, 255);
    std::vector<cv::Point2f> points_;
    IOverlayOwner* owner_ = nullptr;
};
