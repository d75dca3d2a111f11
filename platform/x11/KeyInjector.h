#pragma once
// Keys and text sent to the window that has the keyboard focus, through the XTest extension on an own
// X connection, and the state of the keyboard through XQueryKeymap.
//
// Text is typed character by character as Unicode keysyms:
// - a character whose keysym an existing key gives without modifiers in the first layout (digits,
//   space, most punctuation; never letters) is typed with that key while the first layout is active and
//   the key is up (a key held down, by the user or another program, makes no character when pressed
//   again);
// - every other character (letters, CJK, shifted symbols) is typed on a spare keycode (TypingKeycodes.h),
//   Caps Lock unlocked while a text with letters is typed and locked again after it.
// A text is typed as one uninterrupted run: with the server grabbed, so no other program's keys (hot keys
// pressed through XTest, an Enter) and no change of the keyboard map come between its characters, and only
// while no modifier key is down, so no modifier the user still holds (a hot key's) makes shortcuts of the
// typed keys; other keys held down, by the user or by another program, do not stop it. The keys of all its
// characters are mapped, in one change the server has taken, before the first key is pressed.
//
// No key it presses is left down, even when the program is killed while it types: each key's press and
// release are sent together. The spare keycodes left down by a program killed before it could release
// them are released when the next injector starts.
//
// Not thread-safe: use one injector from one thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "X11Connection.h"

namespace platform::x11 {

class TypingKeycodes;

class KeyInjector {
public:
    // How much of a text TypeText typed.
    struct Typed {
        size_t bytes = 0;    // the text's first bytes that are done (control characters count as done)
        bool later = false;  // the rest can be typed later: a key was down, or the spare keycodes the
                             // next characters need are still resting; else the rest cannot be typed
    };

    // Opens its own connection to displayName ($DISPLAY when null or empty) and gives back the spare
    // keycodes that injectors of programs that ended without doing so (killed ones) left mapped.
    explicit KeyInjector(const char* displayName = nullptr);
    // Gives the spare keycodes it used their empty mapping back.
    ~KeyInjector();
    KeyInjector(const KeyInjector&) = delete;
    KeyInjector& operator=(const KeyInjector&) = delete;

    // True when the display is open and has the XTest extension.
    bool IsOpen() const { return open_; }

    // Types UTF-8 text into the focused window: printable characters only; control characters (such as
    // "\n", "\t", "\b") are skipped, keys are pressed with SendKey/PressKey. Nothing is typed while a
    // modifier key is down. As much of the text is typed as the spare keycodes allow at once (all of it,
    // unless it has more different characters than there are spare keycode levels, or keys used less than
    // TypingKeycodes::kRestTime ago would have to take new characters). Nothing when the injector is
    // closed or the server refused a request.
    Typed TypeText(std::string_view utf8);
    // Presses (down) or releases a key by its virtual-key code 8-222 (with the server grabbed), as a user
    // does; a key pressed stays down until released. False for codes without a key here.
    bool SendKey(int virtualKey, bool down);
    // Presses and releases a key (together, with the server grabbed, so no other program's key comes
    // between), then blocks the calling thread for pause, so the target can take the key in.
    bool PressKey(int virtualKey, std::chrono::milliseconds pause);
    // True while a key giving the virtual key is down; 16, 17 and 18 (Shift, Ctrl, Alt) mean either side.
    bool IsKeyDown(int virtualKey);

    // Calls before() just before the first key event of a text or a PressKey and after() once the server
    // has taken the last, both while the server is grabbed: a keyboard held by another connection of
    // this program (SystemHotKeys::SuspendHold/ResumeHold) lets the keys through and is held again.
    void SetAroundKeys(std::function<void()> before, std::function<void()> after);

    // Number of spare keycodes available for typing at the last TypeText (for diagnostics and tests).
    size_t SpareKeycodeCount() const;

private:
    bool ModifierDown();
    void DrainEvents();
    // Presses and releases keycode (with shift, a keycode, held around it when not 0) in one write.
    bool Tap(int keycode, int shift);
    int KeycodeOf(int virtualKey);
    // Runs press (the key events of the virtual key's keycode) with the server grabbed, between the
    // calls around keys.
    bool FakeKeys(int virtualKey, const std::function<bool(_XDisplay*, unsigned keycode)>& press);

    X11Connection connection_;
    bool open_ = false;
    std::unique_ptr<TypingKeycodes> keycodes_;
    std::function<void()> before_;
    std::function<void()> after_;
};

}  // namespace platform::x11
