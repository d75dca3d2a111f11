#pragma once
// Hot keys as texts: modifier words and a key name joined by "+", "Ctrl", then "Alt", then "Shift"
// (only those held), then the key's name ("Ctrl+Alt+F5", "Ctrl+Page Up", "F9"). The settings files hold
// hot keys in this form; the codes are Windows virtual-key codes, the flags those of the hot-key
// registration. Pure functions, safe from any thread.
#include <string>
#include <string_view>

enum HotKeyFlag : unsigned {
    kHotKeyAlt = 1,
    kHotKeyCtrl = 2,
    kHotKeyShift = 4,
};

struct HotKey {
    int vk = 0;              // virtual-key code; 0: no key
    unsigned modifiers = 0;  // HotKeyFlag bits
    bool operator==(const HotKey&) const = default;
    // (0, 0): there is no hot key.
    bool IsNone() const { return vk == 0 && modifiers == 0; }
};

// The name of a virtual-key code 8-222 ("Back space", "Page Up", "A", "Num 5", "F12", "~"); empty for
// other codes.
std::string VirtualKeyName(int vk);

// The text a capture edit shows for a key pressed with the modifier keys held now (either side): the
// key's name, after "Ctrl" (when a Ctrl key is down and the key itself is not Ctrl), "Alt" and "Shift"
// joined by "+". Ctrl alone gives "Ctrl"; Alt alone "Alt+Alt".
std::string HotKeyToKeyName(int vk, bool ctrlDown, bool altDown, bool shiftDown);

// Reads a hot-key text: split at "+" (only there), leading words "Ctrl", "Alt", "Shift" (any case)
// give the flags, the first item after them is looked up by name (any case) among codes 8-221; an
// unknown or empty name gives code 0. "Ctrl" alone gives (0, Ctrl); an empty text (0, 0). Code 222
// ("'") and "Num +" (which holds the separator) can be written but not read back.
HotKey KeyNameToHotKey(std::string_view text);

// The code of a key name (any case) among codes 8-221; 0 when there is none.
int KeyNameToVk(std::string_view name);
