/*
 * Turns button style bits, colours, alignment codes and input events into plain values for the
 * image button. FxShade builds each frame shade channel by channel, FxAlignRect places a picture,
 * and FxButtonInput keeps the press, space, hover and check flags whose transitions decide the
 * drawing state and the Effect each event returns. A click needs LeftDown before LeftUp, or
 * SpaceDown before SpaceUp.
 */
#include "controls/FxButtonRules.h"

namespace {

// Moves a channel 40% of the way to white, truncated: 100 gives 100 + 155 * 0.4 = 162.
int Lighter(int c) {
    return static_cast<int>(c + (255 - c) * 0.4);
}
// Truncates the product: 201 * 0.7 = 140.7 gives 140.
int Scaled(int c, double f) {
    return static_cast<int>(c * f);
}

}  // namespace

FxStyle FxStyleOf(uint32_t style) {
    FxStyle s;
    // The check test comes first, so style 11 (bits 1, 2 and 8) is a check box; style 9 fails it
    // and is a radio button.
    if ((style & 3) == 3) {
        s.kind = kFxKindCheck;
    } else if ((style & 9) == 9) {
        s.kind = kFxKindRadio;
    }
    s.pushLike = (style & 0x1000) != 0;
    s.leftText = (style & 0x20) != 0;
    // OR with 0xB sets bits 1, 2 and 8 whatever the kind.
    s.ownerDrawStyle = style | 0xB;
    return s;
}

ColourRef FxShade(ColourRef base, int shiftCode, int kind) {
    const int ch[3] = {RedOf(base), GreenOf(base), BlueOf(base)};
    int out[3];
    for (int i = 0; i < 3; ++i) {
        const int c = ch[i];
        // Raised look: outer light white, inner light 40% towards white, outer dark half, inner
        // dark 70%; a channel of 100 gives 255, 162, 50, 70.
        if (shiftCode == kFxShiftUpLeft) {
            out[i] = kind == 1 ? 255 : kind == 2 ? Lighter(c) : kind == 3 ? Scaled(c, 0.5) : Scaled(c, 0.7);
        } else if (shiftCode == kFxShiftDownRight) {
            // Sunken look swaps light and dark: the same channel gives 50, 70, 255, 162.
            out[i] = kind == 1 ? Scaled(c, 0.5) : kind == 2 ? Scaled(c, 0.7) : kind == 3 ? 255 : Lighter(c);
        } else {
            // Any other code, kFxShiftNone included, leaves all four shades equal to base, a flat
            // frame.
            out[i] = c;
        }
    }
    return MakeColourRef(out[0], out[1], out[2]);
}

FxFrameColours FxFrameColoursOf(ColourRef back, int shiftCode) {
    return {FxShade(back, shiftCode, 1), FxShade(back, shiftCode, 2), FxShade(back, shiftCode, 3),
            FxShade(back, shiftCode, 4)};
}

FxOffset FxShiftOffset(int shiftCode) {
    if (shiftCode == kFxShiftUpLeft) return {-1, -1};
    if (shiftCode == kFxShiftDownRight) return {1, 1};
    return {};
}

IntRect FxAlignRect(const IntRect& area, int width, int height, int align) {
    // Right (2) wins over horizontal centre (1) and bottom (8) over vertical centre (4). Area {0,
    // 0, 100, 50}, 20 x 10, code 37 (bits 5): x = 40, y = 20, giving {40, 20, 60, 30}.
    const int bits = align - kFxAlignLeftTop;
    int x = area.left;
    int y = area.top;
    if (bits & 2) {
        x = area.right - width;
    } else if (bits & 1) {
        x = area.left + (area.Width() - width) / 2;
    }
    if (bits & 8) {
        y = area.bottom - height;
    } else if (bits & 4) {
        y = area.top + (area.Height() - height) / 2;
    }
    return {x, y, x + width, y + height};
}

FxPerState<int> FxInitialShifts(int kind, bool pushLike) {
    // Push-like check boxes and radio buttons get the push shifts; in the order normal, pressed,
    // hover, disabled, only pressed draws down-right.
    if (kind == kFxKindPush || pushLike)
        return {kFxShiftUpLeft, kFxShiftDownRight, kFxShiftUpLeft, kFxShiftUpLeft};
    return {kFxShiftNone, kFxShiftNone, kFxShiftNone, kFxShiftNone};
}

int FxButtonInput::State(bool enabled) const {
    // Disabled wins over everything else; a checked button draws pressed with no mouse involved.
    if (!enabled) return kFxStateDisabled;
    if (shownPushed_ || checked_) return kFxStatePressed;
    if (hover_) return kFxStateHover;
    return kFxStateNormal;
}

void FxButtonInput::LeftDown() {
    // A new press clears an earlier pressed-outside mark, so its release is handled.
    pressedOutside_ = false;
    pressed_ = true;
    shownPushed_ = true;
}

bool FxButtonInput::MouseMove(bool inside, bool leftDown) {
    // Only LeftDown clears this mark, and until then LeftUp ignores releases.
    if (leftDown && !pressed_) {
        pressedOutside_ = true;
        return false;
    }
    // True only when the pushed look flips, so the widget repaints once per crossing of the edge.
    if (pressed_ && leftDown && shownPushed_ != inside) {
        shownPushed_ = inside;
        return true;
    }
    return false;
}

FxButtonInput::Effect FxButtonInput::CheckByUser() {
    Effect e;
    // A checked radio button stays as it is, yet LeftUp still reports the click.
    if (kind_ == kFxKindCheck) {
        checked_ = !checked_;
        e.checkChanged = true;
    } else if (kind_ == kFxKindRadio && !checked_) {
        checked_ = true;
        e.checkChanged = true;
        e.uncheckGroup = true;
    }
    return e;
}

FxButtonInput::Effect FxButtonInput::LeftUp(bool inside) {
    Effect e;
    if (pressedOutside_) return e;
    if (pressed_ && inside) {
        e = CheckByUser();
        e.click = true;
    }
    // A release outside after a press on the control gives no click but still ends the press and
    // the pushed look.
    pressed_ = false;
    shownPushed_ = false;
    return e;
}

FxButtonInput::Effect FxButtonInput::SpaceDown() {
    // Space changes the check state on the press, the mouse only on the release; the click waits
    // for SpaceUp.
    Effect e = CheckByUser();
    spaceDown_ = true;
    shownPushed_ = true;
    return e;
}

FxButtonInput::Effect FxButtonInput::SpaceUp() {
    Effect e;
    // Without a SpaceDown since the last SpaceUp or FocusOut there is no click.
    if (!spaceDown_) return e;
    spaceDown_ = false;
    shownPushed_ = false;
    e.click = true;
    return e;
}

void FxButtonInput::FocusOut() {
    // A release or space release after focus loss then gives no click.
    pressed_ = false;
    spaceDown_ = false;
    shownPushed_ = false;
}

FxButtonInput::Effect FxButtonInput::SetCheck(bool checked) {
    Effect e;
    // An unchanged state reports nothing. Unchecking a radio button leaves its group alone, and no
    // click is reported.
    if (kind_ == kFxKindPush || checked == checked_) return e;
    checked_ = checked;
    e.checkChanged = true;
    e.uncheckGroup = kind_ == kFxKindRadio && checked;
    return e;
}
