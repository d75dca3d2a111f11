#pragma once
// What one-key input needs from the desktop, as small interfaces: the X11 layer provides them in the
// program (tessivo/onekey/qt), fakes in the tests. Its timer is a CardTimer.
#include <cstddef>
#include <string>

// System-wide hot keys announced back to OneKeyInput::WMHotKey.
class HotKeyRegistrar {
public:
    virtual ~HotKeyRegistrar() = default;
    // vk is a virtual-key code, modifiers HotKeyFlag bits. False when the key could not be registered.
    virtual bool Register(int id, unsigned modifiers, int vk) = 0;
    virtual void Unregister(int id) = 0;
};

// How much of a text was typed: its first `bytes` bytes, as one run no other key came between. When that
// is not all of it, `later` tells that the rest can be typed later (a key was still down, or the keys it
// needs are still in use); else the rest cannot be typed at all.
struct TypedText {
    size_t bytes = 0;
    bool later = false;
};

// Typing into the window that has the keyboard focus (UTF-8 text) and reading the keyboard.
class OneKeyTypist {
public:
    virtual ~OneKeyTypist() = default;
    // A card-field hot key's text.
    virtual TypedText TypeTextIntoFocus(const std::string& utf8) = 0;
    // A one-key input item's text.
    virtual TypedText TypeTextIntoForeground(const std::string& utf8) = 0;
    // A navigation key (pressed and released, then 30 ms for the target program).
    virtual void PressKey(int vk) = 0;
    // One step in a list (pressed and released, then 5 ms).
    virtual void PressListKey(int vk) = 0;
    // True while the key is down; 16, 17, 18 (Shift, Ctrl, Alt) mean either side.
    virtual bool IsKeyDown(int vk) = 0;
    // Keys the user presses after a hot key are held back while its text waits or is typed. The text
    // of the oldest hot key not answered yet is out (or it types nothing): the keys pressed after it, up
    // to the next hot key, go on to the focused window. Called once for each hot key, in their order.
    virtual void PassHeldKeys() {}
    // Nothing is left to type: true when no keys are held back. False while they are held for a hot key
    // not answered yet (it is on its way to the engine); the engine asks again at its next tick. Keys are
    // never held for long: the typist gives them back by itself when no hot key is answered in time.
    virtual bool ReleaseHeldKeys() { return true; }
};
