/*
 * Keeps one selection box over a picture: the window forwards its left-button mouse events and
 * paint calls here, along with the current zoom. A first press-drag-release sets the box's two
 * corners in picture pixels. Later, presses select or deselect it, hovering picks a handle and
 * sets the cursor, and drags move or resize it. Each change asks the owner to repaint the box's
 * area in view coordinates. Draw also records where the handles were painted, and the next press
 * is hit-tested against those positions.
 */
#include "dialogs/capture/CDrawRectangle.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr int kSelectMargin = 10;  // the box catches the mouse this far outside its edges
// The area sent for repainting reaches 20 view pixels past the box, so the 3-pixel frame and the
// 11-pixel handle squares centred on its edges are repainted with it.
constexpr int kRepaintMargin = 20;

// Tells whether dragging a handle moves an edge. Row n of the table lists the edges moved by
// handle n, counted clockwise from the top-left corner: corners move two edges and middles move
// one.
bool Changes(int handle, int edge) {
    // edge: 0 left, 1 top, 2 right, 3 bottom
    static constexpr std::array<std::array<bool, 4>, 8> kEdges{{{true, true, false, false},
                                                                {false, true, false, false},
                                                                {false, true, true, false},
                                                                {false, false, true, false},
                                                                {false, false, true, true},
                                                                {false, false, false, true},
                                                                {true, false, false, true},
                                                                {true, false, false, false}}};
    // The inside handle moves all four edges by the same amount, so the box moves without changing
    // size.
    if (handle == overlay::kHandleInside) return true;
    // Any other handle value outside 0 to 7 moves nothing, so such a drag leaves the box as it is.
    return handle >= 0 && handle < 8 && kEdges[handle][edge];
}

// The picture point of view point (x, y): (x / z, y / z), half a picture pixel further when the picture
// is shown reduced.
cv::Point2f ToPicture(int x, int y, float zoom) {
    // A zoom of zero or below counts as 1, which keeps the division defined.
    const float z = zoom > 0 ? zoom : 1.0f;
    // At zoom 0.5, view x 10 becomes 10 / 0.5 + 1 = 21; at zoom 2 it becomes 5 with no extra
    // offset.
    const float extra = z < 1 ? 0.5f / z : 0.0f;
    return {static_cast<float>(x) / z + extra, static_cast<float>(y) / z + extra};
}

}  // namespace

void CDrawRectangle::Repaint(float zoom) {
    // With fewer than two points there is no box yet, so there is no area to repaint.
    if (points_.size() < 2 || !owner_) return;
    owner_->InvalidateBox(overlay::Inflate(overlay::ScaledRect(points_, zoom), kRepaintMargin));
}

void CDrawRectangle::OnLButtonDown(int x, int y, float zoom) {
    dragging_ = true;
    last_ = {x, y};
    if (created_) {
        // A press counts as a hit inside the box widened by 10 view pixels, or on any handle
        // square from the last Draw. The selection flips only when the hit result differs, and
        // only then is the box repainted.
        bool hit =
            overlay::Contains(overlay::Inflate(overlay::ScaledRect(points_, zoom), kSelectMargin), x, y);
        for (const cv::Point& h : handles_) hit = hit || overlay::InHandleSquare(h, x, y);
        if (hit != selected_) {
            selected_ = hit;
            Repaint(zoom);
        }
    } else {
        // Before the first box exists, a press starts one, with the pressed point as its first
        // corner.
        points_ = {ToPicture(x, y, zoom)};
    }
}

