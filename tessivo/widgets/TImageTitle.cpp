#include "TImageTitle.h"

#include <QMouseEvent>

TImageTitle::TImageTitle(QWidget* parent) : QLabel(parent) {}

void TImageTitle::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        grabbing_ = true;
        // The title need not sit at the window's origin: keep the grabbed point of the window itself.
        grab_ = mapTo(window(), e->position().toPoint());
    }
    QLabel::mousePressEvent(e);
}

void TImageTitle::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) grabbing_ = false;
    QLabel::mouseReleaseEvent(e);
}

void TImageTitle::mouseMoveEvent(QMouseEvent* e) {
    if (grabbing_) window()->move(e->globalPosition().toPoint() - grab_);
    QLabel::mouseMoveEvent(e);
}
