/*
 * Swaps the label's pixmap on enter, leave, press and release, each only while the button is
 * enabled. pressed_ records whether a left press started the gesture, so the release can decide
 * whether it was a click.
 */
#include "TImageBtn.h"

#include <QMouseEvent>

TImageBtn::TImageBtn(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void TImageBtn::setMouseUpImage(const QPixmap& p) {
    mouseUp_ = p;
    setPixmap(mouseUp_);
}

void TImageBtn::enterEvent(QEnterEvent* e) {
    QLabel::enterEvent(e);
    if (isEnabled()) setPixmap(mouseOver_);
}

void TImageBtn::leaveEvent(QEvent* e) {
    QLabel::leaveEvent(e);
    if (isEnabled()) setPixmap(mouseUp_);
}

void TImageBtn::mousePressEvent(QMouseEvent* e) {
    QLabel::mousePressEvent(e);
    if (!isEnabled()) return;
    pressed_ = e->button() == Qt::LeftButton;
    setPixmap(mouseDown_);
}

void TImageBtn::mouseReleaseEvent(QMouseEvent* e) {
    if (!isEnabled()) {
        QLabel::mouseReleaseEvent(e);
        return;
    }
    setPixmap(mouseUp_);
    repaint();
    QLabel::mouseReleaseEvent(e);
    // A click needs a left press and a left release, with the release inside rect(). Releasing at
    // (40,40) on a 16-pixel button gives none.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click) emit clicked();
}
