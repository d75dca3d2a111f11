/*
 * Maps Windows virtual-key codes 8-222 to display names and back through one table, indexed by
 * code minus 8 and built once. HotKeyToKeyName puts a modifier prefix before a name for a capture
 * edit. KeyNameToHotKey splits a settings text at "+", reads the leading modifier words into
 * flags, and resolves the next item through KeyNameToVk. Codes the table leaves unnamed show as
 * empty and can never be found by name.
 */
#include "HotKeyText.h"

#include <array>
#include <vector>

#include "TextCodec.h"

namespace {

constexpr int kFirstCode = 8;
constexpr int kLastCode = 222;
// The table therefore has 222 - 8 + 1 = 215 entries.
constexpr int kLastReadable = 221;  // the name-to-code look-up stops before "'"

using NameTable = std::array<std::string_view, kLastCode - kFirstCode + 1>;

NameTable BuildNames() {
    static const std::array<std::string_view, 10> digits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const std::array<std::string_view, 26> letters = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                             "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                                             "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const std::array<std::string_view, 10> numPad = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                                            "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
    static const std::array<std::string_view, 12> functionKeys = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                                  "F7", "F8", "F9", "F10", "F11", "F12"};
    // Value-initialising the table leaves every code not set below as an empty view. The views
    // point at string literals and the static arrays above, which live for the whole program, so
    // the cached table never dangles.
    NameTable t{};
    // Index is the code minus kFirstCode. For example, set(8, ...) fills t[0] and set(222, ...)
    // fills t[214].
    auto set = [&t](int vk, std::string_view name) { t[static_cast<size_t>(vk - kFirstCode)] = name; };
    set(8, "Back space");
    set(9, "Tab");
    set(12, "Clear");
    set(13, "Enter");
    set(16, "Shift");
    set(17, "Ctrl");
    set(18, "Alt");
    set(19, "Pause/Break");
    set(20, "Caps Lock");
    set(27, "Esc");
    set(32, "Space bar");
    set(33, "Page Up");
    set(34, "Page Down");
    set(35, "End");
    set(36, "Home");
    set(37, "Left Arrow");
    set(38, "Up Arrow");
    set(39, "Right Arrow");
    set(40, "Down Arrow");
    set(45, "Insert");
    set(46, "Delete");
    set(47, "Help");
    for (int i = 0; i < 10; ++i) set(48 + i, digits[static_cast<size_t>(i)]);
    for (int i = 0; i < 26; ++i) set(65 + i, letters[static_cast<size_t>(i)]);
    set(91, "Left Win");
    set(92, "Right Win");
    set(93, "Apps");
    for (int i = 0; i < 10; ++i) set(96 + i, numPad[static_cast<size_t>(i)]);
    set(106, "Num *");
    set(107, "Num +");
    set(108, "Num Enter");
    set(109, "Num -");
    set(110, "Num .");
    set(111, "Num /");
    for (int i = 0; i < 12; ++i) set(112 + i, functionKeys[static_cast<size_t>(i)]);
    set(144, "Num Lock");
    set(145, "Scroll Lock");
    set(186, ";");
    set(187, "=");
    set(188, ",");
    set(189, "-");
    set(190, ".");
    set(191, "/");
    set(192, "~");
    set(219, "[");
    set(220, "\\");
    set(221, "]");
    set(222, "'");
    return t;
}

const NameTable& Names() {
    // Built once on the first call, with thread-safe static initialisation.
    static const NameTable names = BuildNames();
    return names;
}

}  // namespace

std::string VirtualKeyName(int vk) {
    // Codes outside 8-222 are rejected before indexing, so the array is never read out of bounds.
    if (vk < kFirstCode || vk > kLastCode) return {};
    return std::string(Names()[static_cast<size_t>(vk - kFirstCode)]);
}

std::string HotKeyToKeyName(int vk, bool ctrlDown, bool altDown, bool shiftDown) {
    const std::string name = VirtualKeyName(vk);
    std::string prefix;
    // Only Ctrl skips its own key, so Ctrl alone gives "Ctrl". Alt alone goes on to build prefix
    // "Alt" plus name "Alt", giving "Alt+Alt".
    if (ctrlDown && vk != 17) prefix = "Ctrl";
    if (altDown) prefix += prefix.empty() ? "Alt" : "+Alt";
    if (shiftDown) prefix += prefix.empty() ? "Shift" : "+Shift";
    if (prefix.empty()) return name;
    return prefix + "+" + name;
}

int KeyNameToVk(std::string_view name) {
    if (name.empty()) return 0;
    // The search is linear and the first match wins. Stopping at 221 leaves "'" unreachable. The
    // empty-name check above keeps an empty name from matching the table's empty entries.
    for (int vk = kFirstCode; vk <= kLastReadable; ++vk) {
        if (platform::EqualsIgnoringAsciiCase(Names()[static_cast<size_t>(vk - kFirstCode)], name)) return vk;
    }
    return 0;
}

HotKey KeyNameToHotKey(std::string_view text) {
    std::vector<std::string_view> items;
    // Splits at every "+", including one that belongs to a key name. For example, "Ctrl+Num +"
    // splits into "Ctrl", "Num " and "", and "Num " names no key, so the result is (0, Ctrl).
    for (size_t start = 0;;) {
        const size_t plus = text.find('+', start);
        items.push_back(
            text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    HotKey key;
    size_t first = 0;
    // Modifier words may repeat or come in any order, and flags are ORed. For example,
    // "Ctrl+Alt+F5" gives modifiers 2|1 = 3 and vk 112+4 = 116. Items after the key name are
    // ignored.
    for (; first < items.size(); ++first) {
        if (platform::EqualsIgnoringAsciiCase(items[first], "Ctrl"))
            key.modifiers |= kHotKeyCtrl;
        else if (platform::EqualsIgnoringAsciiCase(items[first], "Alt"))
            key.modifiers |= kHotKeyAlt;
        else if (platform::EqualsIgnoringAsciiCase(items[first], "Shift"))
            key.modifiers |= kHotKeyShift;
        else
            break;
    }
    // When every item is a modifier word, vk stays 0.
    if (first < items.size()) key.vk = KeyNameToVk(items[first]);
    return key;
}
