#include "KeyInjector.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TextCodec.h"
#include "VirtualKeys.h"
#include "TypingKeycodes.h"
#include "X11Keyboard.h"

namespace platform::x11 {
namespace {

bool HasCase(KeySym sym) {
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(sym, &lower, &upper);
    return lower != upper;
}

std::vector<KeySym> KeySymsOfVirtualKey(int virtualKey) {
    switch (virtualKey) {
        case kVkShift:
            return {XK_Shift_L, XK_Shift_R};
        case kVkControl:
            return {XK_Control_L, XK_Control_R};
        case kVkMenu:
            return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R};
        default: {
            const KeySym sym = VirtualKeyToKeySym(virtualKey);
            if (sym == NoSymbol) return {};
            return {sym};
        }
    }
}

// A character of a text and the offset just after its bytes.
struct TextChar {
    char32_t cp;
    size_t end;
};

std::vector<TextChar> Chars(std::string_view utf8) {
    std::vector<TextChar> out;
    size_t at = 0;
    while (at < utf8.size()) {
        const char32_t cp = NextUtf8CodePoint(utf8, at);
        out.push_back({cp, at});
    }
    return out;
}

}  // namespace

KeyInjector::KeyInjector(const char* displayName) : connection_(displayName) {
    Display* display = connection_.Get();
    if (!display) return;
    int event = 0, error = 0, major = 0, minor = 0;
    int xkbOpcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    open_ = XTestQueryExtension(display, &event, &error, &major, &minor) &&
            XkbQueryExtension(display, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor);
    if (!open_) return;
    // keep injecting while another client grabs the server
    XTestGrabControl(display, True);
    keycodes_ = std::make_unique<TypingKeycodes>(display);
    XErrorTrap trap(display);
    ServerGrab grab(display);
    if (!keycodes_->Load()) return;
    keycodes_->ReclaimLeftovers(trap);
    // A program killed while it typed may have left one down: no program presses them while we have the
    // server grabbed, so a spare keycode down now is such a leftover.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int keycode : keycodes_->Keycodes())
        if (X11Keyboard::IsDown(keys, keycode))
            XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, CurrentTime);
}

KeyInjector::~KeyInjector() {
    if (!open_) return;
    Display* display = connection_.Get();
    {
        XErrorTrap trap(display);
        ServerGrab grab(display);
        if (keycodes_->Load()) keycodes_->Release();
    }
    keycodes_.reset();
}

size_t KeyInjector::SpareKeycodeCount() const {
    return keycodes_ ? keycodes_->Count() : 0;
}

bool KeyInjector::ModifierDown() {
    Display* display = connection_.Get();
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return false;
    bool down = false;
    for (int mod = 0; mod < 8; ++mod) {
        if (mod == LockMapIndex) continue;  // Caps Lock acts by its lock, not while held
        for (int j = 0; j < map->max_keypermod; ++j) {
            const int keycode = map->modifiermap[mod * map->max_keypermod + j];
            if (keycode && X11Keyboard::IsDown(keys, keycode)) down = true;
        }
    }
    XFreeModifiermap(map);
    // a modifier the keyboard state holds without a key down for it (a latched one) counts as well
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success &&
        ((state.base_mods | state.latched_mods) & ~LockMask) != 0)
        down = true;
    return down;
}

bool KeyInjector::Tap(int keycode, int shift) {
    Display* display = connection_.Get();
    const auto fake = [display](int code, bool down) {
        return XTestFakeKeyEvent(display, static_cast<unsigned>(code), down ? True : False, CurrentTime) != 0;
    };
    bool ok = true;
    if (shift) ok = fake(shift, true) && ok;
    ok = fake(keycode, true) && ok;
    ok = fake(keycode, false) && ok;
    if (shift) ok = fake(shift, false) && ok;
    // each key's press and release leave in one write: a program killed between two writes leaves no key
    // down
    XFlush(display);
    return ok;
}

void KeyInjector::DrainEvents() {
    Display* display = connection_.Get();
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
}

