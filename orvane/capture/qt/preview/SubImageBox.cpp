/*
 * Implements the picture-in-picture box on top of the crop-box rectangle. The box holds a copied
 * BGR picture stretched over its two frame-pixel points, can only be moved as a whole by dragging
 * inside it, and can show a green outline turned by the folded skew. Draw paints it in view
 * coordinates and records the zoom. SetImage later uses that zoom to invalidate the box's area on
 * screen. RenderFull works in frame pixels on a capture and uses OpenCV for the turned picture.
 */
#include "preview/SubImageBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>
#include <QPolygonF>

#include <opencv2/imgproc.hpp>

using overlay::Rect;

CSubImageBox::CSubImageBox() {
    penWidth_ = 5;
    // Marked as created, so the base class's drag-out path for an undrawn box is never taken; the
    // points come from SetImage or SetRect.
    created_ = true;
}

void CSubImageBox::SetImage(const unsigned char* bgr, int width, int height) {
    if (bgr == nullptr || width <= 0 || height <= 0) return;
    // The buffer is reallocated only when the size or format changes; otherwise the rows are
    // copied into the existing one.
    if (picture_.width() != width || picture_.height() != height ||
        picture_.format() != QImage::Format_BGR888) {
        picture_ = QImage(width, height, QImage::Format_BGR888);
        if (picture_.isNull()) return;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Source rows are packed (width × 3 bytes), while QImage scanlines are padded to 4 bytes, so
    // the rows are copied one at a time. For example, width 5 gives 15 source bytes against a
    // 16-byte scanline.
    for (int y = 0; y < height; ++y) std::memcpy(picture_.scanLine(y), bgr + rowBytes * y, rowBytes);
    // For the first picture the box becomes (0, 0) to (width, height) in frame pixels; for
    // example, a 320 × 240 picture fills 0,0 to 320,240.
    if (points_.empty()) points_.emplace_back(0.0f, 0.0f);
    if (points_.size() < 2) {
        points_.emplace_back(static_cast<float>(width), static_cast<float>(height));
    } else if (points_.size() == 2) {
        // When a box already exists only its screen area is repainted, grown by the pen at the
        // zoom of the last Draw. For example, pen 5 at zoom 0.5 grows it by lround(2.5) = 3.
        Invalidate(
            overlay::Inflate(ScaledRect(lastZoom_), static_cast<int>(std::lround(penWidth_ * lastZoom_))));
    }
}

void CSubImageBox::SetSkew(bool on, double radians) {
    skewOn_ = on;
    skewAngle_ = radians;
}

bool CSubImageBox::OnLButtonDown(unsigned, int x, int y, float zoom) {
    dragging_ = true;
    // Every press starts a drag, and selection follows whether the press lands inside the box, so
    // a press outside deselects it.
    selected_ = overlay::Contains(ScaledRect(zoom), x, y);
    lastX_ = x;
    lastY_ = y;
    return selected_;
}

void CSubImageBox::OnMouseMove(unsigned, int x, int y, float zoom) {
    if (selected_ && !dragging_) {
        // When hovering, only the inside counts as a handle, so the cursor offers moving and never
        // resizing.
        handle_ = overlay::Contains(ScaledRect(zoom), x, y) ? overlay::kHandleInside : overlay::kHandleNone;
        SetCursor(overlay::HandleCursor(handle_));
    }
    if (dragging_ && selected_) {
        // The inside handle moves the box without changing its size.
        Track(zoom, lastX_, lastY_, x, y, overlay::kHandleInside);
        const Rect r = ScaledRect(zoom);
        // Grown by its larger side, the new rectangle also covers the old position, as long as one
        // mouse step is no longer than that side.
        Invalidate(overlay::Inflate(r, std::max(r.right - r.left, r.bottom - r.top)));
    }
    lastX_ = x;
    lastY_ = y;
}

void CSubImageBox::OnLButtonUp(unsigned, int x, int y, float) {
    dragging_ = false;
    lastX_ = x;
    lastY_ = y;
}

void CSubImageBox::Draw(QImage& target, const Rect& visible, float zoom) {
    // Recorded before the early return, so SetImage invalidates at the current zoom even while
    // there is no picture.
    lastZoom_ = zoom;
    if (picture_.isNull() || target.isNull()) return;
    const Rect r = ScaledRect(zoom);
    QPainter painter(&target);
    painter.translate(-visible.left, -visible.top);
    // Smooth scaling at or below zoom 1 and plain scaling when enlarging, the same as the frame
    // underneath.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom <= 1.0f);
    painter.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), picture_);
    if (selected_) {
        painter.setPen(QPen(ColorFromRef(colour_), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    }
    if (skewOn_) {
        // The corners are turned about the box centre by the folded angle, so the green outline
        // shows the box as the document lies.
        const double a = overlay::FoldSkewAngle(skewAngle_);
        const cv::Point2f c((r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f);
        const cv::Point2f corners[4] = {{static_cast<float>(r.left), static_cast<float>(r.top)},
                                        {static_cast<float>(r.right), static_cast<float>(r.top)},
                                        {static_cast<float>(r.right), static_cast<float>(r.bottom)},
                                        {static_cast<float>(r.left), static_cast<float>(r.bottom)}};
        QPolygonF outline;
        for (const cv::Point2f& p : corners) {
            const cv::Point2f q = overlay::RotateAbout(p, c, a);
            outline << QPointF(q.x, q.y);
        }
        painter.setPen(QPen(QColor(0, 255, 0), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(outline);
    }
}

void CSubImageBox::RenderFull(QImage& target) const {
    if (picture_.isNull() || target.isNull() || points_.empty()) return;
    Rect box;
    GetRect(&box);
    if (!skewOn_) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top), picture_);
        return;
    }
    // The turned path writes raw bytes through a cv::Mat view, so it needs a 3-byte BGR target;
    // any other format is left untouched.
    if (target.format() != QImage::Format_BGR888) return;
    try {
        // Wraps the picture's pixels without copying them; bytesPerLine carries the row padding.
        const cv::Mat picture(picture_.height(), picture_.width(), CV_8UC3,
                              const_cast<uchar*>(picture_.constBits()),
                              static_cast<size_t>(picture_.bytesPerLine()));
        // The diagonal is the side of a square that holds the picture at any angle; for example,
        // 300 × 400 gives 500.
        const int side = static_cast<int>(std::sqrt(static_cast<double>(picture.cols) * picture.cols +
                                                    static_cast<double>(picture.rows) * picture.rows));
        if (side <= 0) return;
        // Picture centred on a white square of its diagonal, with a mask of the pixels it covers.
        cv::Mat canvas(side, side, CV_8UC3, cv::Scalar(255, 255, 255));
        cv::Mat mask = cv::Mat::zeros(side, side, CV_8UC1);
        // The picture is centred on that square: a 300 × 400 picture on side 500 is placed at
        // (100, 50).
        const cv::Rect placed((side - picture.cols) / 2, (side - picture.rows) / 2, picture.cols,
                              picture.rows);
        picture.copyTo(canvas(placed));
        mask(placed).setTo(255);
        const double degrees = overlay::FoldSkewAngle(skewAngle_) * 180.0 / CV_PI;
        // In OpenCV a positive angle turns counter-clockwise on screen, so the negated angle turns
        // the picture clockwise by the folded skew.
        const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(side / 2.0f, side / 2.0f), -degrees, 1.0);
        cv::Mat turned, turnedMask;
        cv::warpAffine(canvas, turned, turn, canvas.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                       cv::Scalar(255, 255, 255));
        // Nearest-neighbour keeps the mask at exactly 0 or 255. The mask marks which turned pixels
        // came from the picture, so the white corners are never copied.
        cv::warpAffine(mask, turnedMask, turn, mask.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                       cv::Scalar(0));

        // A view over the capture's own bytes, so the copy below writes straight into target.
        cv::Mat dst(target.height(), target.width(), CV_8UC3, target.bits(),
                    static_cast<size_t>(target.bytesPerLine()));
        const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        // The turned square is centred on the box's centre; for example, box 100..300 × 50..250
        // and side 500 give x = -50, y = -100.
        const cv::Rect where(cx - side / 2, cy - side / 2, side, side);
        const cv::Rect clipped = where & cv::Rect(0, 0, dst.cols, dst.rows);
        if (clipped.empty()) return;
        // The same area in the square's own coordinates: where.x = -50 clipped to 0 gives from.x =
        // 50.
        const cv::Rect from(clipped.x - where.x, clipped.y - where.y, clipped.width, clipped.height);
        turned(from).copyTo(dst(clipped), turnedMask(from));
    } catch (const cv::Exception&) {
    }
}
