#include "VirtualKeys.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

using platform::x11::VirtualKeyToKeySym;

TEST(VirtualKeys, TableFromVirtualKeyCodesToKeysyms) {
    struct Case {
        int vk;
        unsigned long sym;
    } cases[] = {
        {8, XK_BackSpace},
        {9, XK_Tab},
        {12, XK_Clear},
        {13, XK_Return},
        {16, XK_Shift_L},
        {17, XK_Control_L},
        {18, XK_Alt_L},
        {19, XK_Pause},
        {20, XK_Caps_Lock},
        {27, XK_Escape},
        {32, XK_space},
        {33, XK_Prior},
        {34, XK_Next},
        {35, XK_End},
        {36, XK_Home},
        {37, XK_Left},
        {38, XK_Up},
        {39, XK_Right},
        {40, XK_Down},
        {45, XK_Insert},
        {46, XK_Delete},
        {47, XK_Help},
        {48, XK_0},
        {57, XK_9},
        {65, XK_a},
        {90, XK_z},
        {91, XK_Super_L},
        {92, XK_Super_R},
        {93, XK_Menu},
        {96, XK_KP_0},
        {105, XK_KP_9},
        {106, XK_KP_Multiply},
        {107, XK_KP_Add},
        {108, XK_KP_Enter},
        {109, XK_KP_Subtract},
        {110, XK_KP_Decimal},
        {111, XK_KP_Divide},
        {112, XK_F1},
        {116, XK_F5},
        {123, XK_F12},
        {135, XK_F24},
        {144, XK_Num_Lock},
        {145, XK_Scroll_Lock},
        {163, XK_Control_R},
        {173, XF86XK_AudioMute},
        {186, XK_semicolon},
        {187, XK_equal},
        {188, XK_comma},
        {189, XK_minus},
        {190, XK_period},
        {191, XK_slash},
        {192, XK_grave},
        {219, XK_bracketleft},
        {220, XK_backslash},
        {221, XK_bracketright},
        {222, XK_apostrophe},
        // no key: outside the table, and the codes it leaves empty
        {0, NoSymbol},
        {7, NoSymbol},
        {10, NoSymbol},
        {22, NoSymbol},
        {136, NoSymbol},
        {223, NoSymbol},
        {-1, NoSymbol},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyToKeySym(c.vk), c.sym) << "code " << c.vk;
}
