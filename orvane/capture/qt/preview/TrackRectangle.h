#pragma once
// The crop box: a rectangle the user drags out on the live picture, then moves (inside) and resizes by
// eight handles while it is selected. A new box is undrawn until the first press, drag and release; a
// release closer than 80 frame pixels to the press on an axis makes that side 80 pixels, and the box is
// clamped into the frame. Resizing never makes a box narrower or lower once it is below 80 pixels (see
// overlay::TrackBox); with keep-aspect the box keeps its height / width ratio.
#include <QPainter>

#include "preview/DrawObject.h"

class CTrackRectangle : public CDrawObject {
public:
    CTrackRectangle() = default;

    bool OnLButtonDown(unsigned flags, int x, int y, float zoom) override;
    void OnMouseMove(unsigned flags, int x, int y, float zoom) override;
    void OnLButtonUp(unsigned flags, int x, int y, float zoom) override;
    // The box outline (3 pixels wide, box colour, grown by 1 pixel, by 2 when empty in a direction) and,
    // when selected, the handles. Nothing while the box has no point.
    void Draw(QImage& target, const overlay::Rect& visible, float zoom) override;
    // An undrawn box takes every point; an unselected one none; a selected one its inside and, after a
    // mouse move found one, its handles.
    bool HitTest(int x, int y, float zoom) override;
    void GetRect(overlay::Rect* rect) const override;
    void SetRect(int left, int top, int right, int bottom, bool keepAspect) override;

    bool IsCreated() const { return created_; }
    bool KeepAspect() const { return keepAspect_; }
    bool IsDragging() const { return dragging_; }
    int HandleIndex() const { return handle_; }
    // Handle positions (view coordinates) of the last drawing of the handles.
    const std::vector<cv::Point>& HandleList() const { return handles_; }

protected:
    // Outline in the pen width and the eight 11 x 11 handles (white fill); painter is already translated to
    // view coordinates. Records the handle positions for hit-testing.
    virtual void DrawHandles(QPainter& painter, float zoom);
    // Apply the mouse move from (lastX, lastY) to (x, y) (view coordinates) with the handle.
    virtual void Track(float zoom, int lastX, int lastY, int x, int y, int handle);
    virtual void TrackProportional(float zoom, int lastX, int lastY, int x, int y, int handle);

    overlay::BoxF Box() const;
    void StoreBox(const overlay::BoxF& box);
    overlay::Rect ScaledRect(float zoom) const { return overlay::ScaledRect(points_, zoom); }
    void SetCursor(overlay::Cursor cursor) {
        if (owner_) owner_->SetCursorShape(cursor);
    }
    void Invalidate(const overlay::Rect& view) {
        if (owner_) owner_->InvalidateView(view);
    }

    bool keepAspect_ = false;
    bool created_ = false;
    bool dragging_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    int handle_ = overlay::kHandleNone;
    std::vector<cv::Point> handles_;
};
