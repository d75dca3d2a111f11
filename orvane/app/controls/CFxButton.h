#pragma once
// The owner-drawn image button of the main window. It draws one of four per-state pictures (normal,
// pressed, hover, disabled) over a background colour or a copy of the parent's background, optionally
// with a 3-D frame, a caption and a focus rectangle; picture pixels of a state's key colours are not
// drawn; a corner size cuts the control to a rounded rectangle (clicks in the cut-off corners reach the
// window below). It acts as a push button, check box or radio button (the kind comes from the button
// style given at construction) and shows a tooltip.
//
// The per-state setters take the normal value, a fill flag and the three other values; see FxFillStates
// for the rule and each setter for its not-given value. Radio buttons are grouped with a QButtonGroup:
// one that becomes checked unchecks the others of its group. clicked() is the click notification. The
// button plays no sounds. GUI thread only.
#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QString>

#include "controls/FxButtonRules.h"

class CFxButton : public QAbstractButton {
    Q_OBJECT
public:
    // The not-given value of the colour setters.
    static constexpr ColourRef kNotGiven = 0xFFFFFFFFu;

    // style: a button style as the dialog template gives it (0 push button, 3 automatic check box,
    // 9 automatic radio button, 0x1000 push-like, 0x20 text on the left).
    explicit CFxButton(QWidget* parent = nullptr, uint32_t style = 0);

    int Kind() const { return input_.Kind(); }

    // Pictures per state (a null image is not given). With fill, a state without a picture shares the
    // normal one; a disabled state sharing it draws it embossed.
    void SetStateBitmaps(const QImage& normal, bool fill = false, const QImage& pressed = {},
                         const QImage& hover = {}, const QImage& disabled = {});
    // First transparent colour per state; a state whose colour is set draws only its other pixels.
    void SetStateKeyColours(ColourRef normal, bool fill = false, ColourRef pressed = kNotGiven,
                            ColourRef hover = kNotGiven, ColourRef disabled = kNotGiven);
    // Second transparent colour per state (also turns the state's transparency on).
    void SetStateKeyColours2(ColourRef normal, bool fill = false, ColourRef pressed = kNotGiven,
                             ColourRef hover = kNotGiven, ColourRef disabled = kNotGiven);
    // Frame widths: 0 none, 1 one 3-D frame, 2 two. Not given: 2.
    void SetStateBorderWidths(int normal, bool fill = false, int pressed = 2, int hover = 2,
                              int disabled = 2);
    // Captions per state. Not given: empty.
    void SetStateTexts(const QString& normal, bool fill = false, const QString& pressed = {},
                       const QString& hover = {}, const QString& disabled = {});
    // Constant alpha of the pictures, 0..255. Not given: -1.
    void SetStateAlphas(int normal, bool fill = false, int pressed = -1, int hover = -1, int disabled = -1);
    // Background colours (the frame colours follow at the next ApplyLook).
    void SetStateBackColours(ColourRef normal, bool fill = false, ColourRef pressed = kNotGiven,
                             ColourRef hover = kNotGiven, ColourRef disabled = kNotGiven);
    void SetStateTextColours(ColourRef normal, bool fill = false, ColourRef pressed = kNotGiven,
                             ColourRef hover = kNotGiven, ColourRef disabled = kNotGiven);
    void SetCornerSize(int width, int height);
    // Sets the check state (not for push buttons); with parentBackground (in the parent's client
    // coordinates) the part under the control becomes the control's background and the background colour
    // is no longer filled; recomputes the frame colours, the picture and text rectangles and the
    // transparent parts of the pictures, and the rounded shape.
    void ApplyLook(const QImage* parentBackground = nullptr, bool checked = false);
    // The tooltip text and its colours.
    void SetTip(const QString& text, const QColor& textColour, const QColor& backColour);

    // The check state; a push button is never checked.
    void SetCheck(bool checked);
    bool GetCheck() const { return input_.Checked(); }
    // The state drawn now (260..263).
    int DrawState() const;
    const FxButtonInput& Input() const { return input_; }
    // The frame colours of a state after ApplyLook.
    FxFrameColours FrameColours(int stateCode) const { return frameColours_[FxStateIndex(stateCode)]; }
    // Draws the control in a state into an image of its size.
    QImage Render(int stateCode, bool focused) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void Apply(const FxButtonInput::Effect& effect);
    void OnToggled(bool checked);
    void UpdateGeometry();
    void BuildStateRegions();
    void SetKeyColours(FxPerState<ColourRef>& keys, const FxPerState<ColourRef>& given, bool fill);
    void DrawFrame(QPainter& p, int state) const;

    FxButtonInput input_;
    bool pushLike_ = false;
    bool leftText_ = false;
    bool syncing_ = false;

    FxPerState<QImage> picture_;
    FxPerState<bool> sharesNormal_{};
    FxPerState<QImage> cutPicture_;  // the picture at its rectangle size, key pixels transparent
    FxPerState<IntRect> imageRect_{};
    FxPerState<int> imageAlign_{kFxAlignCentre, kFxAlignCentre, kFxAlignCentre, kFxAlignCentre};
    FxPerState<int> pressedShift_{};
    FxPerState<int> alpha_{255, 255, 255, 255};
    FxPerState<ColourRef> keyColour_{};
    FxPerState<ColourRef> keyColour2_{};
    FxPerState<bool> transparency_{};
    FxPerState<ColourRef> backColour_{};
    FxPerState<int> borderWidth_{2, 2, 2, 2};
    FxPerState<FxFrameColours> frameColours_{};
    FxPerState<QString> text_;
    FxPerState<int> textFormat_{};
    FxPerState<ColourRef> textColour_{};
    FxPerState<bool> drawBackground_{true, true, true, true};
    bool drawText_ = true;
    bool drawBorder_ = true;
    bool drawFocus_ = true;
    bool hasPicture_ = false;
    int cornerWidth_ = 0;
    int cornerHeight_ = 0;
    QImage background_;
    IntRect textRect_{};
    QColor tipText_;
    QColor tipBack_;
};
