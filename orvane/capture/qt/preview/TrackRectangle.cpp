/*
 * Implements the crop box as two frame-pixel points. On an undrawn box, a press records the first
 * point, the drag replaces the second, and the release turns them into a finished, selected box.
 * Once the box exists, presses select or deselect it, hovering picks a handle and its cursor, and
 * drags move or resize it through the overlay box tracking, with view-pixel steps divided by the
 * zoom. Hit-testing uses the handle positions recorded by the last DrawHandles.
 */
#include "preview/TrackRectangle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using overlay::BoxF;
using overlay::Rect;

BoxF CTrackRectangle::Box() const {
    const cv::Vec4f b = overlay::BoundingBox(points_);
    return BoxF{b[0], b[1], b[2], b[3]};
}

void CTrackRectangle::StoreBox(const BoxF& box) {
    // Always writes back exactly two points, the top-left and bottom-right of the box.
    points_ = {cv::Point2f(box.left, box.top), cv::Point2f(box.right, box.bottom)};
}

bool CTrackRectangle::OnLButtonDown(unsigned, int x, int y, float zoom) {
    dragging_ = true;
    if (created_) {
        // A press hits when it lands inside the box or in any handle square from the last drawing;
        // the result replaces selected_, so a miss deselects.
        bool hit = overlay::Contains(ScaledRect(zoom), x, y);
        for (const cv::Point& h : handles_) hit = hit || overlay::InHandleSquare(h, x, y);
        selected_ = hit;
    } else {
        // An undrawn box starts over from the press point, converted to frame pixels.
        points_ = {overlay::ViewToFrame(x, y, zoom)};
    }
    lastX_ = x;
    lastY_ = y;
    return selected_;
}

void CTrackRectangle::OnMouseMove(unsigned, int x, int y, float zoom) {
    if (selected_ && !dragging_) {
        handle_ = overlay::FindHandle(ScaledRect(zoom), handles_, x, y);
        SetCursor(overlay::HandleCursor(handle_));
    }
    // Set after the hover branch, so an undrawn box always shows the cross.
    if (!created_) SetCursor(overlay::Cursor::Cross);
    if (dragging_) {
        if (!created_) {
            const cv::Point2f p = overlay::ViewToFrame(x, y, zoom);
            // Keeps the first point and replaces the second with the current one; if there is no
            // press point, the current point serves as both.
            if (points_.empty()) points_.push_back(p);
            points_.resize(1);
            points_.push_back(p);
        } else if (selected_) {
            if (keepAspect_)
                TrackProportional(zoom, lastX_, lastY_, x, y, handle_);
            else
                Track(zoom, lastX_, lastY_, x, y, handle_);
        }
        if (points_.size() == 2) {
            // The repaint area is the box grown by the pen at this zoom (at least 5), plus the
            // mouse step, plus 1, so the outline's previous position is covered. For example, a
            // pen of 3 at zoom 2 with a 4-pixel step gives 6 + 4 + 1 = 11.
            const int pen = std::max(static_cast<int>(std::lround(penWidth_ * zoom)), 5);
            const int move = std::max(std::abs(x - lastX_), std::abs(y - lastY_));
            Invalidate(overlay::Inflate(ScaledRect(zoom), pen + move + 1));
        }
    }
    lastX_ = x;
    lastY_ = y;
}

void CTrackRectangle::OnLButtonUp(unsigned, int x, int y, float zoom) {
    if (dragging_ && !created_ && !points_.empty()) {
        int w = 0, h = 0;
        // Without an owner or a frame size, FinishNewBox gets 0 × 0.
        if (!owner_ || !owner_->GetFrameSize(&w, &h)) w = h = 0;
        StoreBox(overlay::FinishNewBox(points_[0], overlay::ViewToFrame(x, y, zoom), w, h));
        created_ = true;
        selected_ = true;
    }
    // Ends every drag, including moves and resizes of a box that already exists.
    dragging_ = false;
    lastX_ = x;
    lastY_ = y;
}

void CTrackRectangle::Track(float zoom, int lastX, int lastY, int x, int y, int handle) {
    // The negated test also rejects NaN, so a zero or invalid zoom never reaches the division.
    if (!(zoom > 0.0f)) return;
    BoxF box = Box();
    // Dividing by the zoom turns the view step into frame pixels: 10 view pixels at zoom 2 move
    // the box 5 frame pixels. The box is stored only when TrackBox reports a change.
    if (overlay::TrackBox(box, (x - lastX) / zoom, (y - lastY) / zoom, handle)) StoreBox(box);
}

void CTrackRectangle::TrackProportional(float zoom, int lastX, int lastY, int x, int y, int handle) {
    if (!(zoom > 0.0f)) return;
    BoxF box = Box();
    if (overlay::TrackBoxProportional(box, (x - lastX) / zoom, (y - lastY) / zoom, handle)) StoreBox(box);
}

bool CTrackRectangle::HitTest(int x, int y, float zoom) {
    if (!created_) return true;
    if (!selected_) return false;
    if (overlay::Contains(ScaledRect(zoom), x, y)) return true;
    return handle_ != overlay::kHandleNone;
}

void CTrackRectangle::GetRect(Rect* rect) const {
    // Zoom 1 gives the box in frame pixels, the same units that SetRect takes.
    if (rect) *rect = overlay::ScaledRect(points_, 1.0f);
}

void CTrackRectangle::SetRect(int left, int top, int right, int bottom, bool keepAspect) {
    points_ = {cv::Point2f(static_cast<float>(left), static_cast<float>(top)),
               cv::Point2f(static_cast<float>(right), static_cast<float>(bottom))};
    // The box counts as created, skipping the drag-out, but stays unselected until a press lands
    // on it.
    created_ = true;
    keepAspect_ = keepAspect;
}

void CTrackRectangle::Draw(QImage& target, const Rect& visible, float zoom) {
    if (points_.empty() || target.isNull()) return;
    Rect r = ScaledRect(zoom);
    r = overlay::Inflate(r, (r.right == r.left || r.bottom == r.top) ? 2 : 1);
    QPainter painter(&target);
    painter.translate(-visible.left, -visible.top);
    painter.setPen(QPen(ColorFromRef(colour_), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    DrawHandles(painter, zoom);
}

void CTrackRectangle::DrawHandles(QPainter& painter, float zoom) {
    if (!selected_) return;
    const Rect r = ScaledRect(zoom);
    const auto positions = overlay::HandlePositions(r);
    // Recomputed on every draw while selected, so the handles follow the box at the current zoom.
    handles_.assign(positions.begin(), positions.end());
    const QColor colour = ColorFromRef(colour_);
    painter.setPen(QPen(colour, penWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::white);
    const int side = overlay::kHandleDrawSide;
    for (const cv::Point& h : handles_)
        painter.drawRect(QRect(h.x - side / 2, h.y - side / 2, side - 1, side - 1));
}
