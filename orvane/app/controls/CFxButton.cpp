/*
 * A push, check or radio button that draws itself, keeping each look setting in per-state slots 0
 * to 3 (normal, pressed, hover, disabled as the setters name them) chosen by FxStateIndex of the
 * draw state. Setters fill those slots and rebuild what derives from them: UpdateGeometry lays out
 * the image and text areas and the rounded mask, then BuildStateRegions cuts key-coloured pixels
 * out of each scaled picture. Mouse, space-key and focus events go to input_, and Apply turns each
 * returned Effect into Qt's checked state, unchecked sibling radio buttons and the clicked signal.
 * paintEvent draws the whole button off-screen through Render and copies it in one step.
 */
#include "controls/CFxButton.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "controls/IntRectQt.h"

namespace {

// A frame of one pixel: top and left edges in topLeft, right and bottom edges in bottomRight.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // An empty rectangle would give negative lengths below; the right and bottom edges take the
    // full length, so on a 10x4 rectangle the top row covers x 0 to 8 in topLeft and the column at
    // x 9 is all bottomRight.
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(r.x(), r.y(), r.width() - 1, 1, topLeft);
    p.fillRect(r.x(), r.y(), 1, r.height() - 1, topLeft);
    p.fillRect(r.x() + r.width() - 1, r.y(), 1, r.height(), bottomRight);
    p.fillRect(r.x(), r.y() + r.height() - 1, r.width(), 1, bottomRight);
}

// A rounded frame of one pixel: quarter arcs of the corner size joined by straight lines, the upper-left
// half in light, the lower-right half in dark.
void DrawRoundedFrame(QPainter& p, const QRect& r, int cw, int ch, const QColor& light, const QColor& dark) {
    const int x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(light, 1));
    // Qt angles are in sixteenths of a degree counted anticlockwise from three o'clock, so 90 to
    // 180 degrees is the upper-left quarter; the lines start half a corner in, where the arcs end.
    p.drawArc(QRect(x0, y0, cw, ch), 90 * 16, 90 * 16);
    p.drawArc(QRect(x1 - cw, y0, cw, ch), 0, 90 * 16);
    p.drawLine(x0 + cw / 2, y0, x1 - cw / 2, y0);
    p.drawLine(x0, y0 + ch / 2, x0, y1 - ch / 2);
    p.setPen(QPen(dark, 1));
    // The lower-right quarter runs from 270 degrees and the lower-left from 180, completing the
    // dark half.
    p.drawArc(QRect(x1 - cw, y1 - ch, cw, ch), 270 * 16, 90 * 16);
    p.drawArc(QRect(x0, y1 - ch, cw, ch), 180 * 16, 90 * 16);
    p.drawLine(x1, y0 + ch / 2, x1, y1 - ch / 2);
    p.drawLine(x0 + cw / 2, y1, x1 - cw / 2, y1);
}

// shape's opaque pixels in one colour.
QImage Tinted(const QImage& shape, const QColor& colour) {
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(colour);
    QPainter p(&out);
    // DestinationIn keeps the fill colour only where shape has alpha, scaled by that alpha, so
    // fully transparent pixels stay transparent.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, shape);
    return out;
}

}  // namespace

// Every colour slot starts from the palette's button face and text colours, so each state has a
// value before any setter runs; only the push kind is not checkable, and push or push-like buttons
// centre their text while the others centre it only vertically.
CFxButton::CFxButton(QWidget* parent, uint32_t style) : QAbstractButton(parent) {
    const FxStyle s = FxStyleOf(style);
    input_ = FxButtonInput(s.kind);
    pushLike_ = s.pushLike;
    leftText_ = s.leftText;
    setCheckable(s.kind != kFxKindPush);
    const ColourRef face = ToColourRef(palette().color(QPalette::Button));
    keyColour_.fill(face);
    keyColour2_.fill(face);
    backColour_.fill(face);
    textColour_.fill(ToColourRef(palette().color(QPalette::ButtonText)));
    pressedShift_ = FxInitialShifts(s.kind, s.pushLike);
    textFormat_.fill(s.kind == kFxKindPush || s.pushLike ? kFxTextCentred : kFxTextVCentred);
    // Render draws text_, not text(), so a later setText does not show; SetStateTexts changes what
    // is drawn.
    text_.fill(text());
    for (int i = 0; i < 4; ++i) frameColours_[i] = FxFrameColoursOf(backColour_[i], pressedShift_[i]);
    // Keeps input_ in step when the checked state changes from outside, for example through an
    // exclusive group.
    connect(this, &QAbstractButton::toggled, this, &CFxButton::OnToggled);
}

