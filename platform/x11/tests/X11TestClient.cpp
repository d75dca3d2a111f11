// Another program on the X display for the X11 tests, driven through its standard input one line at a
// time; it answers each line with one line on its standard output:
//   keys CHORD...   presses each chord through XTest, in order, as fast as it can: the modifiers of a
//                   chord ("shift+F8": Shift, Control, Alt named by shift, ctrl, alt) go down, the key goes
//                   down and up, the modifiers go up. Keys are X keysym names ("F6", "Return", "a").
//                   Answers "done", or "unknown NAME".
//   type TEXT       types the UTF-8 text with a KeyInjector of its own (waiting while keys are held).
//                   Answers "typed".
// It ends when its standard input closes.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeyInjector.h"

namespace {

KeyCode Keycode(Display* display, const std::string& name) {
    const KeySym sym = XStringToKeysym(name.c_str());
    return sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
}

// Presses the chords of a line; false (with the name) for a key this keyboard does not have.
bool PressChords(Display* display, std::istringstream& chords, std::string& unknown) {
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
        for (KeyCode code : keys) XTestFakeKeyEvent(display, code, True, CurrentTime);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            XTestFakeKeyEvent(display, *it, False, CurrentTime);
        XFlush(display);
    }
    XSync(display, False);
    return true;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    platform::x11::KeyInjector injector;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "keys") {
            std::string unknown;
            std::cout << (PressChords(display, in, unknown) ? "done" : "unknown " + unknown) << std::endl;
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
