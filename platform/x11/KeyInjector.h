#pragma once
// Keys and text sent to the window that has the keyboard focus, through the XTest extension on an own
// X connection, and the state of the keyboard through XQueryKeymap.
//
// Text is typed character by character as Unicode keysyms:
// - a character whose keysym an existing key gives without modifiers in the first layout (digits,
//   space, most punctuation; never letters) is typed with that key while the first layout is active;
// - every other character (letters, CJK, shifted symbols) is typed on a spare keycode (one without any
//   keysym), mapped to the character's keysym at both levels, so Shift cannot change it; Caps Lock is
//   unlocked while a text with letters is typed and locked again after it.
// A receiving program reads the keyboard map when it handles the change notice, which may be long after
// the key event was sent; a spare keycode therefore keeps its character after the key was released, is
// given another character only after it has been unused for the remap pause, and gets its empty mapping
// back only when the injector is destroyed. Spare keycodes are taken from the highest down, so a look-up
// of a keysym elsewhere finds the real key first.
//
// Not thread-safe: use one injector from one thread.
#include <chrono>
#include <string_view>
#include <vector>

#include "X11Connection.h"

namespace platform::x11 {

class X11Keyboard;

class KeyInjector {
public:
    // Opens its own connection to displayName ($DISPLAY when null or empty).
    explicit KeyInjector(const char* displayName = nullptr);
    // Gives the spare keycodes it used their empty mapping back.
    ~KeyInjector();
    KeyInjector(const KeyInjector&) = delete;
    KeyInjector& operator=(const KeyInjector&) = delete;

    // True when the display is open and has the XTest extension.
    bool IsOpen() const { return open_; }

    // Types UTF-8 text into the focused window: printable characters only; control characters (such as
    // "\n", "\t", "\b") are skipped, keys are pressed with SendKey/PressKey. False when the injector is
    // closed, a character found no keycode, or the server refused a request (the characters before it
    // are typed).
    bool TypeText(std::string_view utf8);
    // Presses (down) or releases a key by its virtual-key code 8-222. False for codes without a key here.
    bool SendKey(int virtualKey, bool down);
    // Presses a key, holds it for hold, releases it (blocks the calling thread for hold).
    bool PressKey(int virtualKey, std::chrono::milliseconds hold);
    // True while a key giving the virtual key is down; 16, 17 and 18 (Shift, Ctrl, Alt) mean either side.
    bool IsKeyDown(int virtualKey);

    // Number of spare keycodes available for typing at the last TypeText (for diagnostics and tests).
    size_t SpareKeycodeCount() const { return slots_.size(); }

private:
    struct Slot {
        int keycode = 0;
        unsigned long keysym = 0;  // 0: not mapped by us
        std::chrono::steady_clock::time_point lastUse{};
    };
    void RefreshSlots(const X11Keyboard& keyboard);
    void DrainEvents();
    int SlotFor(unsigned long keysym);
    std::vector<int> SlotKeycodes() const;
    bool Tap(int keycode);

    X11Connection connection_;
    bool open_ = false;
    std::vector<Slot> slots_;  // spare keycodes, highest first
    // how long a spare keycode must have been unused before it is given another character
    static constexpr std::chrono::milliseconds kRemapPause{200};
};

}  // namespace platform::x11
