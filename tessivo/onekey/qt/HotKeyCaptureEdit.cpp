/*
 * Turns a key press in a line edit into hot-key text: QtKeyToVirtualKey maps the Qt key to a
 * virtual-key code, keyPressEvent adds the modifiers held, and HotKeyToKeyName renders the text
 * that replaces the edit's contents. The event override keeps shortcuts, Tab and typed characters
 * from acting on their own, so each key press reaches keyPressEvent.
 */
#include "HotKeyCaptureEdit.h"

#include <QKeyEvent>

#include "HotKeyText.h"

namespace {

// The virtual-key codes of the modifier keys, used both in the table and to count a pressed
// modifier key as held.
constexpr int kVkShift = 16, kVkControl = 17, kVkAlt = 18;

struct KeyCode {
    int qtKey;
    int vk;
};

// Keypad symbols, when the event carries the keypad modifier.
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107},  {Qt::Key_Enter, 108}, {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},   {Qt::Key_Comma, 110}, {Qt::Key_Slash, 111},
};

// Keys outside the letter, digit and function-key ranges; shifted symbols of the US layout stand for
// their key, as the virtual-key codes name keys, not characters.
constexpr KeyCode kKeys[] = {
    {Qt::Key_Backspace, 8},
    {Qt::Key_Tab, 9},
    {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},
    {Qt::Key_Return, 13},
    {Qt::Key_Enter, 108},
    {Qt::Key_Shift, kVkShift},
    {Qt::Key_Control, kVkControl},
    {Qt::Key_Alt, kVkAlt},
    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},
    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},
    {Qt::Key_Super_L, 91},
    {Qt::Key_Meta, 91},
    {Qt::Key_Super_R, 92},
    {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145},
    {Qt::Key_ParenRight, 48},
    {Qt::Key_Exclam, 49},
    {Qt::Key_At, 50},
    {Qt::Key_NumberSign, 51},
    {Qt::Key_Dollar, 52},
    {Qt::Key_Percent, 53},
    {Qt::Key_AsciiCircum, 54},
    {Qt::Key_Ampersand, 55},
    {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},
    {Qt::Key_Semicolon, 186},
    {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},
    {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},
    {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},
    {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};

// Returns the code of the first match, or 0 when the key is not in the table, the same value used
// for a key without a code.
template <size_t N>
int Find(const KeyCode (&table)[N], int qtKey) {
    for (const KeyCode& k : table)
        if (k.qtKey == qtKey) return k.vk;
    return 0;
}

}  // namespace

int QtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    // The keypad table is checked first so keypad symbols get their own codes: keypad "+" gives
    // 107, while the main-row "+" falls through to kKeys and gives 187.
    if (modifiers & Qt::KeypadModifier) {
        // Keypad digits start at 96: keypad 5 gives 101.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
        if (const int vk = Find(kKeypadKeys, qtKey)) return vk;
    }
    // Letters, digits and function keys are contiguous in both numberings: "C" gives 67, "7" gives
    // 55 and F5 gives 116.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 65 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    return Find(kKeys, qtKey);
}

HotKeyCaptureEdit::HotKeyCaptureEdit(QWidget* parent) : QLineEdit(parent) {
    // With input methods off, key presses arrive as key events instead of being turned into
    // composed text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool HotKeyCaptureEdit::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();  // the key comes here as a key press instead of triggering a shortcut
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(e));  // Tab too: it is a hot key here, not a focus move
        return true;
    }
    return QLineEdit::event(e);
}

void HotKeyCaptureEdit::keyPressEvent(QKeyEvent* e) {
    const int vk = QtKeyToVirtualKey(e->key(), e->modifiers());
    const Qt::KeyboardModifiers held = e->modifiers();
    // the key itself counts as held when it is a modifier key
    const bool ctrl = (held & Qt::ControlModifier) || vk == kVkControl;
    const bool alt = (held & Qt::AltModifier) || vk == kVkAlt;
    const bool shift = (held & Qt::ShiftModifier) || vk == kVkShift;
    // setText replaces the whole contents, so each press overwrites the previous hot key;
    // Ctrl+Alt+F5 gives vk 116 with ctrl and alt true.
    setText(QString::fromStdString(HotKeyToKeyName(vk, ctrl, alt, shift)));
    e->accept();
}
