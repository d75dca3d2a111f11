#pragma once
// System-wide hot keys on X11: a key with modifiers grabbed on the root window of every screen, so the
// key reaches this program whichever window has the focus.
//
// The grabs live on an own Xlib connection that a thread of this object watches (the hot-key thread), so
// the hot keys work whatever Qt platform plugin draws the windows (and in programs without windows), and
// the keyboard is answered at once however long the thread that owns the object is busy. A pressed hot
// key is announced by hotKeyPressed(id) on the thread that created the object; without holding (below)
// the keyboard grab the press starts is released at once, so the key's release and keys typed right
// after go to the focused window. A press whose hot key was unregistered meanwhile is dropped, and the
// keyboard its grab took is released at once.
//
// Each hot key is grabbed four times: alone and with Caps Lock, Num Lock, and both, so the locks do
// not disable it. A key that another X client has grabbed already (the server answers BadAccess) is not
// registered, and neither are code 0, codes without a key on this keyboard, or a key and modifiers that
// another id of this object holds.
//
// Holding the keys that follow a hot key (SetHoldKeys, off unless asked for): a hot key's press keeps the
// keyboard for this program (the press freezes the keyboard until the hot-key thread has taken it), so
// keys pressed after it reach no window but are kept, in order, and each hot key announced is answered
// once, in the order they came, by PassHeldKeys(): the keys pressed after it, up to the next hot key not
// answered, are pressed again into the focused window; with no such hot key left the hold ends as soon as
// every key pressed during it is up (so a key still held, a modifier of the next hot key, stays down as
// the user holds it). Text typed meanwhile (a KeyInjector) passes the hold through SuspendHold() and
// ResumeHold(), called while the injector has the server grabbed, so the held keys come after it.
// Keys pressed again leave the keyboard as the user has it: a modifier the user holds stays down, so the
// keys pressed next come with it, and no key of this object stays down once the hold has ended. The keys
// it may leave down are recorded on the server (KeycodeRecord.h): those a program killed meanwhile left
// down are released when the next object starts.
// The hold never outlasts its limit: when no hot key has been answered for that long (the owning thread
// is busy, or a text waits for a modifier another program holds down), the hot-key thread ends it by
// itself and presses every kept key again (a key whose release has not come is released); the hot keys
// not answered then, and those pressed until they are, are no longer held for (their answers do
// nothing), so their texts come after those keys.
//
// When the connection to the server is lost (the end of the X session) the hot-key thread ends; the
// program is left to the window system to end (see X11Connection.h), and every function here does nothing.
//
// Every function belongs to the thread that owns the object.
#include <QObject>

#include <bitset>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "X11Connection.h"

namespace platform::x11 {

class KeycodeRecord;

class SystemHotKeys : public QObject {
    Q_OBJECT
public:
    // How long keys may be held without a hot key being answered.
    static constexpr std::chrono::milliseconds kHoldLimit{2000};

    // Opens an own connection to displayName ($DISPLAY when null or empty) and starts the hot-key thread.
    explicit SystemHotKeys(QObject* parent = nullptr, const char* displayName = nullptr);
    // Stops the hot-key thread, ends a hold (its keys pressed again) and releases every grab.
    ~SystemHotKeys() override;

    // True when the display is open.
    bool IsOpen() const { return static_cast<bool>(connection_); }

    // Registers hot key id: virtualKey (a Windows virtual-key code 8-222) with modifiers (kModAlt,
    // kModControl, kModShift, kModWin; other bits are ignored). An id already registered is released
    // first. False when the key could not be registered (see above); the id is then not registered.
    bool Register(int id, unsigned modifiers, int virtualKey);
    // Releases hot key id. False when it was not registered.
    bool Unregister(int id);
    void UnregisterAll();
    bool IsRegistered(int id) const;

