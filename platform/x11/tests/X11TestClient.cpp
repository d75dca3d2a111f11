// Another program on the X display for the X11 tests, driven through its standard input one line at a
// time; it answers each line with one line on its standard output:
//   keys CHORD...   presses each chord through XTest, in order, as fast as it can: the modifiers of a
//                   chord ("shift+F8": Shift, Control, Alt named by shift, ctrl, alt) go down, the key goes
//                   down and up, the modifiers go up. Keys are X keysym names ("F6", "Return", "a",
//                   "U4E0A" for a character a KeyInjector maps). Answers "done", or "unknown NAME".
//   pause MS        from now on waits MS milliseconds after each key event of "keys", as xdotool does.
//                   Answers "done".
//   down NAME       presses the key and leaves it down; up NAME releases it. Answer "done".
//   type TEXT       types the UTF-8 text with a KeyInjector of its own (waiting while keys are held).
//                   Answers "typed".
//   press VK MS     presses the key of a virtual-key code with its KeyInjector (PressKey, pausing MS
//                   milliseconds). Answers "pressing" before and "pressed" after.
//   hold            holds the keys that follow its own hot keys F9 and Shift+F7 (system hot keys of its
//                   own). Answers "done", or "failed".
//   answer          answers the oldest of those hot keys not answered (the held keys after it go on).
//                   Answers "done".
// It ends when its standard input closes.
// Qt first: Xlib's macros (None, Bool, Status) clash with its headers
#include "SystemHotKeys.h"
#include "VirtualKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeyInjector.h"

namespace {

// The keycode of a keysym name; one a KeyInjector mapped since this connection read the map is looked up
// in the map as it is now. 0 when no key has it.
KeyCode Keycode(Display* display, const std::string& name) {
    const KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol) return 0;
    if (const KeyCode code = XKeysymToKeycode(display, sym)) return code;
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(display, &min, &max);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    KeyCode found = 0;
    for (int kc = min; kc <= max && !found; ++kc)
        for (int i = 0; i < per && !found; ++i)
            if (syms[(kc - min) * per + i] == sym) found = static_cast<KeyCode>(kc);
    XFree(syms);
    return found;
}

// Sends one key event, then pauses.
void Fake(Display* display, KeyCode code, bool down, std::chrono::milliseconds pause) {
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
}

// Presses the chords of a line; false (with the name) for a key this keyboard does not have.
bool PressChords(Display* display, std::istringstream& chords, std::chrono::milliseconds pause,
                 std::string& unknown) {
    std::string chord;
    while (chords >> chord) {
        std::vector<KeyCode> keys;
        std::istringstream parts(chord);
        std::string part;
        while (std::getline(parts, part, '+')) {
            const std::string name = part == "shift"  ? "Shift_L"
                                     : part == "ctrl" ? "Control_L"
                                     : part == "alt"  ? "Alt_L"
                                                      : part;
            const KeyCode code = Keycode(display, name);
            if (!code) {
                unknown = part;
                return false;
            }
            keys.push_back(code);
        }
        for (KeyCode code : keys) Fake(display, code, true, pause);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) Fake(display, *it, false, pause);
    }
    XSync(display, False);
    return true;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    platform::x11::KeyInjector injector;
    std::chrono::milliseconds pause{0};
    std::unique_ptr<platform::x11::SystemHotKeys> hotKeys;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "keys") {
            std::string unknown;
            std::cout << (PressChords(display, in, pause, unknown) ? "done" : "unknown " + unknown)
                      << std::endl;
        } else if (command == "pause") {
            int ms = 0;
            in >> ms;
            pause = std::chrono::milliseconds(ms);
            std::cout << "done" << std::endl;
        } else if (command == "down" || command == "up") {
            std::string name;
            in >> name;
            const KeyCode code = Keycode(display, name);
            if (code) {
                XTestFakeKeyEvent(display, code, command == "down" ? True : False, CurrentTime);
                XSync(display, False);
            }
            std::cout << (code ? "done" : "unknown " + name) << std::endl;
        } else if (command == "press") {
            int vk = 0, ms = 0;
            in >> vk >> ms;
            std::cout << "pressing" << std::endl;
            injector.PressKey(vk, std::chrono::milliseconds(ms));
            std::cout << "pressed" << std::endl;
        } else if (command == "hold") {
            constexpr int kVkF7 = 118, kVkF9 = 120;
            hotKeys = std::make_unique<platform::x11::SystemHotKeys>();
            const bool ok = hotKeys->SetHoldKeys(true, std::chrono::minutes(10)) &&
                            hotKeys->Register(1, 0, kVkF9) &&
                            hotKeys->Register(2, platform::x11::kModShift, kVkF7);
            std::cout << (ok ? "done" : "failed") << std::endl;
        } else if (command == "answer") {
            if (hotKeys) hotKeys->PassHeldKeys();
            std::cout << "done" << std::endl;
        } else if (command == "type") {
            std::string text = line.size() > 5 ? line.substr(5) : std::string();
            while (!text.empty()) {
                const platform::x11::KeyInjector::Typed typed = injector.TypeText(text);
                text.erase(0, typed.bytes);
                if (!typed.later) break;
                if (!text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::cout << "typed" << std::endl;
        }
    }
    XCloseDisplay(display);
    return 0;
}
