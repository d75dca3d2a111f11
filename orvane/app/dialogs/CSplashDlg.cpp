/*
 * Sizes a frameless, non-modal splash window to the picture, centres it on the primary screen and
 * paints the picture at its top-left. With no drawable picture, it keeps its default size and
 * paints nothing.
 */
#include "dialogs/CSplashDlg.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include "CBrandingData.h"

namespace {

// Only 8-bit three-channel data is accepted, since paintEvent reads the pixels as BGR888.
bool Drawable(const cv::Mat* m) {
    return m && !m->empty() && m->type() == CV_8UC3;
}

}  // namespace

CSplashDlg::CSplashDlg(QWidget* parent) : CSplashDlg(parent, &BrandingRecord().splash) {}

CSplashDlg::CSplashDlg(QWidget* parent, const cv::Mat* picture)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(picture) {
    setModal(false);
    OnInitDialog();
}

void CSplashDlg::OnInitDialog() {
    if (!Drawable(picture_)) return;
    const int w = picture_->cols;
    const int h = picture_->rows;
    setFixedSize(w, h);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // A 1920-wide screen at x 0 and a 600-wide picture place the window at x 660.
        move(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2);
    }
    update();
}

void CSplashDlg::paintEvent(QPaintEvent*) {
    if (!Drawable(picture_)) return;
    // wraps the picture's pixels without copying them
    const QImage image(picture_->data, picture_->cols, picture_->rows, static_cast<qsizetype>(picture_->step),
                       QImage::Format_BGR888);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}
