/*
 * Tests the CFxButton rules as plain functions and then as a widget. The rule tests cover frame
 * shades from a base colour, how per-state setters fill states that were not given, the kind and
 * flags read from a style word, picture alignment, and FxButtonInput's mouse and key sequences.
 * The widget tests render each state with Render, send synthetic mouse, key and enter events, and
 * check pixels, the mask, the clicked signal and the check state.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QMouseEvent>
#include <QSignalSpy>
#include <sstream>

#include "controls/CFxButton.h"
#include "tests/AppTestEnvironment.h"

namespace {

TEST(FxButtonRules, ShadeRule) {
    struct Case {
        ColourRef base;
        int code;
        int kind;
        ColourRef expected;
    };
    // With base (200, 100, 50): lighter is 200 + 55 * 0.4 = 222, 100 + 155 * 0.4 = 162, 50 + 205 *
    // 0.4 = 132; half halves each channel; dim is each channel times 0.7, giving 140, 70, 35.
    const ColourRef base = MakeColourRef(200, 100, 50);
    const ColourRef lighter = MakeColourRef(222, 162, 132);  // c + (255 - c) * 0.4
    const ColourRef half = MakeColourRef(100, 50, 25);
    const ColourRef dim = MakeColourRef(140, 70, 35);
    const ColourRef white = MakeColourRef(255, 255, 255);
    // For up-left, kinds 1 to 4 give white, lighter, half, dim; down-right gives half, dim, white,
    // lighter; no shift, or code 0, returns the base unchanged for any kind.
    const Case cases[] = {
        {base, kFxShiftUpLeft, 1, white},
        {base, kFxShiftUpLeft, 2, lighter},
        {base, kFxShiftUpLeft, 3, half},
        {base, kFxShiftUpLeft, 4, dim},
        {base, kFxShiftDownRight, 1, half},
        {base, kFxShiftDownRight, 2, dim},
        {base, kFxShiftDownRight, 3, white},
        {base, kFxShiftDownRight, 4, lighter},
        {base, kFxShiftNone, 1, base},
        {base, kFxShiftNone, 4, base},
        {base, 0, 2, base},
        // truncation after each product: 255 * 0.7 = 178.5, 3 * 0.7 = 2.1, 1 + 254 * 0.4 = 102.6
        {MakeColourRef(255, 1, 3), kFxShiftUpLeft, 4, MakeColourRef(178, 0, 2)},
        {MakeColourRef(255, 1, 3), kFxShiftUpLeft, 2, MakeColourRef(255, 102, 103)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxShade(c.base, c.code, c.kind), c.expected) << "code " << c.code << " kind " << c.kind;

    // FxFrameColoursOf gathers the four kinds in order, so a raised frame is the up-left shades
    // and a flat one is four copies of the base.
    const FxFrameColours raised = FxFrameColoursOf(base, kFxShiftUpLeft);
    EXPECT_EQ(raised, (FxFrameColours{white, lighter, half, dim}));
    const FxFrameColours flat = FxFrameColoursOf(base, kFxShiftNone);
    EXPECT_EQ(flat, (FxFrameColours{base, base, base, base}));
}

// Normal is always written; a state given as NG takes normal when fill is true and keeps its old
// value otherwise; a given value always wins. Mask bits run normal, pressed, hover, disabled from
// bit 0, e.g. normal, pressed and disabled set give 0b1011.
TEST(FxButtonRules, SetterFillRule) {
    constexpr int NG = 2;  // the border widths' not-given value
    struct Case {
        int normal;
        bool fill;
        int pressed, hover, disabled;
        FxPerState<int> expected;
        unsigned setMask;
    };
    const Case cases[] = {
        {1, false, NG, NG, NG, {1, 20, 30, 40}, 0b0001},
        {1, true, NG, NG, NG, {1, 1, 1, 1}, 0b1111},
        {1, true, 5, NG, NG, {1, 5, 1, 1}, 0b1111},
        {1, false, 5, NG, 7, {1, 5, 30, 7}, 0b1011},
        {0, false, NG, 1, NG, {0, 20, 1, 40}, 0b0101},
        // the normal state is always set, even to the not-given value
        {NG, true, NG, NG, NG, {NG, NG, NG, NG}, 0b1111},
    };
    for (const Case& c : cases) {
        // Start values 10 to 40 show which states were left untouched.
        FxPerState<int> states{10, 20, 30, 40};
        const unsigned set = FxFillStates(states, c.normal, c.fill, c.pressed, c.hover, c.disabled, NG);
        EXPECT_EQ(states, c.expected) << c.normal << " " << c.fill << " " << c.pressed;
        EXPECT_EQ(set, c.setMask);
    }
}

// In these cases low bits 0x3 and 0xB give a check box, 0x9 a radio button, and the rest a push
// button; 0x1000 adds pushLike, 0x20 adds leftText, and high bits alone change nothing.
TEST(FxButtonRules, KindFromStyle) {
    struct Case {
        uint32_t style;
        int kind;
        bool pushLike, leftText;
    };
    const Case cases[] = {
        {0x0, kFxKindPush, false, false},        {0x1, kFxKindPush, false, false},
        {0x2, kFxKindPush, false, false},        {0x3, kFxKindCheck, false, false},
        {0x8, kFxKindPush, false, false},        {0x9, kFxKindRadio, false, false},
        {0xB, kFxKindCheck, false, false},       {0x1009, kFxKindRadio, true, false},
        {0x23, kFxKindCheck, false, true},       {0x1000, kFxKindPush, true, false},
        {0x50010000, kFxKindPush, false, false},
    };
    for (const Case& c : cases) {
        const FxStyle s = FxStyleOf(c.style);
        EXPECT_EQ(s.kind, c.kind) << std::hex << c.style;
        EXPECT_EQ(s.pushLike, c.pushLike) << std::hex << c.style;
        EXPECT_EQ(s.leftText, c.leftText) << std::hex << c.style;
        // The drawing style keeps every bit of the input and adds 0xB.
        EXPECT_EQ(s.ownerDrawStyle, c.style | 0xB);
    }
    // Push buttons start raised with a sunken pressed state, a check box given true starts the
    // same, and a radio button is flat in every state.
    EXPECT_EQ(FxInitialShifts(kFxKindPush, false),
              (FxPerState<int>{kFxShiftUpLeft, kFxShiftDownRight, kFxShiftUpLeft, kFxShiftUpLeft}));
    EXPECT_EQ(FxInitialShifts(kFxKindCheck, true), FxInitialShifts(kFxKindPush, false));
    EXPECT_EQ(FxInitialShifts(kFxKindRadio, false),
              (FxPerState<int>{kFxShiftNone, kFxShiftNone, kFxShiftNone, kFxShiftNone}));
}

// A 10 x 6 rectangle placed in the area: horizontal centre 3 + (40 - 10) / 2 = 18, vertical centre
// 3 + (30 - 6) / 2 = 15, right and bottom flush with 43 and 33.
TEST(FxButtonRules, AlignRect) {
    const IntRect area{3, 3, 43, 33};  // 40 x 30
    struct Case {
        int align;
        IntRect expected;
    };
    const Case cases[] = {
        {kFxAlignLeftTop, {3, 3, 13, 9}},        {kFxAlignHCentre, {18, 3, 28, 9}},
        {kFxAlignRight, {33, 3, 43, 9}},         {kFxAlignVCentre, {3, 15, 13, 21}},
        {kFxAlignCentre, {18, 15, 28, 21}},      {kFxAlignRightVCentre, {33, 15, 43, 21}},
        {kFxAlignBottom, {3, 27, 13, 33}},       {kFxAlignBottomCentre, {18, 27, 28, 33}},
        {kFxAlignBottomRight, {33, 27, 43, 33}},
    };
    for (const Case& c : cases) EXPECT_EQ(FxAlignRect(area, 10, 6, c.align), c.expected) << c.align;
}

// Runs a sequence of events: D left press, M+ / M- move in / out with the left button held, U+ / U-
// release in / out, S / s space press / release, F focus lost, C1 / C0 set check.
struct SequenceResult {
    int clicks = 0;
    bool checked = false;
};
// Only LeftUp, SpaceDown, SpaceUp and SetCheck give an Effect; a fresh default Effect for each
// token keeps an earlier click from being counted twice, and unknown tokens do nothing.
SequenceResult RunSequence(int kind, const std::string& events) {
    FxButtonInput input(kind);
    SequenceResult r;
    std::istringstream in(events);
    std::string e;
    while (in >> e) {
        FxButtonInput::Effect effect;
        if (e == "D") input.LeftDown();
        if (e == "M+") input.MouseMove(true, true);
        if (e == "M-") input.MouseMove(false, true);
        if (e == "U+") effect = input.LeftUp(true);
        if (e == "U-") effect = input.LeftUp(false);
        if (e == "S") effect = input.SpaceDown();
        if (e == "s") effect = input.SpaceUp();
        if (e == "F") input.FocusOut();
        if (e == "C1") effect = input.SetCheck(true);
        if (e == "C0") effect = input.SetCheck(false);
        if (effect.click) ++r.clicks;
    }
    r.checked = input.Checked();
    return r;
}

// A push button clicks only when the release lands inside after a press inside, even if the
// pointer left and came back; losing focus cancels the press; SetCheck never checks it and never
// clicks. Check boxes toggle on each click, while a radio button stays checked on a second click
// and is cleared only by SetCheck(false).
TEST(FxButtonRules, MouseAndKeySequences) {
    struct Case {
        int kind;
        const char* events;
        int clicks;
        bool checked;
    };
    const Case cases[] = {
        {kFxKindPush, "D U+", 1, false},
        {kFxKindPush, "D M- U-", 0, false},
        {kFxKindPush, "D M- M+ U+", 1, false},
        {kFxKindPush, "M+ U+", 0, false},  // went down outside and moved in
        {kFxKindPush, "D F U+", 0, false},
        {kFxKindPush, "S s", 1, false},
        {kFxKindPush, "C1", 0, false},
        {kFxKindCheck, "D U+", 1, true},
        {kFxKindCheck, "D U+ D U+", 2, false},
        {kFxKindCheck, "D M- U-", 0, false},
        {kFxKindCheck, "M+ U+", 0, false},
        {kFxKindCheck, "S s", 1, true},
        {kFxKindCheck, "C1", 0, true},
        {kFxKindCheck, "C1 C0", 0, false},
        {kFxKindRadio, "D U+ D U+", 2, true},
        {kFxKindRadio, "S s S s", 2, true},
        {kFxKindRadio, "C1 C0", 0, false},
    };
    for (const Case& c : cases) {
        const SequenceResult r = RunSequence(c.kind, c.events);
        EXPECT_EQ(r.clicks, c.clicks) << c.kind << " " << c.events;
        EXPECT_EQ(r.checked, c.checked) << c.kind << " " << c.events;
    }
}

// While the left button is held, the pressed look follows the pointer: outside it drops to normal,
// or hover once Enter was seen; State(false) is disabled whatever else holds, and each move across
// the edge returns true.
TEST(FxButtonRules, PushedLookFollowsThePointerWhilePressed) {
    FxButtonInput input(kFxKindPush);
    input.LeftDown();
    EXPECT_EQ(input.State(true), kFxStatePressed);
    EXPECT_TRUE(input.MouseMove(false, true));
    EXPECT_EQ(input.State(true), kFxStateNormal);
    input.Enter();
    EXPECT_EQ(input.State(true), kFxStateHover);
    EXPECT_TRUE(input.MouseMove(true, true));
    EXPECT_EQ(input.State(true), kFxStatePressed);
    EXPECT_EQ(input.State(false), kFxStateDisabled);
    input.LeftUp(true);
    EXPECT_EQ(input.State(true), kFxStateHover);
    input.Leave();
    EXPECT_EQ(input.State(true), kFxStateNormal);
}

// --- the widget ---

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The global position is mapped from the widget so handlers that read either coordinate agree.
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint at) {
    // The press reports the left button held; the release reports none left, as Qt's events give
    // the buttons after the event.
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

QImage Solid(int w, int h, const QColor& c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

QColor At(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

// A 40 x 30 button without frames: the 20 x 10 picture's rectangle is (10, 10)-(30, 20); the normal and
// hover states draw it one pixel up-left, the pressed state one pixel down-right.
struct FramelessButton {
    // Border width 0 with fill applies to every state, as in SetterFillRule, so the picture sits
    // directly on the face.
    FramelessButton() {
        button.resize(40, 30);
        button.SetStateBorderWidths(0, true);
    }
    QColor Face() const { return button.palette().color(QPalette::Button); }
    CFxButton button;
};

// The left 10 x 10 half of the picture is black and set as the key colour, so it shows the face.
// Shifted up-left the picture covers (9, 9)-(29, 19), leaving pixel (29, 19) outside; pressed it
// covers (11, 11)-(31, 21), so (29, 19) lands in the red half and (20, 10) is above it.
TEST(FxButton, KeyColourShowsTheBackground) {
    FramelessButton b;
    QImage picture = Solid(20, 10, Qt::red);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) picture.setPixelColor(x, y, Qt::black);
    b.button.SetStateBitmaps(picture, true);
    b.button.SetStateKeyColours(MakeColourRef(0, 0, 0), true);
    b.button.ApplyLook();
    for (int state : {kFxStateNormal, kFxStateHover}) {
        const QImage shot = b.button.Render(state, false);
        EXPECT_EQ(At(shot, 12, 13), b.Face()) << state;  // the black half
        EXPECT_EQ(At(shot, 24, 13), QColor(Qt::red)) << state;
        EXPECT_EQ(At(shot, 29, 19), b.Face()) << state;  // the picture drawn one pixel up-left
    }
    const QImage pressed = b.button.Render(kFxStatePressed, false);
    EXPECT_EQ(At(pressed, 29, 19), QColor(Qt::red));  // one pixel down-right
    EXPECT_EQ(At(pressed, 20, 10), b.Face());

    // the widget's own painting is the normal state
    const QImage grabbed = b.button.grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(12, 13), b.Face());
    EXPECT_EQ(grabbed.pixelColor(24, 13), QColor(Qt::red));
}

// Filling from the normal picture gives pressed and hover the same picture, checked at (15, 13)
// inside it.
TEST(FxButton, NormalPictureWithFillServesEveryState) {
    FramelessButton b;
    b.button.SetStateBitmaps(Solid(20, 10, Qt::blue), true);
    b.button.ApplyLook();
    for (int state : {kFxStateNormal, kFxStatePressed, kFxStateHover})
        EXPECT_EQ(At(b.button.Render(state, false), 15, 13), QColor(Qt::blue)) << state;
    // the disabled state shares the normal picture: embossed, white with the dimmed face one pixel
    // up-left of it (the whole drawn one pixel up-left by the state's shift)
    const QImage disabled = b.button.Render(kFxStateDisabled, false);
    // The dimmed copy is the face times 0.7 truncated per channel; (28, 18) is the white copy's
    // corner that the up-left dimmed copy does not cover, and (5, 5) lies outside the picture.
    const QColor face = b.Face();
    EXPECT_EQ(At(disabled, 15, 13),
              QColor(int(face.red() * 0.7), int(face.green() * 0.7), int(face.blue() * 0.7)));
    EXPECT_EQ(At(disabled, 28, 18), QColor(Qt::white));
    EXPECT_EQ(At(disabled, 5, 5), face);

    FramelessButton noFill;
    noFill.button.SetStateBitmaps(Solid(20, 10, Qt::blue), false);
    noFill.button.ApplyLook();
    EXPECT_EQ(At(noFill.button.Render(kFxStateNormal, false), 15, 13), QColor(Qt::blue));
    // Without fill the pressed state has no picture, so only the face shows.
    EXPECT_EQ(At(noFill.button.Render(kFxStatePressed, false), 15, 13), noFill.Face());
}

// A raised 40 x 30 frame puts white at the outer top-left, lighter inside it, half at the outer
// bottom-right and dim inside it, the FxShade values of the base; pressed swaps the sides. The
// button built with 3 is a check box, as style 0x3 is in KindFromStyle, and its frame stays the
// base colour.
TEST(FxButton, FramesAreRaisedForPushButtonsAndFlatForCheckBoxes) {
    const ColourRef back = MakeColourRef(200, 100, 50);
    CFxButton push;
    push.resize(40, 30);
    push.SetStateBackColours(back, true);
    push.ApplyLook();
    EXPECT_EQ(push.FrameColours(kFxStateNormal), FxFrameColoursOf(back, kFxShiftUpLeft));
    EXPECT_EQ(push.FrameColours(kFxStatePressed), FxFrameColoursOf(back, kFxShiftDownRight));
    const QImage normal = push.Render(kFxStateNormal, false);
    EXPECT_EQ(At(normal, 0, 0), QColor(255, 255, 255));
    EXPECT_EQ(At(normal, 1, 1), QColor(222, 162, 132));
    EXPECT_EQ(At(normal, 39, 29), QColor(100, 50, 25));
    EXPECT_EQ(At(normal, 38, 28), QColor(140, 70, 35));
    EXPECT_EQ(At(normal, 20, 15), QColor(200, 100, 50));
    const QImage pressed = push.Render(kFxStatePressed, false);
    EXPECT_EQ(At(pressed, 0, 0), QColor(100, 50, 25));
    EXPECT_EQ(At(pressed, 39, 29), QColor(255, 255, 255));

    CFxButton check(nullptr, 3);
    check.resize(40, 30);
    check.SetStateBackColours(back, true);
    check.ApplyLook();
    const QImage flat = check.Render(kFxStateNormal, false);
    EXPECT_EQ(At(flat, 0, 0), QColor(200, 100, 50));
    EXPECT_EQ(At(flat, 39, 29), QColor(200, 100, 50));
}

TEST(FxButton, ParentBackgroundReplacesTheColourFill) {
    QImage parentBackground(100, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) parentBackground.setPixelColor(x, y, QColor(x * 2, y * 3, 7));
    QWidget parent;
    parent.resize(100, 80);
    CFxButton button(&parent);
    button.setGeometry(20, 10, 40, 30);
    button.SetStateBorderWidths(0, true);
    button.ApplyLook(&parentBackground, false);
    // Button pixel (5, 5) lies over parent (25, 15); the up-left shift reads one further, (26,
    // 16), and the pressed down-right shift one back, (24, 14).
    const QImage shot = button.Render(kFxStateNormal, false);
    // the copy under the control, moved one pixel up-left by the normal state's shift
    EXPECT_EQ(At(shot, 5, 5), parentBackground.pixelColor(26, 16));
    EXPECT_EQ(At(button.Render(kFxStatePressed, false), 5, 5), parentBackground.pixelColor(24, 14));
}

// 8 x 8 corners are cut from the mask: the corner pixels are outside, the centre and top-edge
// middle inside, and childAt and clicks at a cut corner reach the parent instead of the button.
TEST(FxButton, RoundedCornersLetClicksThroughToTheWindowBelow) {
    QWidget parent;
    parent.resize(100, 100);
    CFxButton button(&parent);
    button.setGeometry(10, 10, 40, 30);
    button.SetCornerSize(8, 8);
    button.ApplyLook();
    EXPECT_FALSE(button.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(button.mask().contains(QPoint(39, 29)));
    EXPECT_TRUE(button.mask().contains(QPoint(20, 15)));
    EXPECT_TRUE(button.mask().contains(QPoint(20, 0)));
    EXPECT_NE(parent.childAt(10, 10), &button);
    EXPECT_EQ(parent.childAt(30, 25), &button);

    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    Click(&button, QPoint(0, 0));
    EXPECT_EQ(clicks.count(), 0);
    Click(&button, QPoint(20, 15));
    EXPECT_EQ(clicks.count(), 1);
}

// Moving out while held drops the look to normal, and releasing outside neither clicks nor
// toggles; a click inside then checks the box, the clicked signal carries true, and a checked box
// draws pressed.
TEST(FxButton, PressMoveOutAndReleaseOutsideGivesNoClickNoCheck) {
    CFxButton check(nullptr, 3);
    check.resize(40, 30);
    QSignalSpy clicks(&check, &QAbstractButton::clicked);
    SendMouse(&check, QEvent::MouseButtonPress, {20, 15}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(check.DrawState(), kFxStatePressed);
    SendMouse(&check, QEvent::MouseMove, {60, 15}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(check.DrawState(), kFxStateNormal);
    SendMouse(&check, QEvent::MouseButtonRelease, {60, 15}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(check.GetCheck());

    Click(&check, {20, 15});
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_TRUE(clicks.at(0).at(0).toBool());
    EXPECT_TRUE(check.GetCheck());
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(check.DrawState(), kFxStatePressed);  // a checked button draws pressed
}

// Even with SetCheck(true) and a click, a push button reports unchecked both through GetCheck and
// through Qt's isChecked.
TEST(FxButton, PushButtonNeverReportsChecked) {
    CFxButton push;
    push.resize(40, 30);
    push.SetCheck(true);
    push.ApplyLook(nullptr, true);
    Click(&push, {20, 15});
    EXPECT_FALSE(push.GetCheck());
    EXPECT_FALSE(push.isChecked());
}

// Both with and without an exclusive QButtonGroup, checking one radio button clears the others, so
// the clearing does not depend on the group's flag; 9 makes radio buttons, as in KindFromStyle.
TEST(FxButton, CheckingARadioButtonUnchecksTheOthersOfItsGroup) {
    for (bool exclusive : {true, false}) {
        QWidget parent;
        CFxButton a(&parent, 9), b(&parent, 9), c(&parent, 9);
        for (CFxButton* r : {&a, &b, &c}) r->resize(40, 30);
        QButtonGroup group;
        group.setExclusive(exclusive);
        for (CFxButton* r : {&a, &b, &c}) group.addButton(r);
        a.SetCheck(true);
        b.SetCheck(true);
        EXPECT_FALSE(a.GetCheck()) << exclusive;
        EXPECT_TRUE(b.GetCheck()) << exclusive;
        Click(&c, {20, 15});
        EXPECT_FALSE(b.GetCheck()) << exclusive;
        EXPECT_TRUE(c.GetCheck()) << exclusive;
        EXPECT_FALSE(b.isChecked()) << exclusive;
        // a checked radio button stays checked when clicked, and can still be unchecked by its owner
        Click(&c, {20, 15});
        EXPECT_TRUE(c.GetCheck()) << exclusive;
        c.SetCheck(false);
        EXPECT_FALSE(c.GetCheck()) << exclusive;
        EXPECT_FALSE(c.isChecked()) << exclusive;
    }
}

// The check toggles on the key press, while the clicked signal comes only with the release.
TEST(FxButton, SpaceTogglesACheckBoxAndClicks) {
    CFxButton check(nullptr, 3);
    QSignalSpy clicks(&check, &QAbstractButton::clicked);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&check, &press);
    EXPECT_TRUE(check.GetCheck());
    EXPECT_EQ(clicks.count(), 0);
    QApplication::sendEvent(&check, &release);
    EXPECT_EQ(clicks.count(), 1);
}

// Enter gives hover, Leave returns to normal, and a disabled button draws disabled.
TEST(FxButton, HoverFollowsEnterAndLeave) {
    CFxButton push;
    push.resize(40, 30);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&push, &enter);
    EXPECT_EQ(push.DrawState(), kFxStateHover);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&push, &leave);
    EXPECT_EQ(push.DrawState(), kFxStateNormal);
    push.setEnabled(false);
    EXPECT_EQ(push.DrawState(), kFxStateDisabled);
}

TEST(FxButton, TipTextAndColours) {
    CFxButton push;
    push.SetTip(QStringLiteral("Rotate 90° CW"), QColor(Qt::black), QColor(255, 255, 225));
    EXPECT_EQ(push.toolTip(), QStringLiteral("Rotate 90° CW"));
    // The tip colours go through the style sheet; 255, 255, 225 appears there as #ffffe1.
    EXPECT_TRUE(push.styleSheet().contains(QStringLiteral("#ffffe1")));
}

}  // namespace
