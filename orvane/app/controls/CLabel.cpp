/*
 * Implements the label's setters, painting and click handling. Each setter stores its value or
 * changes the QLabel font or frame, then goes through Changed, which schedules a repaint and
 * returns the label for chaining. paintEvent fills the background with gradient bands or a solid
 * colour (skipped in transparent mode), draws the text either rotated or laid out by the static
 * style with an optional offset shadow, and then draws the frame. The flash timer toggles
 * flashOn_, which paintEvent reads to hide the text in text-flash mode.
 */
#include "controls/CLabel.h"

#include <QMouseEvent>
#include <QPainter>

#include "DesktopLinkOpener.h"
#include "controls/FontChanges.h"

namespace {

// A function-local static, so the desktop opener is built on first use and shared by every label
// that has no opener of its own.
ILinkOpener& DesktopOpener() {
    static DesktopLinkOpener opener;
    return opener;
}

}  // namespace

CLabel::CLabel(QWidget* parent) : QLabel(parent) {
    // The palette colours give an unconfigured label its default look; customColour_ stays
    // invalid, so BackgroundColour returns the button colour.
    textColour_ = palette().color(QPalette::WindowText);
    backColour_ = palette().color(QPalette::Button);
    flashTimer_.setInterval(500);
    connect(&flashTimer_, &QTimer::timeout, this, &CLabel::OnFlashTimer);
}

// Common tail of the setters. update() only schedules a repaint, so chaining several setters still
// paints once.
CLabel& CLabel::Changed() {
    update();
    return *this;
}

CLabel& CLabel::SetBackground(const QColor& colour, const QColor& gradientEnd, bool gradient) {
    gradient_ = gradient;
    // In gradient mode the solid colour is cleared, so BackgroundColour (used to hide flashing
    // text) falls back to the palette colour. Without a gradient, gradientEnd is ignored.
    if (gradient) {
        gradientStart_ = colour;
        gradientEnd_ = gradientEnd;
        customColour_ = QColor();
    } else {
        customColour_ = colour;
    }
    return Changed();
}

CLabel& CLabel::SetTextColour(const QColor& colour) {
    textColour_ = colour;
    return Changed();
}

CLabel& CLabel::SetCaption(const QString& text) {
    setText(text);
    return Changed();
}

CLabel& CLabel::SetBold(bool on) {
    setFont(BoldFont(font(), on));
    return Changed();
}

CLabel& CLabel::SetFace(const QString& face) {
    setFont(FaceFont(font(), face));
    return Changed();
}

CLabel& CLabel::SetUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
    return Changed();
}

CLabel& CLabel::SetItalic(bool on) {
    QFont f = font();
    f.setItalic(on);
    setFont(f);
    return Changed();
}

CLabel& CLabel::SetPointSize(int points) {
    setFont(PointSizeFont(font(), points));
    return Changed();
}

