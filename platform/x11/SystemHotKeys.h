#pragma once
// System-wide hot keys on X11: a key with modifiers grabbed on the root window of every screen, so the
// key reaches this program whichever window has the focus.
//
// The grabs live on an own Xlib connection whose socket a QSocketNotifier watches, so the hot keys work
// whatever Qt platform plugin draws the windows (and in programs without windows). A pressed hot key is
// announced by hotKeyPressed(id) on the thread that created the object; the keyboard grab the press
// starts is released at once, so the key's release and keys typed right after go to the focused window.
//
// Each hot key is grabbed four times: alone and with Caps Lock, Num Lock, and both, so the locks do
// not disable it. A key that another X client has grabbed already (the server answers BadAccess) is not
// registered, and neither are code 0, codes without a key on this keyboard, or a key and modifiers that
// another id of this object holds.
//
// Holding the keys that follow a hot key (SetHoldKeys, off unless asked for): a hot key's press keeps the
// keyboard for this program (the press freezes the keyboard until the program has taken it), so keys
// pressed after it reach no window but are kept, in order: PassHeldKeys() presses again those that came
// after one hot key, once its text is out, and ReleaseHeldKeys() all that are left, ending the hold. Text typed meanwhile (a KeyInjector) passes the hold through SuspendHold() and
// ResumeHold(), called while the injector has the server grabbed, so the held keys come after it.
//
// GUI thread only (the thread that owns the object).
#include <QObject>

#include <memory>
#include <vector>

#include "X11Connection.h"

class QSocketNotifier;

namespace platform::x11 {

class SystemHotKeys : public QObject {
    Q_OBJECT
public:
    // Opens an own connection to displayName ($DISPLAY when null or empty).
    explicit SystemHotKeys(QObject* parent = nullptr, const char* displayName = nullptr);
    // Releases every grab.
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

    // Holds the keys that follow a hot key (see above); set before the first Register. False when the
    // display lacks what it needs (XTest); the keys then go on to the focused window as they come.
    bool SetHoldKeys(bool on);
    // True while keys are held.
    bool Holding() const { return holding_; }
    // Gives the keyboard back for the keys an injector is about to press, and takes it again after them.
    // Only while another connection of this program has the server grabbed (this one is served through
    // it); nothing when no keys are held.
    void SuspendHold();
    void ResumeHold();
    // The text of the oldest hot key not answered yet is out: the keys pressed after it, up to the next
    // hot key, are pressed again into the focused window; the hold goes on. Each hot key announced is
    // answered so once, in the order they came; nothing when no keys are held.
    void PassHeldKeys();
    // Ends the hold: the kept keys are pressed again, in the order they came, into the focused window.
    // False (the keys stay held) while a key is down, so no key is left pressed, or when a hot key came
    // meanwhile (it is announced next); call again later. True when nothing is held.
    bool ReleaseHeldKeys();

signals:
    void hotKeyPressed(int id);

private:
    struct Grab {
        int id;
        int keycode;
        unsigned mask;  // the X modifier mask without the lock bits
    };
    void Ungrab(const Grab& grab);
    std::vector<unsigned> LockVariants() const;
    struct HeldKey {
        int keycode;
        bool down;
        bool hotKey;  // not a key: a hot key pressed here (the keys after it wait for its text)
    };
    // Presses the keys of held_ before end again (releasing those left down) and drops them; with
    // the server grabbed and the keyboard not held.
    void Replay(std::vector<HeldKey>::iterator end);
    void ReadEvents();
    // Reads the events that came: keeps held keys, returns the ids of the hot keys pressed.
    std::vector<int> TakeEvents();
    void ReadQueuedEventsLater();
    // Announces hot keys found while answering another call, from the event loop.
    void AnnounceLater(const std::vector<int>& pressed);

    X11Connection connection_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Grab> grabs_;
    unsigned altMask_ = 0;
    unsigned superMask_ = 0;
    unsigned numLockMask_ = 0;
    bool hold_ = false;
    bool holding_ = false;
    std::vector<HeldKey> held_;
    std::vector<int> hotKeycodesDown_;  // hot keys pressed whose release has not come
};

}  // namespace platform::x11
