#include "X11Connection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace platform::x11 {
namespace {

std::mutex gTrapMutex;                        // held while a trap lives
std::mutex gGrabMutex;                        // held while a server grab lives
std::atomic<XErrorTrap*> gActiveTrap;         // written only by the trap holding gTrapMutex
std::atomic<XErrorHandler> gPreviousHandler;  // the handler before the active trap

int HandleError(Display* display, XErrorEvent* event) {
    if (XErrorTrap::Record(display, event->error_code)) return 0;
    const XErrorHandler previous = gPreviousHandler;
    return previous ? previous(display, event) : 0;
}

}  // namespace

X11Connection::X11Connection(const char* displayName) {
    display_ = XOpenDisplay(displayName && *displayName ? displayName : nullptr);
}

X11Connection::~X11Connection() {
    if (display_) XCloseDisplay(display_);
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