CLabel& CLabel::SetStaticEdge(bool on) {
    // SetStaticEdge and SetFramed write the same frame style, so the last call wins, and turning
    // either off removes any frame.
    setFrameStyle(on ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
    return Changed();
}

CLabel& CLabel::SetFramed(bool on) {
    setFrameStyle(on ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    return Changed();
}

CLabel& CLabel::SetTransparentMode(bool on) {
    transparent_ = on;
    setAttribute(Qt::WA_TranslucentBackground, on);
    return Changed();
}

// Every mode change restarts the phase at on, so text shows at once. Both flashing setters share
// flashMode_, so SetTextFlashing(true) followed by SetBackgroundFlashing(false) leaves mode 0 and
// stops the timer.
void CLabel::StartOrStopFlashing() {
    flashOn_ = true;
    if (flashMode_ != 0) {
        flashTimer_.start();
    } else {
        flashTimer_.stop();
    }
}

CLabel& CLabel::SetTextFlashing(bool on) {
    flashMode_ = on ? 1 : 0;
    StartOrStopFlashing();
    return Changed();
}

CLabel& CLabel::SetBackgroundFlashing(bool on) {
    flashMode_ = on ? 2 : 0;
    StartOrStopFlashing();
    return Changed();
}

CLabel& CLabel::SetLinkMode(bool on, bool notifyParent) {
    // Link and e-mail modes share link_, so the later call replaces the earlier one.
    link_ = on ? 1 : 0;
    notifyParent_ = notifyParent;
    return Changed();
}

CLabel& CLabel::SetOverCursor(const QCursor& cursor) {
    setCursor(cursor);
    // No repaint is requested, because the cursor is not part of the painting.
    return *this;
}

CLabel& CLabel::SetShadowText(bool on, bool shadowDown) {
    shadow_ = on;
    shadowDown_ = shadowDown;
    return Changed();
}

CLabel& CLabel::SetRotation(int degrees, bool on) {
    rotation_ = on;
    degrees_ = degrees;
    return Changed();
}

CLabel& CLabel::SetShadowColour(const QColor& colour) {
    shadowColour_ = colour;
    return Changed();
}

CLabel& CLabel::SetFontDescription(const QFont& font) {
    setFont(font);
    return Changed();
}

CLabel& CLabel::SetEmailLink(bool on, bool notifyParent) {
    link_ = on ? 2 : 0;
    notifyParent_ = notifyParent;
    return Changed();
}

CLabel& CLabel::SetLinkTarget(const QString& address) {
    linkAddress_ = address;
    return *this;
}

CLabel& CLabel::SetStaticStyle(LabelStaticStyle style) {
    style_ = style;
    return Changed();
}

void CLabel::SetOpener(ILinkOpener* opener) {
    opener_ = opener;
}

void CLabel::OnFlashTimer() {
    flashOn_ = !flashOn_;
    update();
}

QColor CLabel::BackgroundColour() const {
    return customColour_.isValid() ? customColour_ : backColour_;
}

void CLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect client = contentsRect();
    if (!transparent_) {
        if (gradient_) {
            for (const GradientBand& b :
                 GradientBands(client.left(), client.left() + client.width(), ToColourRef(gradientStart_),
                               ToColourRef(gradientEnd_)))
                p.fillRect(QRect(b.left, client.top(), b.right - b.left, client.height()),
                           ToQColor(b.colour));
        } else {
            p.fillRect(client, BackgroundColour());
        }
    }
    // flashing text disappears every other tick
    const QColor colour = flashMode_ == 1 && !flashOn_ ? BackgroundColour() : textColour_;
    QString shown = text();
    // Converting CRLF to LF makes a Windows line break count as one break, not two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p.setFont(font());
    // The origin moves to the centre and is rotated by minus degrees, and the baseline starts half
    // the text's advance to the left; 100 px of text starts at x = -50. This path ignores the
    // style flags and the shadow.
    if (rotation_) {
        p.setPen(colour);
        p.translate(client.center());
        p.rotate(-degrees_);
        p.drawText(QPointF(-p.fontMetrics().horizontalAdvance(shown) / 2.0, 0), shown);
        p.resetTransform();
    } else {
        const int flags = LabelTextFlags(style_, text());
        p.setPen(colour);
        p.drawText(client, flags, shown);
        // The shadow is drawn after the text, so it lies on top of it, one pixel down-right or
        // up-left.
        if (shadow_) {
            p.setPen(shadowColour_);
            p.drawText(client.translated(shadowDown_ ? QPoint(1, 1) : QPoint(-1, -1)), flags, shown);
        }
    }
    // Because this override replaces QLabel's painting, the frame set by SetStaticEdge or
    // SetFramed has to be drawn here, after the reset transform, so it is never rotated.
    drawFrame(&p);
}

void CLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the label counts; the press is not tracked.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const LabelClick click =
        LabelClickOf(notifyParent_, link_, linkAddress_.toStdString(), text().toStdString());
    if (click.kind == LabelClick::NotifyParent) {
        emit ParentNotify(kLabelNotifyClicked);
    } else if (click.kind == LabelClick::Open) {
        (opener_ != nullptr ? *opener_ : DesktopOpener()).Open(click.address);
    }
}
