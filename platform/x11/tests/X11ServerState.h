#pragma once
// What the X server holds now, read on a plain connection of the test program: the keysyms of the
// keycodes, the keys down, and the record of the typing keycodes. Include it after the Qt and GoogleTest
// headers: Xlib's macros (None, Bool, Status) clash with theirs.
#include <X11/Xlib.h>

#include <set>
#include <vector>

#include "X11Keyboard.h"

namespace x11test {

class ServerState {
public:
    ServerState() : display_(XOpenDisplay(nullptr)) {}
    ~ServerState() {
        if (display_) XCloseDisplay(display_);
    }
    ServerState(const ServerState&) = delete;
    ServerState& operator=(const ServerState&) = delete;

    // How many windows recorded as the markers of injectors' keycodes exist (one per injector that took
    // keycodes and whose connection the server has not seen end).
    size_t LiveRecordedOwners() const {
        const Atom record = XInternAtom(display_, "_PLATFORM_X11_TYPING_KEYCODES", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, DefaultRootWindow(display_), record, 0, 65536, False, AnyPropertyType,
                           &type, &format, &count, &after, &data);
        std::vector<long> pairs;
        if (data && format == 32)
            pairs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        std::set<long> live;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        for (size_t i = 0; i + 2 < pairs.size(); i += 3) {  // (marker, token, keycode)
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, static_cast<Window>(pairs[i]), &attributes))
                live.insert(pairs[i]);
        }
        XSync(display_, False);
        XSetErrorHandler(previous);
        return live.size();
    }
    // The keycodes that hold sym at any level.
    std::set<int> KeycodesWith(unsigned long sym) const {
        std::set<int> out;
        int min = 0, max = 0, per = 0;
        XDisplayKeycodes(display_, &min, &max);
        KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
        for (int kc = min; kc <= max; ++kc)
            for (int i = 0; i < per; ++i)
                if (syms[(kc - min) * per + i] == sym) out.insert(kc);
        XFree(syms);
        return out;
    }
    // True while keycode is down.
    bool IsDown(int keycode) const {
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        return platform::x11::X11Keyboard::IsDown(keys, keycode);
    }

private:
    Display* display_;
};

}  // namespace x11test
