/*
 * Maps Windows virtual-key codes 8-222 to X keysyms through a table built at compile time.
 * BuildTable fills an array indexed by the code minus 8 and leaves each code it does not set at 0
 * (NoSymbol). VirtualKeyToKeySym checks the bounds and reads the entry.
 */
#include "VirtualKeys.h"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

namespace platform::x11 {
namespace {

constexpr int kFirst = 8;
constexpr int kLast = 222;

// Several codes share a keysym: 42 and 44 both give XK_Print, and the generic 16-18 give the same
// keysyms as the left-hand 160, 162 and 164. So a keysym does not lead back to a single code.
constexpr std::array<unsigned long, kLast - kFirst + 1> BuildTable() {
    std::array<unsigned long, kLast - kFirst + 1> t{};
    auto set = [&t](int vk, unsigned long sym) { t[vk - kFirst] = sym; };
    set(8, XK_BackSpace);
    set(9, XK_Tab);
    set(12, XK_Clear);
    set(13, XK_Return);
    set(16, XK_Shift_L);
    set(17, XK_Control_L);
    set(18, XK_Alt_L);
    set(19, XK_Pause);
    set(20, XK_Caps_Lock);
    set(21, XK_Kana_Shift);
    set(25, XK_Kanji);  // Hanja / Kanji
    set(27, XK_Escape);
    set(28, XK_Henkan);    // convert
    set(29, XK_Muhenkan);  // non-convert
    set(31, XK_Mode_switch);
    set(32, XK_space);
    set(33, XK_Prior);
    set(34, XK_Next);
    set(35, XK_End);
    set(36, XK_Home);
    set(37, XK_Left);
    set(38, XK_Up);
    set(39, XK_Right);
    set(40, XK_Down);
    set(41, XK_Select);
    set(42, XK_Print);
    set(43, XK_Execute);
    set(44, XK_Print);  // Print Screen
    set(45, XK_Insert);
    set(46, XK_Delete);
    set(47, XK_Help);
    // Digits and letters rely on consecutive keysyms. Letters map to lowercase, the unshifted
    // symbol: 65 gives XK_a and 90 gives XK_z.
    for (int i = 0; i <= 9; ++i) set(48 + i, XK_0 + i);
    for (int i = 0; i < 26; ++i) set(65 + i, XK_a + i);
    set(91, XK_Super_L);
    set(92, XK_Super_R);
    set(93, XK_Menu);
    set(95, XF86XK_Sleep);
    // Codes 96-105 give the keypad digits XK_KP_0 to XK_KP_9.
    for (int i = 0; i <= 9; ++i) set(96 + i, XK_KP_0 + i);
    set(106, XK_KP_Multiply);
    set(107, XK_KP_Add);
    set(108, XK_KP_Enter);  // named "Num Enter" in the hot-key texts
    set(109, XK_KP_Subtract);
    set(110, XK_KP_Decimal);
    set(111, XK_KP_Divide);
    // Codes 112-135 give F1 to F24.
    for (int i = 0; i < 24; ++i) set(112 + i, XK_F1 + i);
    set(144, XK_Num_Lock);
    set(145, XK_Scroll_Lock);
    set(160, XK_Shift_L);
    set(161, XK_Shift_R);
    set(162, XK_Control_L);
    set(163, XK_Control_R);
    set(164, XK_Alt_L);
    set(165, XK_Alt_R);
    set(166, XF86XK_Back);
    set(167, XF86XK_Forward);
    set(168, XF86XK_Refresh);
    set(169, XF86XK_Stop);
    set(170, XF86XK_Search);
    set(171, XF86XK_Favorites);
    set(172, XF86XK_HomePage);
    set(173, XF86XK_AudioMute);
    set(174, XF86XK_AudioLowerVolume);
    set(175, XF86XK_AudioRaiseVolume);
    set(176, XF86XK_AudioNext);
    set(177, XF86XK_AudioPrev);
    set(178, XF86XK_AudioStop);
    set(179, XF86XK_AudioPlay);
    set(180, XF86XK_Mail);
    set(181, XF86XK_AudioMedia);
    set(182, XF86XK_MyComputer);
    set(183, XF86XK_Calculator);
    set(186, XK_semicolon);
    set(187, XK_equal);
    set(188, XK_comma);
    set(189, XK_minus);
    set(190, XK_period);
    set(191, XK_slash);
    set(192, XK_grave);
    set(219, XK_bracketleft);
    set(220, XK_backslash);
    set(221, XK_bracketright);
    set(222, XK_apostrophe);
    return t;
}

// Evaluated at compile time, so lookups need no setup at run time.
constexpr auto kTable = BuildTable();

}  // namespace

unsigned long VirtualKeyToKeySym(int virtualKey) {
    // Example: 65 reads index 57, which is XK_a; 7 and 223 return NoSymbol without reading the
    // table.
    if (virtualKey < kFirst || virtualKey > kLast) return NoSymbol;
    return kTable[virtualKey - kFirst];
}

}  // namespace platform::x11
