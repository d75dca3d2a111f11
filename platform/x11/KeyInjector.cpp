#include "KeyInjector.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <thread>

#include "TextCodec.h"
#include "VirtualKeys.h"
#include "X11Keyboard.h"

namespace platform::x11 {
namespace {

// The keysym that types one Unicode character; NoSymbol for characters that are not typed. Control
// characters are never typed: "\n", "\t" or "\b" in a text would press Return, Tab or BackSpace in the
// target program.
KeySym KeySymForCodePoint(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF) return NoSymbol;
    if (cp <= 0xFF) return cp;  // Latin-1 keysyms are the code points
    return 0x01000000 | cp;
}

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

}  // namespace

KeyInjector::KeyInjector(const char* displayName) : connection_(displayName) {
    Display* display = connection_.Get();
    if (!display) return;
    int event = 0, error = 0, major = 0, minor = 0;
    open_ = XTestQueryExtension(display, &event, &error, &major, &minor);
    // keep injecting while another client grabs the server
    if (open_) XTestGrabControl(display, True);
}

KeyInjector::~KeyInjector() {
    if (!open_) return;
    Display* display = connection_.Get();
    XErrorTrap trap(display);
    X11Keyboard keyboard(display);
    for (const Slot& slot : slots_) {
        if (slot.keysym == 0 || !keyboard.HoldsOnly(slot.keycode, slot.keysym)) continue;
        KeySym empty[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(display, slot.keycode, 2, empty, 1);
    }
    trap.Sync();
}

void KeyInjector::RefreshSlots(const X11Keyboard& keyboard) {
    std::vector<Slot> fresh;
    for (int kc = keyboard.MaxKeycode(); kc >= keyboard.MinKeycode(); --kc) {
        auto old =
            std::find_if(slots_.begin(), slots_.end(), [kc](const Slot& s) { return s.keycode == kc; });
        if (old != slots_.end() && old->keysym != 0 && keyboard.HoldsOnly(kc, old->keysym)) {
            fresh.push_back(*old);
        } else if (keyboard.IsEmpty(kc)) {
            Slot slot;
            slot.keycode = kc;
            if (old != slots_.end()) slot.lastUse = old->lastUse;
            fresh.push_back(slot);
        }
    }
    slots_ = std::move(fresh);
}

std::vector<int> KeyInjector::SlotKeycodes() const {
    std::vector<int> out;
    for (const Slot& slot : slots_) out.push_back(slot.keycode);
    return out;
}

int KeyInjector::SlotFor(unsigned long keysym) {
    using Clock = std::chrono::steady_clock;
    for (Slot& slot : slots_) {
        if (slot.keysym == keysym) {
            slot.lastUse = Clock::now();
            return slot.keycode;
        }
    }
    if (slots_.empty()) return 0;
    auto victim = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.keysym == 0; });
    if (victim == slots_.end()) {
        victim = std::min_element(slots_.begin(), slots_.end(),
                                  [](const Slot& a, const Slot& b) { return a.lastUse < b.lastUse; });
        // the receiver may not have read the key events of the old character yet
        const auto ready = victim->lastUse + kRemapPause;
        if (Clock::now() < ready) {
            XSync(connection_.Get(), False);
            std::this_thread::sleep_until(ready);
        }
    }
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(connection_.Get(), victim->keycode, 2, syms, 1);
    victim->keysym = keysym;
    victim->lastUse = Clock::now();
    return victim->keycode;
}

bool KeyInjector::Tap(int keycode) {
    Display* display = connection_.Get();
    const bool down = XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), True, CurrentTime);
    const bool up = XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), False, CurrentTime);
    XFlush(display);
    return down && up;
}

void KeyInjector::DrainEvents() {
    Display* display = connection_.Get();
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
}

bool KeyInjector::TypeText(std::string_view utf8) {
    if (!open_) return false;
    Display* display = connection_.Get();
    const std::u32string text = Utf8ToUtf32(utf8);
    bool ok = true;
    {
        XErrorTrap trap(display);
        X11Keyboard keyboard(display);
        RefreshSlots(keyboard);
        const std::vector<int> slotKeycodes = SlotKeycodes();
        XkbStateRec state{};
        const bool haveState = XkbGetState(display, XkbUseCoreKbd, &state) == Success;
        // The table's first column is the first layout's: with another layout active, type every
        // character on a spare keycode.
        const bool firstLayout = haveState && state.group == 0;
        // Caps Lock would turn letters whatever their keycode holds: unlock it while typing them
        const bool anyCase = std::any_of(text.begin(), text.end(), [](char32_t cp) {
            const KeySym sym = KeySymForCodePoint(cp);
            return sym != NoSymbol && HasCase(sym);
        });
        const bool capsLocked = anyCase && haveState && (state.locked_mods & LockMask);
        if (capsLocked) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        for (char32_t cp : text) {
            const KeySym sym = KeySymForCodePoint(cp);
            if (sym == NoSymbol) continue;
            int keycode = HasCase(sym) || !firstLayout ? 0 : keyboard.FindKeycode(sym, slotKeycodes);
            if (!keycode) keycode = SlotFor(sym);
            if (!keycode || !Tap(keycode)) ok = false;
        }
        if (capsLocked) XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
        if (trap.Sync() != 0) ok = false;
    }
    DrainEvents();
    return ok;
}

bool KeyInjector::SendKey(int virtualKey, bool down) {
    if (!open_) return false;
    Display* display = connection_.Get();
    const std::vector<KeySym> syms = KeySymsOfVirtualKey(virtualKey);
    if (syms.empty()) return false;
    int keycode = 0;
    {
        X11Keyboard keyboard(display);
        keycode = keyboard.FindKeycode(syms.front(), SlotKeycodes());
    }
    bool ok = keycode != 0;
    if (ok) {
        XErrorTrap trap(display);
        ok = XTestFakeKeyEvent(display, static_cast<unsigned>(keycode), down ? True : False, CurrentTime) &&
             trap.Sync() == 0;
    }
    DrainEvents();
    return ok;
}

bool KeyInjector::PressKey(int virtualKey, std::chrono::milliseconds hold) {
    if (!SendKey(virtualKey, true)) return false;
    std::this_thread::sleep_for(hold);
    return SendKey(virtualKey, false);
}

bool KeyInjector::IsKeyDown(int virtualKey) {
    if (!open_) return false;
    Display* display = connection_.Get();
    bool down = false;
    {
        X11Keyboard keyboard(display);
        char keys[32] = {};
        XQueryKeymap(display, keys);
        const std::vector<int> skip = SlotKeycodes();
        for (KeySym sym : KeySymsOfVirtualKey(virtualKey)) {
            for (int kc : keyboard.KeycodesWith(sym, skip)) {
                if (kc >= 0 && kc < 256 && (static_cast<unsigned char>(keys[kc / 8]) >> (kc % 8)) & 1)
                    down = true;
            }
        }
    }
    DrainEvents();
    return down;
}

}  // namespace platform::x11
