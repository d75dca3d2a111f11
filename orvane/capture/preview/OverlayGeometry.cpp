/*
 * Pure geometry for the overlay objects. It covers handle cursors and hit tests, mapping view
 * points to frame points, and dragging boxes under the minimum-size rule. It also finishes and
 * clamps a newly drawn box, turns points the same way the frame is turned, folds skew angles,
 * tests points in polygons and blends watermark channels. No function keeps state, so the canvas
 * and the objects can call any of them in any order.
 */
#include "preview/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace overlay {

Cursor HandleCursor(int handle) {
    switch (handle) {
        case kHandleInside:
            return Cursor::SizeAll;
        case kHandleTopLeft:
        case kHandleBottomRight:
            return Cursor::SizeNWSE;
        case kHandleTop:
        case kHandleBottom:
            return Cursor::SizeNS;
        case kHandleTopRight:
        case kHandleBottomLeft:
            return Cursor::SizeNESW;
        case kHandleRight:
        case kHandleLeft:
            return Cursor::SizeWE;
        default:
            return Cursor::Arrow;
    }
}

cv::Point2f ViewToFrame(int x, int y, float zoom) {
    if (!(zoom > 0.0f)) zoom = 1.0f;
    cv::Point2f p(static_cast<float>(x) / zoom, static_cast<float>(y) / zoom);
    if (zoom < 1.0f) {
        // floor(0.5 / zoom) is added: zoom 0.5 adds 1, zoom 0.3 adds 1 (from 1.67), and zoom 0.25
        // adds 2.
        const float extra = static_cast<float>(static_cast<int>(0.5f / zoom));
        p.x += extra;
        p.y += extra;
    }
    return p;
}

cv::Vec4f BoundingBox(const std::vector<cv::Point2f>& points) {
    if (points.empty()) return {0, 0, 0, 0};
    // Seeding from the first point rather than from zeros keeps boxes with all-negative or
    // all-large coordinates correct.
    cv::Vec4f b(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const cv::Point2f& p : points) {
        b[0] = std::min(b[0], p.x);
        b[1] = std::min(b[1], p.y);
        b[2] = std::max(b[2], p.x);
        b[3] = std::max(b[3], p.y);
    }
    return b;
}