// normal always replaces slot 0; a state given as a null image keeps its earlier picture unless
// fill copies normal into it, and sharesNormal_ marks such copies so a copied disabled picture is
// drawn embossed.
void CFxButton::SetStateBitmaps(const QImage& normal, bool fill, const QImage& pressed, const QImage& hover,
                                const QImage& disabled) {
    picture_[0] = normal;
    sharesNormal_[0] = false;
    const QImage* given[3] = {&pressed, &hover, &disabled};
    // The given images map to slots 1, 2 and 3 in the order pressed, hover, disabled.
    for (int i = 0; i < 3; ++i) {
        if (!given[i]->isNull()) {
            picture_[i + 1] = *given[i];
            sharesNormal_[i + 1] = false;
        } else if (fill) {
            picture_[i + 1] = normal;
            sharesNormal_[i + 1] = true;
        }
    }
    hasPicture_ = true;
    // New pictures need new image rectangles, and the cut pictures are built from those.
    UpdateGeometry();
}

void CFxButton::SetKeyColours(FxPerState<ColourRef>& keys, const FxPerState<ColourRef>& given, bool fill) {
    // Each set bit i of the returned mask marks a slot that took a colour, and that slot's
    // transparency turns on; nothing here turns it off again.
    const unsigned set = FxFillStates(keys, given[0], fill, given[1], given[2], given[3], kNotGiven);
    for (int i = 0; i < 4; ++i)
        if (set & (1u << i)) transparency_[i] = true;
    BuildStateRegions();
    update();
}

void CFxButton::SetStateKeyColours(ColourRef normal, bool fill, ColourRef pressed, ColourRef hover,
                                   ColourRef disabled) {
    SetKeyColours(keyColour_, {normal, pressed, hover, disabled}, fill);
}

void CFxButton::SetStateKeyColours2(ColourRef normal, bool fill, ColourRef pressed, ColourRef hover,
                                    ColourRef disabled) {
    SetKeyColours(keyColour2_, {normal, pressed, hover, disabled}, fill);
}

void CFxButton::SetStateBorderWidths(int normal, bool fill, int pressed, int hover, int disabled) {
    // Border widths move the image and text area, so the geometry is rebuilt rather than only
    // repainted.
    FxFillStates(borderWidth_, normal, fill, pressed, hover, disabled, 2);
    UpdateGeometry();
}

void CFxButton::SetStateTexts(const QString& normal, bool fill, const QString& pressed, const QString& hover,
                              const QString& disabled) {
    FxFillStates(text_, normal, fill, pressed, hover, disabled, QString());
    update();
}

void CFxButton::SetStateAlphas(int normal, bool fill, int pressed, int hover, int disabled) {
    FxFillStates(alpha_, normal, fill, pressed, hover, disabled, -1);
    update();
}

void CFxButton::SetStateBackColours(ColourRef normal, bool fill, ColourRef pressed, ColourRef hover,
                                    ColourRef disabled) {
    FxFillStates(backColour_, normal, fill, pressed, hover, disabled, kNotGiven);
    update();
}

void CFxButton::SetStateTextColours(ColourRef normal, bool fill, ColourRef pressed, ColourRef hover,
                                    ColourRef disabled) {
    FxFillStates(textColour_, normal, fill, pressed, hover, disabled, kNotGiven);
    update();
}

void CFxButton::SetCornerSize(int width, int height) {
    // Negative sizes become 0, and no mask is built here: the new corners take effect at the next
    // UpdateGeometry, from a resize or ApplyLook.
    cornerWidth_ = std::max(0, width);
    cornerHeight_ = std::max(0, height);
}

