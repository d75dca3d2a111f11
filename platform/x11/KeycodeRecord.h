#pragma once
// A record on the server of the keycodes a connection of this program holds (spare keycodes it mapped,
// keys it left down), so that the next program to start can undo what a program killed meanwhile left.
// Internal to platform/x11 (it includes Xlib).
//
// The record is a property of the root window: triples of (marker window, its token, keycode). The marker
// is a window of this object's own, which lives exactly as long as its connection; a window id is given
// again once its program has gone (a program that connects next often gets the same ids), so a random
// token, a property of the marker window, tells the marker it was. Entries whose marker no longer exists
// were left by a program that ended without dropping them (it was killed).
//
// Set and TakeLeftovers read the record and write it back: call them with the server grabbed. Not
// thread-safe: use from the thread that uses the connection.
#include <X11/Xlib.h>

#include <vector>

#include "X11Connection.h"

namespace platform::x11 {

class KeycodeRecord {
public:
    // recordProperty: the root-window property of the record; tokenProperty: the marker's token's.
    KeycodeRecord(Display* display, const char* recordProperty, const char* tokenProperty);
    // Destroys the marker window; the entries stay until Drop() or the next TakeLeftovers.
    ~KeycodeRecord();
    KeycodeRecord(const KeycodeRecord&) = delete;
    KeycodeRecord& operator=(const KeycodeRecord&) = delete;

    // Adds keycode to this object's entries (one request, without reading the record).
    void Add(int keycode);
    // Makes keycodes this object's entries.
    void Set(const std::vector<int>& keycodes);
    // Drops this object's entries.
    void Drop() { Set({}); }
    // The keycodes recorded for markers that no longer exist, whose entries are dropped. trap watches the
    // connection (a marker that is gone answers BadWindow).
    std::vector<int> TakeLeftovers(XErrorTrap& trap);

private:
    std::vector<long> ReadProperty(Window window, Atom property) const;
    std::vector<long> Read() const;
    void Write(const std::vector<long>& record);
    bool IsOurs(const long* entry) const;
    bool Exists(const long* entry, XErrorTrap& trap) const;

    Display* display_;
    Window marker_ = 0;
    Atom recordAtom_ = 0;
    Atom tokenAtom_ = 0;
    long token_ = 0;
};

}  // namespace platform::x11
