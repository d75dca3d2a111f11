#include "TessivoBox.h"

#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "TImageBtn.h"
#include "ButtonPictures.h"

TessivoBox::TessivoBox(QWidget* parent, const QString& header, const QSize& size)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setModal(true);
    setFixedSize(size);
    baseHeight_ = size.height();
    setObjectName(QStringLiteral("TessivoBox"));
    setStyleSheet(QStringLiteral("#TessivoBox { background: #f4f7fb; border: 1px solid #2f5d8c; }"));

    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("BoxHead"));
    head->setFixedHeight(26);
    head->setStyleSheet(QStringLiteral("#BoxHead { background: #2f5d8c; }"));
    Lab_Header = new QLabel(header, head);
    Lab_Header->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    Lab_Header->setAttribute(Qt::WA_TransparentForMouseEvents);
    I_close = new TImageBtn(head);
    // CLOSEBTNN at rest, CLOSEBTNO under the mouse, CLOSEBTND pressed
    SetButtonPictures(*I_close, ButtonGlyph::Close, 18);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(8, 0, 4, 0);
    headRow->addWidget(Lab_Header);
    headRow->addStretch();
    headRow->addWidget(I_close);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(head);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(12, 8, 12, 10);
    outer->addLayout(body_, 1);
}

QPointer<TessivoBox> TessivoBox::running_;

int TessivoBox::exec() {
    // A box asked for while another is open (a card's notice during a start-up notice, say) would open
    // beside it, and the newer one would take the input the older one waits for: it waits its turn.
    while (running_ && running_ != this && running_->isVisible()) {
        QEventLoop turn;
        connect(running_, &QDialog::finished, &turn, &QEventLoop::quit);
        connect(running_, &QObject::destroyed, &turn, &QEventLoop::quit);
        turn.exec();
    }
    const QPointer<TessivoBox> earlier = running_;
    running_ = this;
    const int result = QDialog::exec();
    if (running_ == this) running_ = earlier;
    return result;
}

void TessivoBox::CentreOnOwner() {
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->geometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
}

void TessivoBox::showEvent(QShowEvent* e) {
    // the texts are set by now: room for all of them at the box's width
    layout()->activate();
    setFixedHeight(std::max(baseHeight_, layout()->totalHeightForWidth(width())));
    dragged_ = false;
    CentreOnOwner();
    if (QWidget* owner = parentWidget()) owner->window()->installEventFilter(this);
    QDialog::showEvent(e);
}

bool TessivoBox::eventFilter(QObject* watched, QEvent* e) {
    // the owner placed by the window manager after the box was shown, or moved: the box goes with it
    const bool placed = e->type() == QEvent::Move || e->type() == QEvent::Resize;
    if (placed && isVisible() && !dragged_ && parentWidget() && watched == parentWidget()->window())
        CentreOnOwner();
    return QDialog::eventFilter(watched, e);
}

void TessivoBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        dragging_ = true;
        grab_ = e->position().toPoint();
    }
    QDialog::mousePressEvent(e);
}

void TessivoBox::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_) {
        dragged_ = true;
        move(e->globalPosition().toPoint() - grab_);
    }
    QDialog::mouseMoveEvent(e);
}

void TessivoBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) dragging_ = false;
    QDialog::mouseReleaseEvent(e);
}