KeyInjector::Typed KeyInjector::TypeText(std::string_view utf8) {
    Typed typed;
    if (!open_) return typed;
    Display* display = connection_.Get();
    const std::vector<TextChar> text = Chars(utf8);
    const bool anyKey = std::any_of(text.begin(), text.end(), [](const TextChar& c) {
        return TypingKeycodes::KeySymOf(c.cp) != NoSymbol;
    });
    {
        XErrorTrap trap(display);
        ServerGrab grab(display);
        // a modifier still down (the user's hot key's) would make the keys typed into shortcuts; other
        // keys held down, by the user or by another program, do not change what is typed
        if (ModifierDown()) {
            typed.later = true;
            return typed;
        }
        if (!keycodes_->Load()) return typed;
        // The keyboard held for another connection of this program lets the keys through now: the keys
        // it kept may go on first and leave keys down (one the user holds).
        const auto after = [&] {
            if (after_ && anyKey) after_();
        };
        if (before_ && anyKey) {
            before_();
            if (ModifierDown()) {
                after();
                return Typed{0, true};
            }
        }
        X11Keyboard keyboard(display);
        const std::vector<int> spare = keycodes_->Keycodes();
        const int shift = keyboard.FindKeycode(XK_Shift_L, spare);
        XkbStateRec state{};
        const bool haveState = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
        // The table's first column is the first layout's: with another layout active, type every
        // character on a spare keycode.
        const bool firstLayout = haveState && state.group == 0;
        // A key that is down (the user holds it, or another program does) makes no character when pressed
        // again: its characters go on a spare keycode.
        char down[32] = {};
        XQueryKeymap(display, down);

        // the keys of as many characters as can be typed now, mapped in one change
        const auto now = TypingKeycodes::Clock::now();
        std::vector<TypingKeycodes::Key> keys;
        bool anyCase = false;
        for (const TextChar& c : text) {
            const KeySym sym = TypingKeycodes::KeySymOf(c.cp);
            if (sym != NoSymbol) {
                int real = HasCase(sym) || !firstLayout ? 0 : keyboard.FindKeycode(sym, spare);
                if (X11Keyboard::IsDown(down, real)) real = 0;
                const TypingKeycodes::Key key =
                    real ? TypingKeycodes::Key{real, 0} : keycodes_->Take(sym, now, shift != 0);
                if (!key.keycode) {
                    typed.later = keycodes_->Count() > 0;
                    break;
                }
                keys.push_back(key);
                anyCase = anyCase || HasCase(sym);
            }
            typed.bytes = c.end;
        }
        if (!keycodes_->Apply() || trap.Sync() != 0) {
            after();
            return Typed{};
        }

        // Caps Lock would turn letters whatever their keycode holds: unlock it while typing them
        const bool capsLocked = anyCase && haveState && (state.locked_mods & LockMask);
        if (capsLocked) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        bool ok = true;
        for (const TypingKeycodes::Key& key : keys) ok = Tap(key.keycode, key.level == 1 ? shift : 0) && ok;
        if (capsLocked) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
        const int error = trap.Sync();  // every key taken before the keyboard is held again
        after();
        const auto done = TypingKeycodes::Clock::now();
        for (const TypingKeycodes::Key& key : keys) keycodes_->Used(key, done);
        if (!ok || error != 0) typed = Typed{};
    }
    DrainEvents();
    return typed;
}

void KeyInjector::SetAroundKeys(std::function<void()> before, std::function<void()> after) {
    before_ = std::move(before);
    after_ = std::move(after);
}

int KeyInjector::KeycodeOf(int virtualKey) {
    const std::vector<KeySym> syms = KeySymsOfVirtualKey(virtualKey);
    if (syms.empty()) return 0;
    X11Keyboard keyboard(connection_.Get());
    return keyboard.FindKeycode(syms.front(), keycodes_ ? keycodes_->Keycodes() : std::vector<int>{});
}

bool KeyInjector::FakeKeys(int virtualKey, const std::function<bool(Display*, unsigned keycode)>& press) {
    if (!open_) return false;
    Display* display = connection_.Get();
    const int keycode = KeycodeOf(virtualKey);
    bool ok = keycode != 0;
    if (ok) {
        XErrorTrap trap(display);
        ServerGrab grab(display);
        if (before_) before_();
        ok = press(display, static_cast<unsigned>(keycode));
        ok = trap.Sync() == 0 && ok;
        if (after_) after_();
    }
    DrainEvents();
    return ok;
}

bool KeyInjector::SendKey(int virtualKey, bool down) {
    return FakeKeys(virtualKey, [down](Display* display, unsigned keycode) {
        return XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime) != 0;
    });
}

bool KeyInjector::PressKey(int virtualKey, std::chrono::milliseconds pause) {
    const bool ok = FakeKeys(
        virtualKey, [this](Display*, unsigned keycode) { return Tap(static_cast<int>(keycode), 0); });
    if (ok) std::this_thread::sleep_for(pause);
    return ok;
}

bool KeyInjector::IsKeyDown(int virtualKey) {
    if (!open_) return false;
    Display* display = connection_.Get();
    bool down = false;
    {
        X11Keyboard keyboard(display);
        char keys[32] = {};
        XQueryKeymap(display, keys);
        const std::vector<int> skip = keycodes_ ? keycodes_->Keycodes() : std::vector<int>{};
        for (KeySym sym : KeySymsOfVirtualKey(virtualKey)) {
            for (int kc : keyboard.KeycodesWith(sym, skip)) {
                if (X11Keyboard::IsDown(keys, kc)) down = true;
            }
        }
    }
    DrainEvents();
    return down;
}

}  // namespace platform::x11
