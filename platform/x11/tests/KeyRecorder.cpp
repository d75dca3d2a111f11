// A second X client for the typing tests that shows what a plain Xlib program receives: a window that
// takes the keyboard focus and prints "ready", then one line per key press, "key <keysym in hex>", with
// the keysym Xlib finds for the press when the program reads it (0 for a key without one). Like a program
// of a busy desktop, it takes its time over each change of the keyboard map: it reads the new map only
// 30 ms after the notice came. Like a program that has handled keys before, it has its copy of the
// keyboard map (XKB) before it says "ready". It ends when its standard input closes.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 80, 0, 0,
                                              WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "key recorder");
    XSelectInput(display, window, KeyPressMask | FocusChangeMask | StructureNotifyMask);
    XMapRaised(display, window);
    // loads Xlib's copy of the XKB map and asks for its change notices, as the first key lookup would
    XkbKeycodeToKeysym(display, 38, 0, 0);
    bool ready = false;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            switch (event.type) {
                case MapNotify:
                    XSetInputFocus(display, window, RevertToParent, CurrentTime);
                    break;
                case FocusIn:
                    if (!ready) {
                        ready = true;
                        std::printf("ready\n");
                        std::fflush(stdout);
                    }
                    break;
                case MappingNotify:
                    usleep(30000);
                    XRefreshKeyboardMapping(&event.xmapping);
                    break;
                case KeyPress: {
                    char text[32];
                    KeySym sym = NoSymbol;
                    XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
                    std::printf("key %lx\n", static_cast<unsigned long>(sym));
                    std::fflush(stdout);
                    break;
                }
                default:
                    break;
            }
        }
        if (poll(fds, 2, -1) < 0) break;
        if (fds[1].revents) {
            char buf[64];
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
