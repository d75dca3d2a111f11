#pragma once
// The rules of the image button (CFxButton) without a widget: state, kind and shift codes, the per-state
// setters' fill rule, the kind taken from a button style, the frame shading, picture alignment, and the
// mouse and keyboard sequence that decides the pushed look, the check state and the click.
//
// Plain values; any thread.
#include <array>
#include <cstdint>

#include "IntRect.h"
#include "controls/ColourRef.h"

// State codes; per-state values are stored at index code - kFxStateNormal.
inline constexpr int kFxStateNormal = 260;
inline constexpr int kFxStatePressed = 261;  // also while a check or radio button is checked
inline constexpr int kFxStateHover = 262;
inline constexpr int kFxStateDisabled = 263;

// Kinds.
inline constexpr int kFxKindPush = 270;
inline constexpr int kFxKindCheck = 271;
inline constexpr int kFxKindRadio = 272;

// Pressed-shift codes: where a state draws its picture and background.
inline constexpr int kFxShiftNone = 257;
inline constexpr int kFxShiftUpLeft = 258;     // one pixel up and left
inline constexpr int kFxShiftDownRight = 259;  // one pixel down and right

// Alignment codes of a state's picture: 32 plus 1 horizontal centre, 2 right, 4 vertical centre, 8 bottom.
inline constexpr int kFxAlignLeftTop = 32;
inline constexpr int kFxAlignHCentre = 33;
inline constexpr int kFxAlignRight = 34;
inline constexpr int kFxAlignVCentre = 36;
inline constexpr int kFxAlignCentre = 37;
inline constexpr int kFxAlignRightVCentre = 38;
inline constexpr int kFxAlignBottom = 40;
inline constexpr int kFxAlignBottomCentre = 41;
inline constexpr int kFxAlignBottomRight = 42;

// Text layout codes: centred on one line (push and push-like buttons), vertically centred on one line.
inline constexpr int kFxTextCentred = 37;
inline constexpr int kFxTextVCentred = 36;

template <typename T>
using FxPerState = std::array<T, 4>;

// Index of a state code (260..263) into a per-state array.
constexpr int FxStateIndex(int code) {
    return code - kFxStateNormal;
}

// The per-state setters' rule: the normal state always takes normal; each other state takes its value
// unless that equals notGiven, in which case it keeps its value, or with fill takes normal. Returns the
// states that were set, bit i for index i.
template <typename T>
unsigned FxFillStates(FxPerState<T>& states, const T& normal, bool fill, const T& pressed, const T& hover,
                      const T& disabled, const T& notGiven) {
    states[0] = normal;
    unsigned set = 1;
    const T* given[3] = {&pressed, &hover, &disabled};
    for (int i = 0; i < 3; ++i) {
        if (!(*given[i] == notGiven)) {
            states[i + 1] = *given[i];
        } else if (fill) {
            states[i + 1] = normal;
        } else {
            continue;
        }
        set |= 1u << (i + 1);
    }
    return set;
}

// What a button style gives the control when it is attached.
struct FxStyle {
    int kind = kFxKindPush;
    bool pushLike = false;  // style bit 0x1000
    bool leftText = false;  // style bit 0x20
    uint32_t ownerDrawStyle = 0;
};
// (style & 3) == 3 automatic check box, (style & 9) == 9 automatic radio button, anything else a push
// button; the style becomes owner-drawn (style | 0xB).
FxStyle FxStyleOf(uint32_t style);

// The shade rule: kind 1 outer light, 2 inner light, 3 outer dark, 4 inner dark colour of a frame drawn
// around base with the given pressed-shift code. Each channel is truncated after each product.
ColourRef FxShade(ColourRef base, int shiftCode, int kind);

struct FxFrameColours {
    ColourRef outerLight = 0;
    ColourRef innerLight = 0;
    ColourRef outerDark = 0;
    ColourRef innerDark = 0;
    bool operator==(const FxFrameColours&) const = default;
};
FxFrameColours FxFrameColoursOf(ColourRef back, int shiftCode);

// The pixel offset of a pressed-shift code.
struct FxOffset {
    int dx = 0;
    int dy = 0;
};
FxOffset FxShiftOffset(int shiftCode);

// A width x height rectangle placed inside area by an alignment code (left and top when the code has no
// horizontal or vertical bit).
IntRect FxAlignRect(const IntRect& area, int width, int height, int align);

// The initial pressed-shift codes of a button: push or push-like 258, 259 (pressed), 258, 258; others 257.
FxPerState<int> FxInitialShifts(int kind, bool pushLike);

// The mouse and keyboard sequence of one button. The widget forwards its events; each call returns what
// the widget must do. GUI thread only.
class FxButtonInput {
public:
    struct Effect {
        bool click = false;         // a click notification for the owner
        bool checkChanged = false;  // the check state changed (Checked() tells the new one)
        bool uncheckGroup = false;  // a radio button became checked: the others of its group are unchecked
    };

    explicit FxButtonInput(int kind = kFxKindPush) : kind_(kind) {}

    int Kind() const { return kind_; }
    bool Checked() const { return checked_; }
    bool Hover() const { return hover_; }
    bool ShownPushed() const { return shownPushed_; }
    bool PressedOutside() const { return pressedOutside_; }

    // The drawing state: disabled, pressed while shown pushed or checked, hover, else normal.
    int State(bool enabled) const;

    // Left press (and double click) on the control: shown pushed, the press remembered.
    void LeftDown();
    // A move; leftDown whether the left button is held. With the button held but not pressed on the
    // control: marked pressed-outside, nothing else. While pressed on the control: shown pushed exactly
    // while inside. Returns whether the look changed.
    bool MouseMove(bool inside, bool leftDown);
    // Left release. After a press outside: nothing. Otherwise, inside after a press on the control: a
    // check box toggles, a radio button becomes checked, and the owner gets the click.
    Effect LeftUp(bool inside);
    void Enter() { hover_ = true; }
    void Leave() { hover_ = false; }
    // Space pressed: a check box toggles, a radio button becomes checked; shown pushed.
    Effect SpaceDown();
    // Space released after SpaceDown: the click.
    Effect SpaceUp();
    // Focus lost: a held press is forgotten.
    void FocusOut();
    // Sets the check state; a push button stays unchecked.
    Effect SetCheck(bool checked);

private:
    Effect CheckByUser();

    int kind_;
    bool checked_ = false;
    bool hover_ = false;
    bool pressed_ = false;  // the left button went down on the control
    bool pressedOutside_ = false;
    bool shownPushed_ = false;
    bool spaceDown_ = false;
};
