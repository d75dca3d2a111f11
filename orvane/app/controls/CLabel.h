#pragma once
// A static text with its own painting: text and background colours, a gradient or solid background, a
// one-pixel 3-D shadow, rotated text, flashing text, and link behaviour. With no setter called it paints
// its text in the window-text colour on the button-face colour in its own font.
//
// Links open through an ILinkOpener (the desktop's by default) and only when they are http, https or
// mailto addresses; with notify-parent set a click emits ParentNotify(kLabelNotifyClicked) instead. The
// flash timer runs every 500 ms; OnFlashTimer is its handler. Setters return the label for chaining.
// GUI thread only.
#include <QFont>
#include <QLabel>
#include <QTimer>

#include "ILinkOpener.h"
#include "controls/LabelRules.h"

class CLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr);

    CLabel& SetBackground(const QColor& colour, const QColor& gradientEnd = {}, bool gradient = false);
    CLabel& SetTextColour(const QColor& colour);
    CLabel& SetCaption(const QString& text);
    CLabel& SetBold(bool on);
    // The character set of the original font description has no meaning here; faces are fontconfig names.
    CLabel& SetFace(const QString& face);
    CLabel& SetUnderline(bool on);
    CLabel& SetItalic(bool on);
    CLabel& SetPointSize(int points);
    CLabel& SetStaticEdge(bool on);
    CLabel& SetFramed(bool on);
    CLabel& SetTransparentMode(bool on);
    CLabel& SetTextFlashing(bool on);
    CLabel& SetBackgroundFlashing(bool on);
    CLabel& SetLinkMode(bool on, bool notifyParent = false);
    CLabel& SetOverCursor(const QCursor& cursor);
    CLabel& SetShadowText(bool on, bool shadowDown = false);
    CLabel& SetRotation(int degrees, bool on = true);
    CLabel& SetShadowColour(const QColor& colour);
    CLabel& SetFontDescription(const QFont& font);
    CLabel& SetEmailLink(bool on, bool notifyParent = false);
    CLabel& SetLinkTarget(const QString& address);
    // The layout style of the text (left with word wrap by default).
    CLabel& SetStaticStyle(LabelStaticStyle style);
    // The opener of links; not owned; null restores the desktop's.
    void SetOpener(ILinkOpener* opener);

    // Flash timer tick: toggles the flash phase and repaints.
    void OnFlashTimer();
    bool FlashTimerRunning() const { return flashTimer_.isActive(); }

signals:
    void ParentNotify(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CLabel& Changed();
    void StartOrStopFlashing();
    QColor BackgroundColour() const;

    QColor textColour_;
    QColor backColour_;
    QColor customColour_;  // invalid: none
    bool gradient_ = false;
    QColor gradientStart_, gradientEnd_;
    bool shadow_ = false;
    QColor shadowColour_{255, 255, 255};
    bool shadowDown_ = false;
    bool rotation_ = false;
    int degrees_ = 0;
    bool transparent_ = false;
    int flashMode_ = 0;  // 0 none, 1 text, 2 background
    bool flashOn_ = true;
    int link_ = 0;  // 0 none, 1 open, 2 mail
    QString linkAddress_;
    bool notifyParent_ = false;
    LabelStaticStyle style_ = LabelStaticStyle::Left;
    QTimer flashTimer_;
    ILinkOpener* opener_ = nullptr;
};
