#pragma once
// Texts that fit their controls. A window laid out in dialog units has fixed control rectangles, so its
// texts must fit them in the face that draws them. The programs' dialog face: on a Chinese desktop the
// dialog font is 宋体 (here AR PL UMing CN, then Noto Serif CJK SC), on an English one Microsoft Sans
// Serif (here Liberation Sans). GUI thread only.
#include <QFont>
#include <QProxyStyle>
#include <QRect>
#include <QString>
#include <vector>

class QAbstractButton;
class QWidget;

// The dialog font's size (宋体 9 pt) and the least a text is shrunk to, in pixels.
inline constexpr int kDialogFontPixels = 12;
inline constexpr int kSmallestFacePixels = 9;

// The dialog face of a UI language (2 English, any other number Chinese) at a pixel size.
QFont DialogFace(int language, int pixelSize);

// The text a control shows of its own: a push, check or radio button's or a label's text without its
// mnemonic marks, a group box's title; empty for other controls (the image buttons draw pictures).
QString ShownText(const QWidget& control);
// The room that text has inside the control as the control's style lays it out: a push button's inside
// within its frame, a check or radio button's label part (beside the indicator), a label's contents, a
// group box's width less the caption's inset on both sides; empty for other controls.
QRect TextRoom(const QWidget& control);
// Whether the control's text fits its room in font: its advance within the room's width and the font's
// line height within the room's height (a group box's caption: the width only).
bool TextFits(const QWidget& control, const QFont& font);
// The largest pixel size from largest down to smallest at which the text of every control fits in the
// dialog face of language; smallest when none does.
int FittingPixelSize(const std::vector<const QWidget*>& controls, int language, int largest, int smallest);
// The same for a dialog whose button varying shows each of texts in turn while it is open: the size at
// which every one of them fits too. The button is left with the last text.
int FittingPixelSize(const std::vector<const QWidget*>& controls, int language, int largest, int smallest,
                     QAbstractButton& varying, const std::vector<QString>& texts);

// The look of the check boxes and radio buttons of a window laid out in dialog units: their text begins
// 3 pixels right of the indicator, as in the dialogs those units were made for, instead of the style's own
// spacing (Fusion's 6), which the narrow controls cannot spare. Everything else is the application's style.
class DialogButtonStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
