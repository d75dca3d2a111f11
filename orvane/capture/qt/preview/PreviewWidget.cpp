/*
 * Bridges Qt events and the canvas. Every canvas call runs while the state's lock is held. In the
 * press, move, paint and double-click handlers, setting the cursor and focus, painting and posting
 * the double click happen after the lock's scope ends. The constructor installs the repaint
 * callback under the lock and the destructor removes it under the same lock, so no thread can be
 * inside the callback once the widget is gone.
 */
#include "preview/PreviewWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "preview/OverlayCursor.h"

CPreviewWidget::CPreviewWidget(CPreviewState& state, CObjectContainer* canvas, QWidget* parent)
    : QWidget(parent), state_(state), canvas_(canvas) {
    // Delivers moves with no button held, so the canvas can change the hover cursor over a
    // selected box and its handles.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent always fills the whole widget itself, so Qt does not need to erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto lock = state_.Lock();
    canvas_->SetRepaintCallback([this] { RequestRepaint(); });
}

CPreviewWidget::~CPreviewWidget() {
    // After this no thread can reach the widget through the canvas.
    auto lock = state_.Lock();
    canvas_->SetRepaintCallback(nullptr);
}

void CPreviewWidget::RequestRepaint() {
    // exchange returns the previous flag. Only the first request after a repaint queues an update;
    // later ones return until the queued lambda clears the flag.
    if (repaintPending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before update(), so a request that arrives during the repaint
            // queues another one and is not lost.
            repaintPending_.store(false);
            update();
        },
        Qt::QueuedConnection);
}

void CPreviewWidget::paintEvent(QPaintEvent*) {
    QImage picture;
    {
        auto lock = state_.Lock();
        // Only the composition runs under the lock; the painter draws after the lock is released.
        picture = canvas_->Compose();
    }
    QPainter painter(this);
    // Compose returns a null image before the first client size; the widget is then filled with
    // plain light grey.
    if (picture.isNull())
        painter.fillRect(rect(), QColor(243, 243, 243));
    else
        painter.drawImage(0, 0, picture);
}

void CPreviewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    auto lock = state_.Lock();
    canvas_->SetClientSize(width(), height());
}

void CPreviewWidget::ApplyCursor(overlay::Cursor cursor) {
    setCursor(ToQtCursor(cursor));
}

void CPreviewWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    overlay::Cursor cursor;
    bool takeFocus = false;
    {
        auto lock = state_.Lock();
        if (event->button() == Qt::LeftButton) {
            canvas_->OnLButtonDown(0, p.x(), p.y());
            takeFocus = canvas_->FocusOnClick();
        } else if (event->button() == Qt::RightButton) {
            // Read before OnRButtonDown, which replaces an existing crop box, so focus depends on
            // whether a box existed at the press.
            takeFocus = canvas_->CropBox() != nullptr;
            canvas_->OnRButtonDown(0, p.x(), p.y());
        }
        cursor = canvas_->Cursor();
    }
    if (takeFocus) setFocus(Qt::MouseFocusReason);
    ApplyCursor(cursor);
}

void CPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    overlay::Cursor cursor;
    {
        auto lock = state_.Lock();
        canvas_->OnMouseMove(0, p.x(), p.y());
        cursor = canvas_->Cursor();
    }
    ApplyCursor(cursor);
}

void CPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    auto lock = state_.Lock();
    if (event->button() == Qt::LeftButton)
        canvas_->OnLButtonUp(0, p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        canvas_->OnRButtonUp(0, p.x(), p.y());
}

void CPreviewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    {
        auto lock = state_.Lock();
        canvas_->OnLButtonDblClk();
    }
    // Posted after the lock's scope ends, once the canvas has deselected the crop box.
    state_.PostDoubleClick();
}

void CPreviewWidget::wheelEvent(QWheelEvent* event) {
    const bool over = rect().contains(event->position().toPoint());
    auto lock = state_.Lock();
    canvas_->OnMouseWheel(event->angleDelta().y(), over);
}
