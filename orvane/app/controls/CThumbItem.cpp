/*
 * Implements one thumbnail cell. An item holds a rectangle in its owner's coordinates, a picture
 * fitted inside it, the file it shows, and hover, pressed and selected flags. The owner passes
 * mouse coordinates to the On* handlers, which update the flags, ask the owner to invalidate the
 * cell, and on a click post the item's message with its id and a code, then open the file through
 * the owner's opener. Draw paints the picture, the number, the caption and a 3-D frame.
 */
#include "controls/CThumbItem.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

#include "CBrandingData.h"
#include "files/ImageLoading.h"

// Keeps the image's aspect ratio; the limiting side spans the rectangle less one pixel at each
// end, and the result is then inset by one more pixel. Example: a 100x80 rectangle and a 200x100
// image give ratios 0.5 and 0.8, so the else branch sets half = 25, and the result spans
// left+2..right-2 and cy-24..cy+24.
bool FitThumbnail(const IntRect& rect, int iw, int ih, IntRect* fitted) {
    const int rw = rect.Width();
    const int rh = rect.Height();
    // Rejecting zero sizes also keeps the divisions by iw and ih safe.
    if (rw < 1 || rh < 1 || iw < 1 || ih < 1) return false;
    const int cx = (rect.left + rect.right) / 2;
    const int cy = (rect.top + rect.bottom) / 2;
    IntRect r;
    if (static_cast<double>(rw) / iw > static_cast<double>(rh) / ih) {
        const int half = static_cast<int>(static_cast<double>(rh) / ih * iw / 2.0);
        r = {cx - half, rect.top + 1, cx + half, rect.bottom - 1};
    } else {
        const int half = static_cast<int>(static_cast<double>(rw) / iw * ih / 2.0);
        r = {rect.left + 1, cy - half, rect.right - 1, cy + half};
    }
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    // Very small rectangles collapse or invert after the insets, and then nothing is fitted.
    if (r.Width() < 1 || r.Height() < 1) return false;
    *fitted = r;
    return true;
}

CThumbItem::CThumbItem(int id) : id_(id) {}

bool CThumbItem::Init(int message, int id, int left, int top, int right, int bottom, IThumbOwner* owner,
                      bool frame) {
    message_ = message;
    id_ = id;
    rect_ = {left, top, right, bottom};
    owner_ = owner;
    frame_ = frame;
    return true;
}

namespace {

// The picture of an image file: Qt's own readers first, then the image library's, which also read the TIFF
// pages the captures write (CCITT G4 and colour), for which Qt has no reader here.
QImage LoadPicture(const std::string& file) {
    const QString name = QString::fromStdString(file);
    QImage image(name);
    // The Qt result is returned when it loaded, or when the path is not a regular file, since the
    // library could not read it either.
    if (!image.isNull() || !QFileInfo(name).isFile()) return image;
    const cv::Mat bgr = imaging::LoadImageAsBgr(file);
    if (bgr.empty()) return {};
    // The QImage only wraps the Mat's rows (step covers any row padding), and copy() detaches it
    // before bgr is freed.
    return QImage(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step), QImage::Format_BGR888)
        .copy();
}

}  // namespace

bool CThumbItem::LoadThumbnail(const std::string& file) {
    // Clearing first means a failed load leaves the cell without a picture.
    picture_ = QImage();
    const QImage image = LoadPicture(file);
    if (image.isNull()) return false;
    IntRect fitted;
    if (!FitThumbnail(rect_, image.width(), image.height(), &fitted)) return false;
    // The fitted size already has the image's aspect ratio, so IgnoreAspectRatio only hits that
    // size exactly.
    picture_ = image.scaled(fitted.Width(), fitted.Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGB888);
    path_ = file;
    return true;
}

bool CThumbItem::LoadFromResource(int bitmapId) {
    // path_ is not set here, so a resource picture does not react to hover or clicks, since those
    // handlers need a path.
    const QImage image(QStringLiteral("bitmaps:%1.png").arg(bitmapId));
    if (image.isNull()) return false;
    picture_ = image.convertToFormat(QImage::Format_RGB888);
    return true;
}

void CThumbItem::SetPicture(const QImage& picture) {
    picture_ = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB888);
}

void CThumbItem::Clear() {
    picture_ = QImage();
    path_.clear();
    index_ = -1;
}

void CThumbItem::ResetState() {
    hover_ = false;
    pressed_ = false;
    selected_ = false;
    Redraw();
}

void CThumbItem::Redraw() {
    // The invalidated area extends three pixels beyond the rectangle on every side.
    if (owner_ != nullptr)
        owner_->InvalidateArea({rect_.left - 3, rect_.top - 3, rect_.right + 3, rect_.bottom + 3});
}

bool CThumbItem::Inside(int x, int y) const {
    // Right and bottom are excluded, a half-open rectangle.
    return x >= rect_.left && x < rect_.right && y >= rect_.top && y < rect_.bottom;
}

