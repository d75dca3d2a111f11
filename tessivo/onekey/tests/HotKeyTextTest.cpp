#include "HotKeyText.h"

#include <gtest/gtest.h>

#include <set>

TEST(HotKeyText, ParseTable) {
    struct Case {
        const char* text;
        HotKey key;
    } cases[] = {
        {"Ctrl+Alt+F5", {116, kHotKeyCtrl | kHotKeyAlt}},
        {"Ctrl+Page Up", {33, kHotKeyCtrl}},
        {"Ctrl", {0, kHotKeyCtrl}},  // modifiers only: no key
        {"", {0, 0}},
        {"F9", {120, 0}},
        {"ctrl+ALT+shift+a", {65, kHotKeyCtrl | kHotKeyAlt | kHotKeyShift}},
        {"Shift+Alt+Ctrl+Back space", {8, kHotKeyCtrl | kHotKeyAlt | kHotKeyShift}},
        {"Ctrl+Num *", {106, kHotKeyCtrl}},
        {"Alt+\\", {220, kHotKeyAlt}},
        {"Ctrl+Ctrl", {0, kHotKeyCtrl}},
        {"Ctrl+", {0, kHotKeyCtrl}},          // an empty name is no key
        {"Alt+Nothing", {0, kHotKeyAlt}},     // an unknown name neither
        {"F5+Ctrl", {116, 0}},                // only leading words are modifiers
        {"Ctrl+F5+A", {116, kHotKeyCtrl}},    // the first name counts
        {"Ctrl+'", {0, kHotKeyCtrl}},         // 222 is not looked up
        {"Ctrl+Num +", {0, kHotKeyCtrl}},     // the name holds the separator
        {"Ctrl+Page  Up", {0, kHotKeyCtrl}},  // names match exactly, apart from case
    };
    for (const Case& c : cases) EXPECT_EQ(KeyNameToHotKey(c.text), c.key) << "\"" << c.text << "\"";
}

TEST(HotKeyText, CaptureTexts) {
    struct Case {
        int vk;
        bool ctrl, alt, shift;
        const char* text;
    } cases[] = {
        {116, true, true, false, "Ctrl+Alt+F5"},
        {33, true, false, false, "Ctrl+Page Up"},
        {65, true, true, true, "Ctrl+Alt+Shift+A"},
        {120, false, true, true, "Alt+Shift+F9"},
        {65, false, false, false, "A"},
        {17, true, false, false, "Ctrl"},  // Ctrl alone: the key itself is no prefix
        {17, true, false, true, "Shift+Ctrl"},
        {18, false, true, false, "Alt+Alt"},  // Alt and Shift are prefixes even for themselves
        {16, false, false, true, "Shift+Shift"},
        {10, true, false, false, "Ctrl+"},  // a code without a name
        {10, false, false, false, ""},
        {222, false, false, true, "Shift+'"},
        {96, false, false, false, "Num 0"},
        {108, false, false, false, "Num Enter"},
        {192, false, false, false, "~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyToKeyName(c.vk, c.ctrl, c.alt, c.shift), c.text) << "code " << c.vk;
}

// Every named code, written as the capture writes it and read back: the modifier keys read back as
// modifiers only, "Num +" and "'" cannot be read back, every other key comes back with its modifiers.
TEST(HotKeyText, ReadBackOfWrittenCodes) {
    const std::set<int> unreadable = {16, 17, 18, 107, 222};
    int named = 0;
    for (int vk = 0; vk < 256; ++vk) {
        if (VirtualKeyName(vk).empty()) continue;
        ++named;
        const int expected = unreadable.count(vk) ? 0 : vk;
        const HotKey withModifiers = KeyNameToHotKey(HotKeyToKeyName(vk, true, true, false));
        EXPECT_EQ(withModifiers.vk, expected) << "code " << vk;
        const unsigned shift = vk == 16 ? unsigned{kHotKeyShift} : 0u;  // "Ctrl+Alt+Shift"
        EXPECT_EQ(withModifiers.modifiers, kHotKeyCtrl | kHotKeyAlt | shift) << "code " << vk;
        const HotKey plain = KeyNameToHotKey(HotKeyToKeyName(vk, false, false, false));
        EXPECT_EQ(plain.vk, expected) << "code " << vk;
    }
    EXPECT_EQ(named, 102);
    EXPECT_EQ(VirtualKeyName(7), "");
    EXPECT_EQ(VirtualKeyName(223), "");
    EXPECT_EQ(KeyNameToVk("page up"), 33);
    EXPECT_EQ(KeyNameToVk("NUM 5"), 101);
    EXPECT_EQ(KeyNameToVk("'"), 0);
    EXPECT_EQ(KeyNameToVk(""), 0);
}
