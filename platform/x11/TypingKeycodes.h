#pragma once
// The spare keycodes a KeyInjector types characters on, and their bookkeeping on the X server. Internal to
// platform/x11 (it includes Xlib).
//
// A spare keycode is one without any keysym. It is given up to two characters: one at its first level
// (the key alone), one at its second (with Shift), in the XKB map of the core keyboard with the key types
// ONE_LEVEL or TWO_LEVEL, which neither Caps Lock nor a second layout change. Every change is sent as one
// request that covers every spare keycode (the real keys between them are sent back as they are):
// receivers that refresh their copy of the map by the ranges named in the change notices (every Xlib
// program) then never miss a change that came while they were refreshing.
//
// The keycodes this object takes are recorded on the server (KeycodeRecord.h). Keycodes recorded for an
// object that no longer exists were left by a program that ended without giving them back (it was
// killed): ReclaimLeftovers empties them.
//
// Every call except the constructor and the destructor expects the server to be grabbed by the caller's
// connection, so that the map read is still the map when the change is made. Not thread-safe.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>

#include <chrono>
#include <vector>

#include "KeycodeRecord.h"
#include "X11Connection.h"

namespace platform::x11 {

class TypingKeycodes {
public:
    using Clock = std::chrono::steady_clock;

    // The key and level (0 alone, 1 with Shift) that type a character; keycode 0: none.
    struct Key {
        int keycode = 0;
        int level = 0;
    };

    // A character's keycode and level are given to another character only once they have not been used
    // for this long: a receiver may read the map long after the key events were sent.
    static constexpr std::chrono::milliseconds kRestTime{500};

    // The keysym that types one Unicode character; NoSymbol for characters that are not typed. Control
    // characters are never typed: "\n", "\t" or "\b" in a text would press Return, Tab or BackSpace in
    // the target program.
    static KeySym KeySymOf(char32_t cp);

    // Creates the record of this object's keycodes (display must stay open while it lives).
    explicit TypingKeycodes(Display* display);
    // The keycodes stay mapped unless Release() was called.
    ~TypingKeycodes();
    TypingKeycodes(const TypingKeycodes&) = delete;
    TypingKeycodes& operator=(const TypingKeycodes&) = delete;

    // Reads the current map and the spare keycodes: ours that still hold what we gave them, and empty
    // ones. Forgets which keys the previous run used. False when the map cannot be read.
    bool Load();
    // Keycodes typing may not take as real keys: every spare keycode, ours or free.
    std::vector<int> Keycodes() const;
    size_t Count() const { return slots_.size(); }

    // The key that types sym: one that has it already, else a free level given sym now (a level never
    // used, else the one unused longest, if it has rested kRestTime and was not used since Load()).
    // keycode 0 when there is none now.
    // secondLevel: levels that need Shift may be given.
    Key Take(KeySym sym, Clock::time_point now, bool secondLevel);
    // Sends the changes Take made (one request) and waits until the server has them. False on failure.
    bool Apply();
    // Notes that key was typed at now.
    void Used(const Key& key, Clock::time_point now);

    // Empties every keycode this object took and drops its record. Needs the map loaded.
    void Release();
    // Empties the keycodes recorded for markers that no longer exist, as long as they still hold only
    // typing characters, and drops those records. Needs the map loaded; trap watches the connection.
    void ReclaimLeftovers(XErrorTrap& trap);

private:
    struct Slot {
        int keycode = 0;
        KeySym syms[2] = {NoSymbol, NoSymbol};  // NoSymbol: level free
        Clock::time_point lastUse[2] = {};
        bool ours = false;     // recorded as this object's
        bool changed = false;  // to be sent by Apply
        bool takenThisRun[2] = {false, false};
    };
    void FreeMap();
    bool Holds(int keycode, const KeySym (&syms)[2]) const;
    bool IsEmpty(int keycode) const;
    bool HoldsOnlyTypingKeySyms(int keycode) const;
    void SetKey(int keycode, const KeySym (&syms)[2]);
    // Sends the keys of the map from first to last, widened to every spare keycode, and waits for the
    // server to have them.
    bool SendMap(int first, int last);

    Display* display_;
    KeycodeRecord record_;
    XkbDescPtr xkb_ = nullptr;  // the XKB map of the core keyboard (key types and keysyms), as loaded
    std::vector<Slot> slots_;   // highest keycode first
};

}  // namespace platform::x11
