#pragma once
// Geometry and gesture rules of the preview's overlay objects (crop box, sub-image box, watermark), free
// of any drawing, so the canvas and the objects that draw them share one tested implementation.
//
// Objects keep their points in frame pixels (floats); mouse input comes in view coordinates (frame
// pixels times the zoom). Rectangles are (left, top, right, bottom) with right and bottom exclusive.
// Stateless; throw nothing.
#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "frame/Rgb24Frame.h"

namespace overlay {

using Rect = imaging::FrameRect;

// Smallest crop box side in frame pixels.
inline constexpr float kMinBoxSide = 80.0f;
// Side of the square around a handle that catches the mouse, and of the drawn handle.
inline constexpr int kHandleHitSide = 21;
inline constexpr int kHandleDrawSide = 11;

// Handle numbers, clockwise from the top-left corner; kHandleInside moves the whole box.
enum Handle : int {
    kHandleNone = -2,
    kHandleInside = -1,
    kHandleTopLeft = 0,
    kHandleTop = 1,
    kHandleTopRight = 2,
    kHandleRight = 3,
    kHandleBottomRight = 4,
    kHandleBottom = 5,
    kHandleBottomLeft = 6,
    kHandleLeft = 7,
};

// Mouse cursors the objects ask for.
enum class Cursor { Arrow, Cross, SizeAll, SizeNWSE, SizeNESW, SizeNS, SizeWE };

// The cursor of a handle: 0 and 4 NW-SE, 1 and 5 N-S, 2 and 6 NE-SW, 3 and 7 W-E, inside size-all.
Cursor HandleCursor(int handle);

// The frame point under view point (x, y) at zoom: (x / zoom, y / zoom), plus the integer part of
// 0.5 / zoom on each axis when zoom < 1. A zoom that is not positive counts as 1.
cv::Point2f ViewToFrame(int x, int y, float zoom);

// Float bounding box of points: left, top, right, bottom; all 0 without points.
cv::Vec4f BoundingBox(const std::vector<cv::Point2f>& points);

// The bounding box scaled by zoom, each coordinate rounded half away from zero, normalised.
Rect ScaledRect(const std::vector<cv::Point2f>& points, float zoom);

// r grown by d on every side.
Rect Inflate(const Rect& r, int d);
// left <= x < right and top <= y < bottom.
bool Contains(const Rect& r, int x, int y);
Rect Normalized(const Rect& r);

// The eight handle positions of a view rectangle: (l, t), (cx, t), (r - 1, t), (r - 1, cy), (r - 1, b - 1),
// (cx, b - 1), (l, b - 1), (l, cy), with (cx, cy) its centre.
std::array<cv::Point, 8> HandlePositions(const Rect& view);

// True when (x, y) lies in the 21 x 21 square centred on handle.
bool InHandleSquare(const cv::Point& handle, int x, int y);

// The handle under (x, y): kHandleInside inside view, then each listed handle whose square holds the
// point (the last match wins); kHandleNone when nothing matches.
int FindHandle(const Rect& view, const std::vector<cv::Point>& handles, int x, int y);

// An axis-aligned box in frame pixels (left, top, right, bottom as floats).
struct BoxF {
    float left = 0, top = 0, right = 0, bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

// Applies a drag of (dx, dy) frame pixels by handle to box. For a resize handle the change is refused
// (false, box unchanged) when the result is narrower than 80 or not taller than 80 pixels and it makes
// the box narrower or lower than before. kHandleInside moves the box; other handle numbers change nothing.
bool TrackBox(BoxF& box, float dx, float dy, int handle);

// The same with the aspect ratio r = height / width of the box before the drag kept: 0 left += dx,
// top += r dx; 1 top += dy, right -= dy / r; 2 right += dx, top -= r dx; 3 and 4 right += dx,
// bottom += r dx; 5 bottom += dy, right += dy / r; 6 and 7 left += dx, bottom -= r dx. A box without width
// or height has no ratio and is tracked by TrackBox.
bool TrackBoxProportional(BoxF& box, float dx, float dy, int handle);

// The crop box a first drag draws, from start to end (frame pixels): on each axis an end closer than 80
// pixels to the start moves to exactly 80 from it (to the right / below when it lies right of / below the
// start, else to the left / above); the box is normalised. When a frame size is given (both positive)
// and the box does not lie within the frame, it is clamped: left and top below 0 become 0, left or top at
// or past the frame's width / height become width - 80 / height - 80 (at least 0), right and bottom below
// 0 become 80, right and bottom past the frame become its width / height.
BoxF FinishNewBox(cv::Point2f start, cv::Point2f end, int frameWidth, int frameHeight);

// Quarter and half turns of points within bounds of width w and height h: clockwise (x, y) -> (h - 1 - y, x),
// counter-clockwise (x, y) -> (y, w - 1 - x), half (x, y) -> (w - 1 - x, h - 1 - y).
void RotatePointsClockwise(std::vector<cv::Point2f>& points, const Rect& bounds);
void RotatePointsCounterClockwise(std::vector<cv::Point2f>& points, const Rect& bounds);
void RotatePointsHalf(std::vector<cv::Point2f>& points, const Rect& bounds);

// A document skew angle (radians) folded into (-pi/4, pi/4): a - pi/2 when a >= pi/4, a + pi/2 when
// a <= -pi/4.
double FoldSkewAngle(double radians);

// p turned about centre by radians (clockwise on screen, whose y axis points down).
cv::Point2f RotateAbout(cv::Point2f p, cv::Point2f centre, double radians);

// Even-odd crossing test of (x, y) against the closed polygon.
bool PointInPolygon(const std::vector<cv::Point2f>& polygon, float x, float y);

// One channel of a watermark blend: t * target + (1 - t) * stamp, rounded, t clamped to 0..1.
unsigned char BlendChannel(unsigned char target, unsigned char stamp, float t);

}  // namespace overlay