void CThumbItem::Post(int code) {
    // The code is 1 for a left click and 2 for a right click.
    if (owner_ != nullptr) owner_->Post(static_cast<uint32_t>(message_), static_cast<uintptr_t>(id_), code);
}

void CThumbItem::OnMouseMove(int x, int y) {
    // Empty and selected cells do not track hover. The hand cursor is set on every move inside,
    // but the cell repaints only when hover changes.
    if (Inert() || path_.empty() || selected_) return;
    const bool inside = Inside(x, y);
    if (inside && owner_ != nullptr) owner_->ShowHandCursor();
    if (inside != hover_) {
        hover_ = inside;
        Redraw();
    }
}

bool CThumbItem::OnLButtonDown(int x, int y) {
    if (Inert()) return false;
    if (!Inside(x, y)) {
        // Clearing pressed_ on a press outside keeps a later release over the cell from counting
        // as a click.
        pressed_ = false;
        return false;
    }
    pressed_ = true;
    Redraw();
    return true;
}

bool CThumbItem::OnLButtonUp(int x, int y) {
    // The release repaints even outside the cell, but only a release inside posts code 1 and then
    // opens the file.
    if (Inert() || path_.empty() || !pressed_) return false;
    Redraw();
    if (!Inside(x, y)) return false;
    Post(1);
    if (owner_ != nullptr) owner_->Opener().Open(path_);
    return true;
}

bool CThumbItem::OnRButtonDown(int x, int y) {
    if (Inert() || path_.empty() || !Inside(x, y)) return false;
    Post(2);
    return true;
}

bool CThumbItem::OnSetCursor(int x, int y) {
    if (!Inside(x, y)) return false;
    if (owner_ != nullptr) owner_->ShowHandCursor();
    return true;
}

bool CThumbItem::OpenLink(int x, int y) {
    if (!Inside(x, y)) return false;
    const CBrandingData& branding = BrandingRecord();
    if (!branding.link.empty() && owner_ != nullptr) branding.OpenLink(owner_->Opener());
    // A point inside returns true even when the branding has no link.
    return true;
}

void CThumbItem::Draw(QPainter& painter) {
    const int cx = (rect_.left + rect_.right) / 2;
    const int cy = (rect_.top + rect_.bottom) / 2;
    if (!picture_.isNull()) {
        // The number is painted into picture_ itself and stays there until the picture is
        // replaced; each redraw paints it again at the same place.
        if (index_ >= 0) {
            // the number also goes into the picture itself, in its default black on white
            QPainter onPicture(&picture_);
            onPicture.setBackgroundMode(Qt::OpaqueMode);
            onPicture.setBackground(Qt::white);
            onPicture.setPen(Qt::black);
            onPicture.drawText(picture_.rect(), Qt::AlignLeft | Qt::AlignTop, QString::number(index_ + 1));
        }
        // The one-pixel offset matches the extra inset in FitThumbnail.
        painter.drawImage(cx - picture_.width() / 2 + 1, cy - picture_.height() / 2 + 1, picture_);
    }
    const QFontMetrics fm = painter.fontMetrics();
    painter.setBackgroundMode(Qt::TransparentMode);
    if (index_ >= 0) {
        painter.setPen(QColor(255, 0, 0));
        const QString number = QStringLiteral(" %1 ").arg(index_ + 1);
        painter.drawText(QRect(rect_.left + 15, rect_.bottom - fm.height() - 5,
                               fm.horizontalAdvance(number) + 1, fm.height()),
                         Qt::AlignLeft | Qt::AlignTop, number);
    }
    if (!caption_.isEmpty()) {
        painter.setPen(Qt::black);
        const int w = fm.horizontalAdvance(caption_);
        painter.drawText(
            QRect(cx - w / 2, rect_.top + (rect_.Height() - fm.height()) / 2 + 1, w + 1, fm.height()),
            Qt::AlignLeft | Qt::AlignTop, caption_);
    }

    QColor topLeft, bottomRight;
    // Hover gives a raised frame, pressed with hover or selected gives a sunken one, and any other
    // state gets a grey frame only when frame_ is set. Pressed without hover therefore never looks
    // sunken.
    if (hover_ && !pressed_) {
        topLeft = Qt::white;
        bottomRight = Qt::black;
    } else if ((pressed_ && hover_) || selected_) {
        topLeft = Qt::black;
        bottomRight = Qt::white;
    } else if (frame_) {
        topLeft = bottomRight = QColor(128, 128, 128);
    } else {
        return;
    }
    const int w = rect_.Width(), h = rect_.Height();
    if (w <= 0 || h <= 0) return;
    // The lines are one pixel wide and drawn inside the rectangle, so the bottom and right lines
    // sit at bottom-1 and right-1.
    painter.fillRect(rect_.left, rect_.top, w, 1, topLeft);
    painter.fillRect(rect_.left, rect_.top, 1, h, topLeft);
    painter.fillRect(rect_.left, rect_.bottom - 1, w, 1, bottomRight);
    painter.fillRect(rect_.right - 1, rect_.top, 1, h, bottomRight);
}
