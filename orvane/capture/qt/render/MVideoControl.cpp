/*
 * Shows the latest picture that any thread presents, in a top-level window. Present stores the
 * picture under a lock and queues a repaint to the window's thread; paintEvent reads a copy under
 * the same lock and draws it stretched or unscaled. Closing only hides the window and calls the
 * abort handler.
 */
#include "render/MVideoControl.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

// Qt::Window makes it top-level even with a parent; the opaque-paint attribute is valid because
// paintEvent fills the whole area first.
CMVideoControl::CMVideoControl(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("VideoTextRenderer");
    setAttribute(Qt::WA_OpaquePaintEvent);
    clientSize_ = size();
}

void CMVideoControl::Present(const QImage& picture) {
    {
        // The lock is released before the repaint is queued, so paintEvent can take it.
        std::lock_guard<std::mutex> guard(lock_);
        picture_ = picture;
    }
    // With this as the context, the lambda runs on the window's thread, and Qt drops it if the
    // window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

QImage CMVideoControl::Picture() const {
    std::lock_guard<std::mutex> guard(lock_);
    return picture_;
}

void CMVideoControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The black fill covers any area outside an unscaled picture.
    painter.fillRect(rect(), Qt::black);
    const QImage picture = Picture();
    if (picture.isNull()) return;
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(DestinationRect(), picture);
    } else {
        painter.drawImage(QPoint(0, 0), picture);
    }
}

void CMVideoControl::resizeEvent(QResizeEvent* event) {
    clientSize_ = event->size();
    QWidget::resizeEvent(event);
}

void CMVideoControl::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive, so it can be shown again.
    event->ignore();
    hide();
    if (onAbort_) onAbort_();
}
