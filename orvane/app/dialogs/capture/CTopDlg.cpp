/*
 * Implements the region-select window. A resize recomputes the zoom and the picture's centred
 * place, and keeps a back buffer the size of the client area. Painting fills that buffer with the
 * background, has the rectangle draw itself at the picture's offset and zoom, and copies the
 * buffer to the window. Left-button presses, moves and releases are shifted by the picture's
 * top-left and passed to the rectangle with the zoom. A release also posts WM_REGION_SELECTED to
 * the owner.
 */
#include "dialogs/capture/CTopDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "OrvaneMessages.h"
#include "preview/OverlayCursor.h"

CTopDlg::CTopDlg(QWidget* parent, INotifyWindow* owner, int pictureWidth, int pictureHeight)
    : QDialog(parent),
      pictureWidth_(pictureWidth),
      pictureHeight_(pictureHeight),
      rectangle_(this),
      owner_(owner) {
    setMouseTracking(true);
}

bool CTopDlg::OnInitDialog() {
    // A layered window at half opacity.
    setWindowOpacity(128.0 / 255.0);
    return true;
}

void CTopDlg::OnSize(int width, int height) {
    // A picture with no size leaves zoom and place as they were, which avoids dividing by zero.
    if (pictureWidth_ <= 0 || pictureHeight_ <= 0) return;
    // The 1.0 cap keeps small pictures from being enlarged. Example: a 1000x500 picture in an
    // 800x600 client gives min(1.2, 0.8, 1) = 0.8, so w=800 and h=400, placed at left 0, top 100,
    // right 800, bottom 500.
    zoom_ = std::min({static_cast<float>(height) / static_cast<float>(pictureHeight_),
                      static_cast<float>(width) / static_cast<float>(pictureWidth_), 1.0f});
    const int w = static_cast<int>(static_cast<float>(pictureWidth_) * zoom_);
    const int h = static_cast<int>(static_cast<float>(pictureHeight_) * zoom_);
    place_.left = (width - w) / 2;
    place_.right = place_.left + w;
    place_.top = (height - h) / 2;
    place_.bottom = place_.top + h;
    rectangle_.SetBounds({0, 0, pictureWidth_, pictureHeight_});
    // The buffer is remade only when the size changes and neither side is zero, so it stays null
    // until the first real resize.
    if (backBuffer_.size() != QSize(width, height) && width > 0 && height > 0)
        backBuffer_ = QImage(width, height, QImage::Format_RGB888);
}

QImage CTopDlg::Render() {
    if (backBuffer_.isNull()) return {};
    QPainter painter(&backBuffer_);
    painter.fillRect(rect().adjusted(-5, -5, 5, 5), background_);
    rectangle_.Draw(painter, QPoint(place_.left, place_.top), zoom_);
    painter.end();
    return backBuffer_;
}

void CTopDlg::paintEvent(QPaintEvent*) {
    const QImage buffer = Render();
    // Before any resize the buffer is null and nothing is drawn.
    if (buffer.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, buffer);
}

void CTopDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize(width(), height());
}

void CTopDlg::OnLButtonDown(int x, int y) {
    rectangle_.OnLButtonDown(x - place_.left, y - place_.top, zoom_);
}

void CTopDlg::OnMouseMove(int x, int y) {
    // The cursor is chosen before the rectangle handles the move, so any shape the rectangle sets
    // through SetCursorShape during the move replaces it.
    setCursor(rectangle_.Created() ? Qt::ArrowCursor : Qt::CrossCursor);
    rectangle_.OnMouseMove(x - place_.left, y - place_.top, zoom_);
}

void CTopDlg::OnLButtonUp(int x, int y) {
    rectangle_.OnLButtonUp(x - place_.left, y - place_.top, zoom_);
    // This is posted on every left release, whether or not the rectangle changed, so the owner
    // reads the result from Rectangle().
    if (owner_) owner_->Post(WM_REGION_SELECTED, 0, 0);
}

void CTopDlg::InvalidateBox(const overlay::Rect& area) {
    // The area is moved by the picture's top-left, the reverse of the shift applied to mouse
    // input.
    update(area.left + place_.left, area.top + place_.top, area.right - area.left, area.bottom - area.top);
}

void CTopDlg::SetCursorShape(overlay::Cursor cursor) {
    setCursor(ToQtCursor(cursor));
}

// Qt grabs the mouse for the widget a button was pressed on until it is released.
void CTopDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonDown(p.x(), p.y());
}

void CTopDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    OnMouseMove(p.x(), p.y());
}

void CTopDlg::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) OnLButtonUp(p.x(), p.y());
}
