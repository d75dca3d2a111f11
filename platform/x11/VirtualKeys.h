#pragma once
// Windows virtual-key codes and hot-key modifier flags, and the X keysym each key code stands for.
// The ID-card and capture programs keep hot keys in these Windows terms (settings files hold them);
// the X11 layer turns them into keysyms and keycodes at the last step.
#include <cstdint>

namespace platform::x11 {

// Hot-key modifier flags, with the values of the Windows hot-key registration.
enum HotKeyModifier : unsigned {
    kModAlt = 1,
    kModControl = 2,
    kModShift = 4,
    kModWin = 8,
};

// Virtual-key codes the layer itself needs by name.
enum VirtualKey : int {
    kVkShift = 16,
    kVkControl = 17,
    kVkMenu = 18,  // Alt
};

// The X keysym of a virtual-key code 8-222: the key's unshifted symbol (65 'A' -> XK_a, 192 -> XK_grave,
// 13 -> XK_Return, 108 -> XK_KP_Enter, 16/17/18 -> the left Shift/Control/Alt). 0 (NoSymbol) for codes
// outside 8-222 and for codes that name no key.
unsigned long VirtualKeyToKeySym(int virtualKey);

}  // namespace platform::x11
