#pragma once
// An own Xlib connection, and the trap that turns the X errors of its requests into results.
//
// Xlib reports errors asynchronously through one process-wide handler, whose default ends the process.
// XErrorTrap installs a handler that records the errors of one connection while the trap lives and
// passes errors of other connections on to the handler that was there before. Only one trap exists at a
// time in the process (a later one waits for the earlier to end), so traps must not nest.
// Use from one thread per connection.
//
// The server's loss (the end of the X session) never ends the program from a connection of this kind: Xlib's
// default answer, exit() on whichever thread met it, would run the exit handlers beside those of the
// thread the window system ends the program from (Qt's xcb platform does so from the window thread, with
// status 1), and the two can crash. The connection is marked lost instead and every later call on it
// returns at once. Open connections after the application's window system has opened its own: Xlib has one
// process-wide I/O error handler, which this class chains before the window system's.
// Xlib is made thread-safe (XInitThreads) before the first connection of this class opens.
#include <atomic>
#include <mutex>

struct _XDisplay;

namespace platform::x11 {

class X11Connection {
public:
    // Opens the display named displayName, or the one $DISPLAY names when it is null or empty.
    explicit X11Connection(const char* displayName = nullptr);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // The Xlib display, or null when the display could not be opened.
    _XDisplay* Get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }
    // True once the connection to the server was lost (any thread may ask).
    bool Lost() const { return lost_; }

private:
    static void OnLost(_XDisplay* display, void* connection);

    _XDisplay* display_ = nullptr;
    std::atomic<bool> lost_ = false;
};

// The server grabbed by one connection while the object lives: no other client's requests are served.
// One grab at a time in this program (a process-wide lock lives with each grab): a second connection that
// is served through the first one's grab (XTest grab control) and grabbed too would take the grab over,
// and its ungrab would end the first early. A thread that grabs while another holds a grab waits for it,
// so take a ServerGrab before any lock that code running under another grab takes. Grabs must not nest.
class ServerGrab {
public:
    explicit ServerGrab(_XDisplay* display);
    // Ungrabs, and waits until the server has ended the grab.
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    _XDisplay* display_;
    std::unique_lock<std::mutex> turn_;
};

class XErrorTrap {
public:
    // Sets the trap and waits until the server has handled every earlier request of display, so errors
    // of those are not counted.
    explicit XErrorTrap(_XDisplay* display);
    // Waits for the remaining requests and takes the trap down.
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; returns the error code of the
    // first error they raised since the trap was set or since the last Sync (0 when none) and clears it.
    int Sync();

    // Called by the process-wide handler: records code when the active trap watches display.
    // False when no trap watches it (the error then goes to the earlier handler).
    static bool Record(_XDisplay* display, int code);

private:
    _XDisplay* display_;
    int error_ = 0;
};

}  // namespace platform::x11
