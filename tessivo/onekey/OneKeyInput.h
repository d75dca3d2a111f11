#pragma once
// One-key input: the card on screen typed into whatever program has the keyboard focus when the user
// presses a system-wide hot key.
//
// - Nine card-field hot keys (ids 11001-11009, Quillet.ini [HotKey]) each type one field, or print.
// - Items 1-8 of OneKeyInput.ini (ids 21001-21008) each type a sequence of fields, navigation keys and
//   list choices. The sequence runs on the automatic-input timer: each tick waits while a Ctrl, Shift
//   or Alt key is down (the user still holding the hot key), then types fields until it has pressed one
//   navigation key or made one list choice, and leaves the rest to the next tick, so the target program
//   has time to move its focus. A new item replaces the running sequence.
// - Card-field texts wait for the modifier keys' release too, on the same timer: typed keys would
//   otherwise chord with a Ctrl or Alt the user still holds. They are queued and typed one after the
//   other in the order their keys were pressed, each whole: a text the typist could type only in part
//   (a key went down, or the keys it needs are still in use) is finished at the next tick, before
//   anything else is typed. The same holds for a text of a running item.
// - Keys the user presses after a hot key are held back by the typist while texts wait or are typed: those
//   pressed after a card-field hot key go on once its text is out (PassHeldKeys), those after an item's
//   hot key once its sequence has ended, and the rest once nothing is left to type (ReleaseHeldKeys).
// - A hot-key text with no key (only modifiers, such as "Ctrl") is never registered: code 0 would take
//   every key. Hot keys that could not be registered are reported once through reportUnregistered.
//
// Main (GUI) thread only; the hooks are called on it.
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "CardRecords.h"
#include "CardTimer.h"
#include "OneKeyPorts.h"
#include "OneKeySettings.h"

class OneKeyInput {
public:
    static constexpr std::chrono::milliseconds kAutoInputInterval{25};

    // quilletIni holds [HotKey]; oneKeyIni the items (OneKeyInputPath() in the program). The engine
    // takes the timer's timeouts (AutoInputTimerTimer) and starts it with kAutoInputInterval.
    OneKeyInput(HotKeyRegistrar& hotKeys, OneKeyTypist& typist, CardTimer& autoInputTimer,
                std::string quilletIni, std::string oneKeyIni);

    // The main window's side.
    std::function<bool()> isCardShown;                           // false: hot keys do nothing
    std::function<CardTextRecord()> shownCard;                   // the card last shown (ShownCard)
    std::function<void()> printCard;                             // the print key's action
    std::function<void(const std::string&)> reportUnregistered;  // a status-line text (UTF-8)

    // Registers the nine card-field hot keys from [HotKey] (in table order): each with a key is
    // unregistered and registered again; keys without text are left as they are.
    void RegisterFieldHotKeys();
    // The same for items 1-8 whose Enable is "1". Disabled items keep a hot key registered earlier.
    void RegisterItemHotKeys();
    void UnregisterFieldHotKeys();
    // The config page's save: writes the nine edits' texts (edit e at texts[e - 1]) to [HotKey] and
    // unregisters the card-field hot keys (they come back with the read-card page). False when a value
    // could not be written.
    bool SaveFieldHotKeys(const std::array<std::string, 9>& texts);

    // A hot key was pressed.
    void WMHotKey(int id);
    // Starts item id - 21000 (1-8 only) with the sequence of its ItemText.
    void StartItemInput(int id);
    // One tick of the automatic-input timer.
    void AutoInputTimerTimer();

    // State, for the window and the tests.
    int RunningItem() const { return runningItem_; }
    const std::deque<int>& RemainingSequence() const { return sequence_; }
    size_t PendingFieldTexts() const { return pendingFields_.size(); }
    const std::string& QuilletIni() const { return quilletIni_; }
    const std::string& OneKeyIni() const { return oneKeyIni_; }

    // The status-line text for hot keys that could not be registered.
    static std::string UnregisteredText(const std::vector<std::string>& keyTexts);

private:
    struct Failure {
        int id;
        std::string text;
        bool operator<(const Failure& o) const { return std::tie(id, text) < std::tie(o.id, o.text); }
    };
    // Registers id from a hot-key text; a failure is added to failures.
    void RegisterFromText(int id, const std::string& gbkText, std::vector<Failure>& failures);
    void Report(const std::vector<Failure>& failures);
    // One sequence entry; true when the tick ends after it.
    bool RunEntry(int kind, const CardTextRecord& card);
    // Types a text of the running item; false when the rest waits for the next tick.
    bool TypeItemText(const std::string& utf8);
    bool Type(const std::string& gbk);
    void StartTimer();
    // Nothing left to type: the keys held back meanwhile go on, or the timer asks again.
    void ReleaseWhenIdle();
    // A hot key that types no field text: the keys pressed after it go on after the texts waiting
    // before it, or when its item's sequence has ended.
    void AnswerWithoutText(bool itemStarted);

    HotKeyRegistrar& hotKeys_;
    OneKeyTypist& typist_;
    CardTimer& timer_;
    std::string quilletIni_;
    std::string oneKeyIni_;

    int runningItem_ = 0;
    OneKeyItemSettings item_;
    std::deque<int> sequence_;
    // card-field texts (UTF-8) not typed yet, the first maybe typed in part; nullopt: a hot key that
    // types nothing, pressed while texts waited
    std::deque<std::optional<std::string>> pendingFields_;
    int itemAnswers_ = 0;  // item hot keys whose held keys wait for the end of the sequence
    std::string pendingItemText_;  // the rest of a running item's text typed in part
    std::set<Failure> reported_;
};