Rect Normalized(const Rect& r) {
    return Rect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

Rect ScaledRect(const std::vector<cv::Point2f>& points, float zoom) {
    const cv::Vec4f b = BoundingBox(points);
    auto scale = [zoom](float v) { return static_cast<int>(std::round(static_cast<double>(v) * zoom)); };
    // Normalizing keeps left <= right and top <= bottom whatever the sign of zoom.
    return Normalized(Rect{scale(b[0]), scale(b[1]), scale(b[2]), scale(b[3])});
}

Rect Inflate(const Rect& r, int d) {
    return Rect{r.left - d, r.top - d, r.right + d, r.bottom + d};
}

bool Contains(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

std::array<cv::Point, 8> HandlePositions(const Rect& v) {
    const int cx = (v.left + v.right) / 2;
    const int cy = (v.top + v.bottom) / 2;
    return {cv::Point(v.left, v.top),
            cv::Point(cx, v.top),
            cv::Point(v.right - 1, v.top),
            cv::Point(v.right - 1, cy),
            cv::Point(v.right - 1, v.bottom - 1),
            cv::Point(cx, v.bottom - 1),
            cv::Point(v.left, v.bottom - 1),
            cv::Point(v.left, cy)};
}

bool InHandleSquare(const cv::Point& handle, int x, int y) {
    // half is 10, so the square spans handle ± 10 inclusive: 21 pixels, reaching 10 pixels outside
    // the box edge.
    const int half = kHandleHitSide / 2;
    return x >= handle.x - half && x <= handle.x + half && y >= handle.y - half && y <= handle.y + half;
}

int FindHandle(const Rect& view, const std::vector<cv::Point>& handles, int x, int y) {
    int found = Contains(view, x, y) ? kHandleInside : kHandleNone;
    // A handle square overrides the inside hit and catches points just outside the view. Where
    // squares overlap on a small box, the higher index wins.
    for (size_t i = 0; i < handles.size(); ++i)
        if (InHandleSquare(handles[i], x, y)) found = static_cast<int>(i);
    return found;
}

namespace {

bool Accept(BoxF& box, const BoxF& moved, int handle) {
    if (handle >= 0) {
        const float w = moved.Width(), h = moved.Height();
        // A resize is refused only when it is both too small and shrinking. For example, a 100 x
        // 100 box dragged to a width of 70 is refused, but a 60 x 60 box grown to a width of 70 is
        // accepted. Moves (kHandleInside) are never refused.
        if ((w < kMinBoxSide || h <= kMinBoxSide) && (w < box.Width() || h < box.Height())) return false;
    }
    box = moved;
    return true;
}

}  // namespace

bool TrackBox(BoxF& box, float dx, float dy, int handle) {
    // Editing a copy leaves box untouched when Accept refuses the change or the handle is unknown.
    BoxF b = box;
    switch (handle) {
        case kHandleTopLeft:
            b.left += dx;
            b.top += dy;
            break;
        case kHandleTop:
            b.top += dy;
            break;
        case kHandleTopRight:
            b.right += dx;
            b.top += dy;
            break;
        case kHandleRight:
            b.right += dx;
            break;
        case kHandleBottomRight:
            b.right += dx;
            b.bottom += dy;
            break;
        case kHandleBottom:
            b.bottom += dy;
            break;
        case kHandleBottomLeft:
            b.left += dx;
            b.bottom += dy;
            break;
        case kHandleLeft:
            b.left += dx;
            break;
        case kHandleInside:
            b.left += dx;
            b.right += dx;
            b.top += dy;
            b.bottom += dy;
            break;
        default:
            return false;
    }
    return Accept(box, b, handle);
}

bool TrackBoxProportional(BoxF& box, float dx, float dy, int handle) {
    const float w = box.Width(), h = box.Height();
    // The negated test also catches zero, negative and NaN sizes, where h / w would be unusable.
    if (!(w > 0.0f) || !(h > 0.0f)) return TrackBox(box, dx, dy, handle);
    // With a 200 x 100 box, r is 0.5: the top-left handle dragged by dx 20 moves left by 20 and
    // top by 10, giving 180 x 90.
    const float r = h / w;
    BoxF b = box;
    switch (handle) {
        case kHandleTopLeft:
            b.left += dx;
            b.top += r * dx;
            break;
        case kHandleTop:
            b.top += dy;
            // For example, with dy 10 and r 0.5, the height loses 10 and the width loses 20, so
            // the ratio stays 0.5.
            b.right -= dy / r;
            break;
        case kHandleTopRight:
            b.right += dx;
            b.top -= r * dx;
            break;
        case kHandleRight:
        case kHandleBottomRight:
            b.right += dx;
            b.bottom += r * dx;
            break;
        case kHandleBottom:
            b.bottom += dy;
            b.right += dy / r;
            break;
        case kHandleBottomLeft:
        case kHandleLeft:
            b.left += dx;
            b.bottom -= r * dx;
            break;
        case kHandleInside:
            return TrackBox(box, dx, dy, handle);
        default:
            return false;
    }
    return Accept(box, b, handle);
}

BoxF FinishNewBox(cv::Point2f start, cv::Point2f end, int frameWidth, int frameHeight) {
    // Examples: start.x 100 with end.x 130 becomes 180, and with end.x 90 becomes 20. An end equal
    // to the start goes left or up to start - 80.
    if (std::fabs(end.x - start.x) < kMinBoxSide)
        end.x = end.x > start.x ? start.x + kMinBoxSide : start.x - kMinBoxSide;
    if (std::fabs(end.y - start.y) < kMinBoxSide)
        end.y = end.y > start.y ? start.y + kMinBoxSide : start.y - kMinBoxSide;
    BoxF b{std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
           std::max(start.y, end.y)};
    if (frameWidth <= 0 || frameHeight <= 0) return b;
    const float W = static_cast<float>(frameWidth), H = static_cast<float>(frameHeight);
    // right == W and bottom == H still count as inside because they are exclusive.
    const bool inside = b.left >= 0 && b.top >= 0 && b.left < W && b.top < H && b.right >= 0 &&
                        b.right <= W && b.bottom >= 0 && b.bottom <= H;
    if (inside) return b;
    if (b.left < 0) b.left = 0;
    if (b.top < 0) b.top = 0;
    // For example, with W 1000, a left of 1050 becomes 920; if right was past W too, it becomes
    // 1000, giving a box of 920..1000.
    if (b.left >= W) b.left = std::max(0.0f, W - kMinBoxSide);
    if (b.top >= H) b.top = std::max(0.0f, H - kMinBoxSide);
    // When right < 0, left was also below 0 and has become 0, so the box becomes 0..80.
    if (b.right < 0) b.right = kMinBoxSide;
    if (b.bottom < 0) b.bottom = kMinBoxSide;
    if (b.right > W) b.right = W;
    if (b.bottom > H) b.bottom = H;
    return b;
}

void RotatePointsClockwise(std::vector<cv::Point2f>& points, const Rect& bounds) {
    const float h = static_cast<float>(bounds.bottom - bounds.top);
    // This is the same mapping RotateBgr24 uses for 90, so overlay points follow the frame. For
    // example, with h 100, (0, 0) goes to (99, 0).
    for (cv::Point2f& p : points) p = cv::Point2f(h - 1 - p.y, p.x);
}

void RotatePointsCounterClockwise(std::vector<cv::Point2f>& points, const Rect& bounds) {
    const float w = static_cast<float>(bounds.right - bounds.left);
    // This matches the 270 turn of RotateBgr24, with w the width of the frame before the turn.
    for (cv::Point2f& p : points) p = cv::Point2f(p.y, w - 1 - p.x);
}

void RotatePointsHalf(std::vector<cv::Point2f>& points, const Rect& bounds) {
    const float w = static_cast<float>(bounds.right - bounds.left);
    const float h = static_cast<float>(bounds.bottom - bounds.top);
    for (cv::Point2f& p : points) p = cv::Point2f(w - 1 - p.x, h - 1 - p.y);
}

double FoldSkewAngle(double a) {
    // For example, a = 80 degrees gives -10 degrees, so a near-vertical edge reads as a small
    // skew.
    if (a >= CV_PI / 4) return a - CV_PI / 2;
    if (a <= -CV_PI / 4) return a + CV_PI / 2;
    return a;
}

cv::Point2f RotateAbout(cv::Point2f p, cv::Point2f c, double radians) {
    // This is the standard rotation matrix; with y pointing down, a positive angle appears
    // clockwise on screen.
    const double cs = std::cos(radians), sn = std::sin(radians);
    const double dx = p.x - c.x, dy = p.y - c.y;
    return cv::Point2f(static_cast<float>(c.x + dx * cs - dy * sn),
                       static_cast<float>(c.y + dx * sn + dy * cs));
}

bool PointInPolygon(const std::vector<cv::Point2f>& polygon, float x, float y) {
    bool inside = false;
    const size_t n = polygon.size();
    // j starts at the last vertex so that the first edge closes the polygon. An empty polygon
    // skips the loop and gives false.
    for (size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const cv::Point2f& a = polygon[i];
        const cv::Point2f& b = polygon[j];
        // The division runs only when the edge straddles the line y, so b.y - a.y is never zero.
        // Each crossing to the right of x toggles inside.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

unsigned char BlendChannel(unsigned char target, unsigned char stamp, float t) {
    // For example, t 0.25, target 200 and stamp 100 give 50 + 75 = 125.
    t = std::clamp(t, 0.0f, 1.0f);
    const float v = t * static_cast<float>(target) + (1.0f - t) * static_cast<float>(stamp);
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace overlay
