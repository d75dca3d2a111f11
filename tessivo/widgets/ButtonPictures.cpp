/*
 * Draws each button picture as a filled square with a glyph in 2-pixel strokes. It then gives a
 * TImageBtn, fixed at that size, four such pictures that differ only in background and ink colour.
 */
#include "ButtonPictures.h"

#include <QPainter>

#include "TImageBtn.h"

namespace {

QPixmap Draw(ButtonGlyph glyph, int size, const QColor& back, const QColor& ink) {
    QPixmap p(size, size);
    p.fill(back);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(ink, 2));
    // The margin is a quarter of the side. For size 20, m = 5, so Close's cross spans (5,5) to
    // (15,15) and Minimise's bar lies on y = 14.
    const int m = size / 4;
    if (glyph == ButtonGlyph::Close) {
        g.drawLine(m, m, size - m, size - m);
        g.drawLine(size - m, m, m, size - m);
    } else {
        g.drawLine(m, size - m - 1, size - m, size - m - 1);
    }
    return p;
}

}  // namespace

void SetButtonPictures(TImageBtn& button, ButtonGlyph glyph, int size) {
    button.setFixedSize(size, size);
    button.setMouseUpImage(Draw(glyph, size, QColor(0x2f, 0x5d, 0x8c), Qt::white));
    button.setMouseOverImage(Draw(glyph, size, QColor(0x4a, 0x7e, 0xb3), Qt::white));
    button.setMouseDownImage(Draw(glyph, size, QColor(0x1d, 0x3d, 0x5e), Qt::white));
    button.setDisableImage(Draw(glyph, size, QColor(0x80, 0x80, 0x80), Qt::lightGray));
}