    // Holds the keys that follow a hot key (see above) for at most limit; set before the first Register.
    // False when the display lacks what it needs (XTest); the keys then go on to the focused window as
    // they come.
    bool SetHoldKeys(bool on, std::chrono::milliseconds limit = kHoldLimit);
    // True while keys are held.
    bool Holding() const;
    // Gives the keyboard back for the keys an injector is about to press (the keys kept for hot keys
    // answered already go on first), and takes it again after them; a hot key pressed just before starts
    // its hold after them. Only while another connection of this program has the server grabbed (this
    // one is served through it).
    void SuspendHold();
    void ResumeHold();
    // Answers the oldest hot key announced and not answered yet: its text is out (or it types none).
    void PassHeldKeys();
    // True when no keys are held; false while a hot key announced (or about to be) is not answered yet.
    bool ReleaseHeldKeys();

    // For the tests: while held, the hot-key thread reads nothing from the server (the presses wait, as
    // they do for a thread that has not come to them yet).
    void HoldReading(bool hold);

signals:
    void hotKeyPressed(int id);

private:
    using Clock = std::chrono::steady_clock;
    struct Grab {
        int id;
        int keycode;
        unsigned mask;  // the X modifier mask without the lock bits
    };
    struct HeldKey {
        int keycode;
        bool down;
        bool hotKey;  // not a key: a hot key not answered yet (the keys after it wait for its answer)
        bool releaseLost = false;  // a press whose release the server will drop: a replay let the key up
    };

    // The functions below run with mutex_ held.
    bool RegisterLocked(int id, unsigned modifiers, int virtualKey);
    bool UnregisterLocked(int id);
    void Ungrab(const Grab& grab);
    std::vector<unsigned> LockVariants() const;
    // Reads the events that came: keeps held keys, announces hot keys, lets go of presses that are no
    // hot key of ours.
    void TakeEvents();
    void Announce(int id);
    // Presses the keys of held_ before end again and drops them, then leaves every key as the user has
    // it now (when endingHold, with no key this object pressed down); with the server grabbed and the
    // keyboard not held.
    void Replay(std::vector<HeldKey>::iterator end, bool endingHold);
    // Releases the keys pressed again and left down whose release is kept already.
    void ReleasePressedHere();
    // True while a key pressed during the hold is down (its release not kept yet).
    bool KeptKeyDown() const;
    // The first hot key in held_ from from on.
    std::vector<HeldKey>::iterator FirstHotKey(std::vector<HeldKey>::iterator from);
    // True when the hold is to end: it holds for no hot key any more and no key pressed during it is
    // down, or no hot key was answered for the limit.
    bool HoldOver();
    // Milliseconds until the limit ends the hold; -1 when there is no hold to end.
    int HoldTimeLeft() const;
    // Ends the hold: the keyboard let go, every kept key pressed again; the hot keys not answered are
    // answered in advance. With the server grabbed.
    void EndHold();
    // Tells the hot-key thread to look at the connection again (events may wait in Xlib's queue).
    void Wake();
    // Records that the keys of down may be down by this object's doing (with the server grabbed).
    void RecordDown(const std::bitset<256>& down);
    // Releases the keys an earlier program's object left down (it was killed), as far as they are down.
    void ReleaseLeftDown();

    void Watch();

    X11Connection connection_;
    mutable std::mutex mutex_;  // the connection and everything below
    std::unique_ptr<KeycodeRecord> downRecord_;
    std::bitset<256> recordedDown_;  // as downRecord_ has them
    std::thread watcher_;
    int wakeFd_ = -1;
    bool stop_ = false;
    bool readingHeld_ = false;
    std::vector<Grab> grabs_;
    unsigned altMask_ = 0;
    unsigned superMask_ = 0;
    unsigned numLockMask_ = 0;
    bool hold_ = false;
    std::chrono::milliseconds limit_ = kHoldLimit;
    bool holding_ = false;
    bool suspended_ = false;
    Clock::time_point lastAnswer_;  // the hold's start or the last hot key answered since
    // the keys kept and the hot keys not answered, in the order they came; keys before the first hot key
    // came after hot keys answered already (they wait for a key among them to be released)
    std::vector<HeldKey> held_;
    std::bitset<256> pressedHere_;  // keycodes pressed again by this object and not released since
    std::bitset<256> restored_;     // of those, pressed again before their press kept came to its turn
    int answeredEarly_ = 0;         // hot keys announced whose keys were not held: their answers do nothing
    std::vector<int> hotKeycodesDown_;  // hot keys pressed while holding whose release has not come
};

}  // namespace platform::x11
