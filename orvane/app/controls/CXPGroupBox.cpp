/*
 * Paints a QGroupBox itself from four colours, a caption style and an alignment. Each setter
 * stores its value or replaces the widget's font, then calls Changed, which schedules a repaint
 * and returns the box so setters can be chained. paintEvent pads the title with a blank on each
 * side, measures it with the current font, takes the frame, client and caption rectangles from
 * GroupBoxGeometryOf, draws the band or the open frame, and draws the caption last.
 */
#include "controls/CXPGroupBox.h"

#include <QPainter>

#include "controls/FontChanges.h"
#include "controls/IntRectQt.h"
#include "controls/LabelRules.h"

namespace {

constexpr qreal kCornerRadius = 5.0;  // 10 x 10 corner ellipses

}  // namespace

CXPGroupBox::CXPGroupBox(QWidget* parent) : QGroupBox(parent) {
    frame_ = palette().color(QPalette::Mid);
    band_ = palette().color(QPalette::Button);
    client_ = palette().color(QPalette::Window);
    captionText_ = palette().color(QPalette::ButtonText);
}

// update() only schedules a paint, which Qt merges, so a chain of setters costs one repaint.
CXPGroupBox& CXPGroupBox::Changed() {
    update();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetFrameColour(const QColor& c) {
    frame_ = c;
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetBandColour(const QColor& c) {
    band_ = c;
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetClientColour(const QColor& c) {
    client_ = c;
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetCaptionTextColour(const QColor& c) {
    captionText_ = c;
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetCaptionStyle(int style) {
    style_ = style;
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetCaptionAlignment(int align) {
    align_ = align;
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetBold(bool on) {
    setFont(BoldFont(font(), on));
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetFace(const QString& face) {
    setFont(FaceFont(font(), face));
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetPointSize(int points) {
    setFont(PointSizeFont(font(), points));
    return Changed();
}

CXPGroupBox& CXPGroupBox::SetFontDescription(const QFont& font) {
    setFont(font);
    return Changed();
}

void CXPGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QString caption = QLatin1Char(' ') + title() + QLatin1Char(' ');
    const QFontMetrics fm(font());
    const GroupBoxGeometry g =
        GroupBoxGeometryOf(width(), height(), fm.horizontalAdvance(caption), fm.height(), style_, align_);
    // Geometry rectangles end exclusively and a one-pixel pen draws one pixel beyond the right and
    // bottom, so the shrink keeps the outline inside the widget: a 200-wide box gives a 199-wide
    // rectangle starting at x 0.
    const QRect frame = ToQRect(g.frame).adjusted(0, 0, -1, -1);
    // Band style fills the client area below the band first, then draws the band filled in the
    // band colour with the frame colour as its outline.
    if (style_ != 0) {
        p.fillRect(ToQRect(g.client), client_);
        p.setPen(frame_);
        p.setBrush(band_);
        p.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
    } else {
        p.setPen(frame_);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
        // the gap on the top line under the caption
        const QRect captionRect = ToQRect(g.caption);
        // The window colour over one pixel row, from the caption's left for its width, breaks the
        // frame's top line there.
        p.fillRect(QRect(captionRect.left(), g.frame.top, captionRect.width(), 1),
                   palette().color(QPalette::Window));
    }
    // The text comes after the fills, so it lies over the band or the gap; it is left-aligned
    // inside a rectangle exactly as wide as the measured caption, so the rectangle's position
    // alone gives the alignment.
    p.setPen(captionText_);
    p.drawText(ToQRect(g.caption), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}
