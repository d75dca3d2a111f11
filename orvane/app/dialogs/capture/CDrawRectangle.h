#pragma once
// The rectangle of the region-select window: dragged out with the left button, then moved (inside) and
// resized (by its eight handles, numbered clockwise from the top-left corner) once selected. Its points
// are picture pixels; mouse input comes in view coordinates relative to the picture's place, at the
// window's zoom. A new box is at least 200 x 200 picture pixels (grown to the right and down); later
// resizing has no minimum. GUI thread only.
#include <QPoint>
#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "IntRect.h"
#include "preview/OverlayGeometry.h"

class QPainter;

// What the rectangle needs from its window.
class IRegionOwner {
public:
    // Repaints an area given in view coordinates relative to the picture's place.
    virtual void InvalidateBox(const overlay::Rect& area) = 0;
    virtual void SetCursorShape(overlay::Cursor cursor) = 0;

protected:
    ~IRegionOwner() = default;
};

class CDrawRectangle {
public:
    static constexpr float kMinNewSide = 200.0f;

    explicit CDrawRectangle(IRegionOwner* owner) : owner_(owner) {}
    virtual ~CDrawRectangle() = default;

    virtual void OnLButtonDown(int x, int y, float zoom);
    virtual void OnMouseMove(int x, int y, float zoom);
    virtual void OnLButtonUp(int x, int y, float zoom);
    // Draws the box (and, when selected, its handles) with origin as the picture's top-left.
    virtual void Draw(QPainter& painter, QPoint origin, float zoom);
    virtual void RotateClockwise();
    virtual void RotateCounterClockwise();
    virtual void RotateHalf();

    // The picture's rectangle (0, 0, width, height).
    void SetBounds(const overlay::Rect& bounds) { bounds_ = bounds; }
    const std::vector<cv::Point2f>& Points() const { return points_; }
    bool Created() const { return created_; }
    bool Selected() const { return selected_; }
    bool Dragging() const { return dragging_; }
    int HandleIndex() const { return handle_; }

private:
    void Repaint(float zoom);

    bool dragging_ = false;
    bool created_ = false;
    bool selected_ = false;
    QPoint last_;
    int handle_ = overlay::kHandleNone;
    overlay::Rect bounds_{};
    std::vector<cv::Point2f> points_;
    std::vector<cv::Point> handles_;
    IRegionOwner* owner_;
};
