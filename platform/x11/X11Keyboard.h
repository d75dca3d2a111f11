#pragma once
// The keyboard mapping of one X connection as a table (keycode -> keysyms), read in one request, with
// the look-ups the hot-key and typing layers share. Internal to platform/x11 (it includes Xlib).
#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

class X11Keyboard {
public:
    // Reads the current mapping of display. Empty (no keycodes) when that fails.
    explicit X11Keyboard(Display* display);
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // The keysym at index (0 = no modifier, 1 = Shift, ...) of keycode; NoSymbol out of range.
    KeySym At(int keycode, int index) const;
    // True when every keysym of keycode is sym (as the typing layer maps its keycodes).
    bool HoldsOnly(int keycode, KeySym sym) const;

    // The keycode that gives sym without modifiers. Keycodes that look like typing keycodes (sym and
    // nothing else) are taken only when no other has sym; keycodes in skip are never taken. 0: none.
    int FindKeycode(KeySym sym, const std::vector<int>& skip = {}) const;
    // Every keycode that gives sym at any index, except those in skip.
    std::vector<int> KeycodesWith(KeySym sym, const std::vector<int>& skip = {}) const;

    // The modifier mask (Mod1Mask...) whose keys include a key giving sym; 0 when none.
    static unsigned ModifierMaskOf(Display* display, const X11Keyboard& keyboard, KeySym sym);

    // Whether keycode is down in the key vector XQueryKeymap filled.
    static bool IsDown(const char (&keys)[32], int keycode) {
        return keycode >= 0 && keycode < 256 &&
               ((static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8)) & 1) != 0;
    }

private:
    int min_ = 0;
    int max_ = -1;
    int perKeycode_ = 0;
    std::vector<KeySym> syms_;
};

}  // namespace platform::x11