void CDrawRectangle::OnMouseMove(int x, int y, float zoom) {
    if (selected_ && !dragging_) {
        // The handle is looked up only while hovering, so a drag keeps the handle found before the
        // press, even when the mouse leaves it.
        handle_ = overlay::FindHandle(overlay::Inflate(overlay::ScaledRect(points_, zoom), kSelectMargin),
                                      handles_, x, y);
        if (owner_ && handle_ != overlay::kHandleNone) owner_->SetCursorShape(overlay::HandleCursor(handle_));
    }
    if (dragging_) {
        // While the first box is being dragged out, the second corner follows the mouse and the
        // first corner stays.
        if (!created_ && !points_.empty()) {
            points_.resize(1);
            points_.push_back(ToPicture(x, y, zoom));
            Repaint(zoom);
        } else if (selected_ && points_.size() >= 2) {
            // The mouse movement since the last event becomes picture pixels: at zoom 2, a
            // 10-pixel move shifts an edge by 5.
            const float z = zoom > 0 ? zoom : 1.0f;
            const float dx = static_cast<float>(x - last_.x()) / z;
            const float dy = static_cast<float>(y - last_.y()) / z;
            const cv::Vec4f b = overlay::BoundingBox(points_);
            float left = b[0], top = b[1], right = b[2], bottom = b[3];
            if (Changes(handle_, 0)) left += dx;
            if (Changes(handle_, 1)) top += dy;
            if (Changes(handle_, 2)) right += dx;
            if (Changes(handle_, 3)) bottom += dy;
            // The old area is repainted before the points change and the new one after, so no
            // frame is left behind.
            Repaint(zoom);
            // The box is stored again as top-left and bottom-right corners, taken from the
            // bounding box of its points.
            points_ = {{left, top}, {right, bottom}};
            Repaint(zoom);
        }
    }
    last_ = {x, y};
}

void CDrawRectangle::OnLButtonUp(int x, int y, float zoom) {
    // Only the release that ends the first drag creates the box; later releases just end the drag.
    if (dragging_ && !created_ && !points_.empty()) {
        points_.resize(1);
        points_.push_back(ToPicture(x, y, zoom));
        const cv::Vec4f b = overlay::BoundingBox(points_);
        float left = b[0], top = b[1], right = b[2], bottom = b[3];
        // A press at (100, 100) released at (150, 400) gives a width of 50, which is grown to 200,
        // so right becomes 300; the height of 300 stays.
        if (right - left < kMinNewSide) right = left + kMinNewSide;
        if (bottom - top < kMinNewSide) bottom = top + kMinNewSide;
        points_ = {{left, top}, {right, bottom}};
        created_ = true;
        selected_ = true;
        Repaint(zoom);
    }
    // A release always ends the drag, so the next move hovers instead of dragging.
    dragging_ = false;
}

void CDrawRectangle::Draw(QPainter& painter, QPoint origin, float zoom) {
    if (points_.size() < 2) return;
    const overlay::Rect view = overlay::ScaledRect(points_, zoom);
    // A box with no width or height in view pixels, as at a very small zoom, gets its frame pushed
    // out 2 pixels instead of 1, so it still shows.
    const bool empty = view.right <= view.left || view.bottom <= view.top;
    const overlay::Rect outer = overlay::Inflate(view, empty ? 2 : 1);
    const QColor blue(0, 0, 255);
    painter.save();
    painter.translate(origin);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(blue, 3, Qt::SolidLine));
    painter.drawRect(QRect(QPoint(outer.left, outer.top), QPoint(outer.right - 1, outer.bottom - 1)));
    if (selected_) {
        // Handle positions are computed here, in view coordinates at this zoom, and kept for hit
        // tests; they are refreshed only while the box is selected.
        const auto positions = overlay::HandlePositions(view);
        handles_.assign(positions.begin(), positions.end());
        painter.setPen(QPen(blue, 1, Qt::DotLine));
        painter.drawRect(QRect(QPoint(view.left, view.top), QPoint(view.right - 1, view.bottom - 1)));
        painter.setPen(QPen(blue, 3, Qt::SolidLine));
        painter.setBrush(QColor(250, 250, 250));
        // Each handle is an 11 by 11 square centred on its position.
        for (const cv::Point& h : handles_) painter.drawRect(h.x - 5, h.y - 5, 11, 11);
    }
    painter.restore();
}

void CDrawRectangle::RotateClockwise() {
    // The rotations turn the points within the picture's rectangle, so SetBounds must be set to
    // the picture's size first.
    overlay::RotatePointsClockwise(points_, bounds_);
}
void CDrawRectangle::RotateCounterClockwise() {
    overlay::RotatePointsCounterClockwise(points_, bounds_);
}
void CDrawRectangle::RotateHalf() {
    overlay::RotatePointsHalf(points_, bounds_);
}
