#include "X11Connection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <set>

namespace platform::x11 {
namespace {

std::mutex gTrapMutex;                        // held while a trap lives
std::mutex gGrabMutex;                        // held while a server grab lives
std::atomic<XErrorTrap*> gActiveTrap;         // written only by the trap holding gTrapMutex
std::atomic<XErrorHandler> gPreviousHandler;  // the handler before the active trap

std::mutex gConnectionsMutex;
std::set<Display*> gConnections;               // the open displays of X11Connection
XIOErrorHandler gPreviousIOHandler = nullptr;  // the window system's, for its own displays

// Lets a lost connection of ours return to its caller (its exit handler marks it); the window system's
// displays go on to its own handler.
int HandleIOError(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        const std::lock_guard lock(gConnectionsMutex);
        if (gConnections.count(display)) return 0;
        previous = gPreviousIOHandler;
    }
    return previous ? previous(display) : 0;
}

int HandleError(Display* display, XErrorEvent* event) {
    if (XErrorTrap::Record(display, event->error_code)) return 0;
    const XErrorHandler previous = gPreviousHandler;
    return previous ? previous(display, event) : 0;
}

}  // namespace

X11Connection::X11Connection(const char* displayName) {
    // one connection is used from two threads (the hot keys'): Xlib locks each call only when told
    // before its first connection
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
    display_ = XOpenDisplay(displayName && *displayName ? displayName : nullptr);
    if (!display_) return;
    XSetIOErrorExitHandler(display_, OnLost, this);
    const std::lock_guard lock(gConnectionsMutex);
    gConnections.insert(display_);
    const XIOErrorHandler previous = XSetIOErrorHandler(HandleIOError);
    if (previous != HandleIOError) gPreviousIOHandler = previous;
}

X11Connection::~X11Connection() {
    if (!display_) return;
    XCloseDisplay(display_);
    const std::lock_guard lock(gConnectionsMutex);
    gConnections.erase(display_);
}

void X11Connection::OnLost(Display*, void* connection) {
    // returns instead of ending the program: the calls on the display return from now on
    static_cast<X11Connection*>(connection)->lost_ = true;
}

XErrorTrap::XErrorTrap(_XDisplay* display) : display_(display) {
    gTrapMutex.lock();
    gActiveTrap = this;
    gPreviousHandler = XSetErrorHandler(HandleError);
    if (display_) XSync(display_, False);
    error_ = 0;
}

ServerGrab::ServerGrab(Display* display) : display_(display), turn_(gGrabMutex) {
    XGrabServer(display_);
}

ServerGrab::~ServerGrab() {
    XUngrabServer(display_);
    // the next grab in this program waits until the server has ended this one
    XSync(display_, False);
}

XErrorTrap::~XErrorTrap() {
    if (display_) XSync(display_, False);
    XSetErrorHandler(gPreviousHandler);
    gPreviousHandler = nullptr;
    gActiveTrap = nullptr;
    gTrapMutex.unlock();
}

int XErrorTrap::Sync() {
    if (display_) XSync(display_, False);
    const int error = error_;
    error_ = 0;
    return error;
}

bool XErrorTrap::Record(_XDisplay* display, int code) {
    XErrorTrap* trap = gActiveTrap;
    if (!trap || trap->display_ != display) return false;
    if (trap->error_ == 0) trap->error_ = code;
    return true;
}

}  // namespace platform::x11