// A non-null parent background is cropped to this button's geometry, in parent coordinates, so the
// button paints as if see-through, and the back colour fill is then switched off in every state; a
// null one keeps the previous copy and flags.
void CFxButton::ApplyLook(const QImage* parentBackground, bool checked) {
    if (Kind() != kFxKindPush) SetCheck(checked);
    if (parentBackground != nullptr && !parentBackground->isNull()) {
        background_ = parentBackground->copy(geometry());
        drawBackground_.fill(false);
    }
    // Back colours may have changed since construction, so the frame colours are derived again.
    for (int i = 0; i < 4; ++i) frameColours_[i] = FxFrameColoursOf(backColour_[i], pressedShift_[i]);
    UpdateGeometry();
}

void CFxButton::SetTip(const QString& text, const QColor& textColour, const QColor& backColour) {
    tipText_ = textColour;
    tipBack_ = backColour;
    setToolTip(text);
    // setStyleSheet replaces any style sheet the widget had; colours go in as names such as
    // #ff0000.
    setStyleSheet(QStringLiteral("QToolTip { color: %1; background-color: %2; }")
                      .arg(textColour.name(), backColour.name()));
}

void CFxButton::SetCheck(bool checked) {
    // A call from code goes through input_ and Apply like user input, so the Effect decides
    // whether siblings are unchecked or clicked is emitted.
    Apply(input_.SetCheck(checked));
}

int CFxButton::DrawState() const {
    return input_.State(isEnabled());
}

