/*
 * Default behaviour for overlay objects: no hit testing, zoom ignored, Select swaps the selection
 * flag, and turns hand the points to the overlay helpers.
 */
#include "preview/DrawObject.h"

bool CDrawObject::HitTest(int, int, float) {
    return false;
}
void CDrawObject::SetZoom(float) {}

bool CDrawObject::Select(bool selected) {
    const bool previous = selected_;
    selected_ = selected;
    return previous;
}

void CDrawObject::RotateClockwise(const overlay::Rect& bounds) {
    overlay::RotatePointsClockwise(points_, bounds);
}
void CDrawObject::RotateCounterClockwise(const overlay::Rect& bounds) {
    overlay::RotatePointsCounterClockwise(points_, bounds);
}
void CDrawObject::RotateHalf(const overlay::Rect& bounds) {
    overlay::RotatePointsHalf(points_, bounds);
}