void CFxButton::UpdateGeometry() {
    // The widest border of all four states is used, so the image and text do not move when the
    // state changes; with widths 2, 2, 3, 2 on a 100x30 button the area is 4, 4, 96, 26.
    const int border = *std::max_element(borderWidth_.begin(), borderWidth_.end());
    const IntRect area{border + 1, border + 1, width() - border - 1, height() - border - 1};
    for (int i = 0; i < 4; ++i) {
        if (picture_[i].isNull()) continue;
        imageRect_[i] = FxAlignRect(area, picture_[i].width(), picture_[i].height(), imageAlign_[i]);
    }
    textRect_ = area;
    if (cornerWidth_ > 0 || cornerHeight_ > 0) {
        QPainterPath path;
        // The corner sizes act as the full corner extents, so the radii are halves; the mask also
        // limits hitButton.
        path.addRoundedRect(QRectF(0, 0, width(), height()), cornerWidth_ / 2.0, cornerHeight_ / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    BuildStateRegions();
    update();
}

void CFxButton::BuildStateRegions() {
    for (int i = 0; i < 4; ++i) {
        // Each slot is cleared first, so a state without a picture or with an empty rectangle
        // draws no picture.
        cutPicture_[i] = QImage();
        if (picture_[i].isNull() || imageRect_[i].Width() <= 0 || imageRect_[i].Height() <= 0) continue;
        // The picture is stretched to its rectangle without keeping its aspect ratio.
        QImage cut = picture_[i]
                         .scaled(imageRect_[i].Width(), imageRect_[i].Height(), Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
        if (transparency_[i]) {
            const QRgb key1 = qRgb(RedOf(keyColour_[i]), GreenOf(keyColour_[i]), BlueOf(keyColour_[i]));
            const QRgb key2 = qRgb(RedOf(keyColour2_[i]), GreenOf(keyColour2_[i]), BlueOf(keyColour2_[i]));
            for (int y = 0; y < cut.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(cut.scanLine(y));
                for (int x = 0; x < cut.width(); ++x) {
                    // Format_ARGB32 holds 0xAARRGGBB, so forcing alpha to 255 compares colours
                    // only: 0x80FF00FF matches a key of qRgb(255, 0, 255), which is 0xFFFF00FF,
                    // and becomes fully transparent.
                    const QRgb opaque = row[x] | 0xFF000000u;
                    if (opaque == key1 || opaque == key2) row[x] = 0;
                }
            }
        }
        cutPicture_[i] = cut;
    }
}

void CFxButton::DrawFrame(QPainter& p, int i) const {
    const int width = borderWidth_[i];
    if (width <= 0) return;
    const FxFrameColours& c = frameColours_[i];
    const QRect client = rect();
    const bool rounded = cornerWidth_ > 0 || cornerHeight_ > 0;
    // At most two rings are drawn, the outer one at the client edge and the inner one a pixel in,
    // even when the width reserved in UpdateGeometry is larger.
    for (int ring = 0; ring < std::min(width, 2); ++ring) {
        const QRect r = client.adjusted(ring, ring, -ring, -ring);
        const QColor light = ToQColor(ring == 0 ? c.outerLight : c.innerLight);
        const QColor dark = ToQColor(ring == 0 ? c.outerDark : c.innerDark);
        if (rounded) {
            DrawRoundedFrame(p, r, cornerWidth_, cornerHeight_, light, dark);
        } else {
            Draw3dRect(p, r, light, dark);
        }
    }
}

QImage CFxButton::Render(int stateCode, bool focused) const {
    // Out-of-range codes are clamped to the normal to disabled range before picking a slot.
    const int i = FxStateIndex(std::clamp(stateCode, kFxStateNormal, kFxStateDisabled));
    QImage out(size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    // The pressed shift moves the background and the picture, not the text or the frame.
    const FxOffset shift = FxShiftOffset(pressedShift_[i]);
    if (!background_.isNull()) p.drawImage(QPoint(shift.dx, shift.dy), background_);
    // The fill covers the whole image, so when this state's flag is set it hides the parent
    // background drawn just before.
    if (drawBackground_[i]) p.fillRect(out.rect(), ToQColor(backColour_[i]));

    if (hasPicture_ && !cutPicture_[i].isNull()) {
        const QRect target = ToQRect(imageRect_[i]).translated(shift.dx, shift.dy);
        if (i == FxStateIndex(kFxStateDisabled) && sharesNormal_[i]) {
            // embossed: the picture's shape in white, and one pixel up-left in the darkened back colour
            const ColourRef back = backColour_[i];
            // Each back colour channel is scaled to 70 percent, so back (200, 100, 50) gives (140,
            // 70, 35); the white copy drawn first shows only along the lower-right edges.
            const QColor dim(static_cast<int>(RedOf(back) * 0.7), static_cast<int>(GreenOf(back) * 0.7),
                             static_cast<int>(BlueOf(back) * 0.7));
            p.drawImage(target.topLeft(), Tinted(cutPicture_[i], Qt::white));
            p.drawImage(target.topLeft() - QPoint(1, 1), Tinted(cutPicture_[i], dim));
        } else {
            // alpha_ is clamped to 0 to 255, so 128 draws the picture at about half opacity;
            // opacity is reset for the text and frame.
            p.setOpacity(std::clamp(alpha_[i], 0, 255) / 255.0);
            p.drawImage(target.topLeft(), cutPicture_[i]);
            p.setOpacity(1.0);
        }
    }

    if (drawText_ && !text_[i].isEmpty()) {
        p.setPen(ToQColor(textColour_[i]));
        const int flags =
            Qt::TextSingleLine |
            (textFormat_[i] == kFxTextCentred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        p.drawText(ToQRect(textRect_), flags, text_[i]);
    }
    // The frame and the focus mark come last so that nothing covers them.
    if (drawBorder_) DrawFrame(p, i);
    if (focused && drawFocus_) {
        QRect focus;
        if (Kind() == kFxKindPush || pushLike_) {
            // An 80x24 button gets a dotted rectangle from (3, 3) over 74x18; the other kinds mark
            // one text line, the width of the text plus a space, from the text area's left edge.
            focus = rect().adjusted(3, 3, -3, -3);
        } else {
            const QFontMetrics fm(font());
            const QRect area = ToQRect(textRect_);
            focus = QRect(area.left(), area.center().y() - fm.height() / 2,
                          fm.horizontalAdvance(text_[i] + QLatin1Char(' ')), fm.height());
        }
        if (focus.width() > 0 && focus.height() > 0) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // A one-pixel pen draws one pixel past the rectangle's right and bottom, hence the
            // shrink.
            p.drawRect(focus.adjusted(0, 0, -1, -1));
        }
    }
    return out;
}

void CFxButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The button is composed off-screen and copied in one drawImage.
    p.drawImage(0, 0, Render(DrawState(), hasFocus()));
}

void CFxButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    UpdateGeometry();
}

bool CFxButton::hitButton(const QPoint& pos) const {
    if (!rect().contains(pos)) return false;
    // With rounded corners, points outside the rounded shape are not on the button; without a mask
    // the whole rectangle is.
    return mask().isEmpty() || mask().contains(pos);
}

void CFxButton::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and presses outside the shape, are ignored so the parent receives them.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!hitButton(event->position().toPoint())) {
        event->ignore();
        return;
    }
    input_.LeftDown();
    update();
}

void CFxButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A fast second click presses the button like the first; its release goes through
    // mouseReleaseEvent as usual.
    mousePressEvent(event);
}

void CFxButton::mouseMoveEvent(QMouseEvent* event) {
    const bool leftDown = event->buttons() & Qt::LeftButton;
    // input_ reports whether the move changed anything worth repainting.
    if (input_.MouseMove(hitButton(event->position().toPoint()), leftDown)) update();
}

void CFxButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The base class's release handling is not called, so Qt's own click never fires; clicked
    // comes only from Apply.
    Apply(input_.LeftUp(hitButton(event->position().toPoint())));
}

void CFxButton::enterEvent(QEnterEvent* event) {
    input_.Enter();
    update();
    QAbstractButton::enterEvent(event);
}

void CFxButton::leaveEvent(QEvent* event) {
    input_.Leave();
    update();
    QAbstractButton::leaveEvent(event);
}

void CFxButton::keyPressEvent(QKeyEvent* event) {
    // Space is handled by input_ instead of QAbstractButton, and auto-repeats are dropped, so
    // holding Space gives one press and one release.
    if (event->key() != Qt::Key_Space) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) Apply(input_.SpaceDown());
}

void CFxButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) {
        QAbstractButton::keyReleaseEvent(event);
        return;
    }
    if (!event->isAutoRepeat()) Apply(input_.SpaceUp());
}

void CFxButton::focusOutEvent(QFocusEvent* event) {
    // input_ is told before the repaint, because losing focus removes the focus mark and may
    // change the drawn state.
    input_.FocusOut();
    update();
    QAbstractButton::focusOutEvent(event);
}

void CFxButton::Apply(const FxButtonInput::Effect& effect) {
    // The Effect is applied in a fixed order: checked state, then siblings, then repaint, and
    // clicked last so its slots see the final state.
    if (effect.checkChanged) {
        // Qt's exclusive group refuses to uncheck its checked button; the button's own rule allows it
        QButtonGroup* g = group();
        const bool relax = g != nullptr && g->exclusive() && !input_.Checked();
        // syncing_ makes OnToggled ignore the toggled signal that setChecked raises here.
        syncing_ = true;
        if (relax) g->setExclusive(false);
        setChecked(input_.Checked());
        if (relax) g->setExclusive(true);
        syncing_ = false;
    }
    // Only checked radio siblings that are CFxButtons are unchecked, each through its own input_
    // and Apply; other group members are left to the group.
    if (effect.uncheckGroup && group() != nullptr) {
        for (QAbstractButton* b : group()->buttons()) {
            auto* other = qobject_cast<CFxButton*>(b);
            if (other != nullptr && other != this && other->Kind() == kFxKindRadio && other->GetCheck())
                other->SetCheck(false);
        }
    }
    update();
    if (effect.click) emit clicked(input_.Checked());
}

void CFxButton::OnToggled(bool checked) {
    // A change from outside is only copied into input_, without Apply, so it neither emits clicked
    // nor unchecks siblings.
    if (syncing_ || checked == input_.Checked()) return;
    // changed from outside, e.g. by an exclusive group when another radio button became checked
    input_.SetCheck(checked);
    update();
}
