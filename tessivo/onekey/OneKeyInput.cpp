/*
 * Registers the card-field and item hot keys read from the two ini files, and turns each hot-key
 * press into work that timer ticks type into other windows. WMHotKey, when a card is shown, either
 * prints, appends a field text to pendingFields_, or loads an item's entry kinds into sequence_.
 * Each AutoInputTimerTimer tick waits while modifiers are held, then finishes a partly typed item
 * text, types queued field texts in press order, and runs item entries until one ends the tick.
 * Any work left restarts the timer. Held keys are passed once per answered press, and
 * ReleaseHeldKeys is tried only when every queue is empty.
 */
#include "OneKeyInput.h"

#include <algorithm>
#include <utility>

#include "CardFieldTexts.h"
#include "HotKeyText.h"
#include "TextCodec.h"
#include "settings/IniHelpers.h"

namespace {

constexpr int kVkTab = 9, kVkEnter = 13, kVkShift = 16, kVkControl = 17, kVkAlt = 18;
constexpr int kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40;

// The key of a navigation item kind.
int NavigationKey(int kind) {
    switch (kind) {
        case kItemTab:
            return kVkTab;
        case kItemEnter:
            return kVkEnter;
        case kItemLeft:
            return kVkLeft;
        case kItemRight:
            return kVkRight;
        case kItemUp:
            return kVkUp;
        case kItemDown:
            return kVkDown;
        default:
            return 0;
    }
}

// Position of text in list, or -1.
int IndexOf(const std::vector<std::string>& list, const std::string& text) {
    // Returns the first match.
    auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

OneKeyInput::OneKeyInput(HotKeyRegistrar& hotKeys, OneKeyTypist& typist, CardTimer& autoInputTimer,
                         std::string quilletIni, std::string oneKeyIni)
    : hotKeys_(hotKeys),
      typist_(typist),
      timer_(autoInputTimer),
      quilletIni_(std::move(quilletIni)),
      oneKeyIni_(std::move(oneKeyIni)) {
    // The callback captures this, so the timer must not fire after this object is destroyed.
    timer_.SetTimeout([this] { AutoInputTimerTimer(); });
}

void OneKeyInput::StartTimer() {
    timer_.Start(static_cast<int>(kAutoInputInterval.count()));
}

std::string OneKeyInput::UnregisteredText(const std::vector<std::string>& keyTexts) {
    std::string text = "以下热键无法注册(可能已被其他程序占用): ";
    // For example, {"F9", "Ctrl+F5"} appends "F9, Ctrl+F5" after the fixed prefix.
    for (size_t i = 0; i < keyTexts.size(); ++i) text += (i ? ", " : "") + keyTexts[i];
    return text;
}

void OneKeyInput::RegisterFromText(int id, const std::string& gbkText, std::vector<Failure>& failures) {
    const HotKey key = KeyNameToHotKey(gbkText);
    // An empty or unreadable text, (0, 0), keeps any current registration of this id. A text of
    // modifiers only unregisters the old key below and then registers nothing.
    if (key.IsNone()) return;
    hotKeys_.Unregister(id);
    // Modifiers without a key: code 0 would take every key of the desktop with those modifiers.
    if (key.vk == 0) return;
    // A success removes this id from reported_, so a later failure of the same key is reported
    // again.
    if (hotKeys_.Register(id, key.modifiers, key.vk)) {
        std::erase_if(reported_, [id](const Failure& f) { return f.id == id; });
    } else {
        failures.push_back({id, gbkText});
    }
}

void OneKeyInput::Report(const std::vector<Failure>& failures) {
    std::vector<std::string> fresh;
    for (const Failure& f : failures) {
        // reported_ is a set, so a failure already reported in an earlier call is not shown again.
        // Texts are converted from GBK to UTF-8 only for the message.
        if (reported_.insert(f).second) fresh.push_back(platform::GbkToUtf8Lossy(f.text));
    }
    // Nothing is shown when no callback is set or no failure is new.
    if (!fresh.empty() && reportUnregistered) reportUnregistered(UnregisteredText(fresh));
}

void OneKeyInput::RegisterFieldHotKeys() {
    std::vector<Failure> failures;
    for (const FieldHotKey& f : kFieldHotKeys)
        RegisterFromText(f.id, ReadIniValue(kHotKeySection, f.iniKey, quilletIni_), failures);
    Report(failures);
}

void OneKeyInput::RegisterItemHotKeys() {
    std::vector<Failure> failures;
    for (int n = 1; n <= kHotKeyItemCount; ++n) {
        const std::string section = std::to_string(n);
        // Only sections whose Enable value is exactly "1" are registered, under ids
        // kItemHotKeyBase + n.
        if (ReadIniValue(section, onekeyini::kEnable, oneKeyIni_) != "1") continue;
        RegisterFromText(kItemHotKeyBase + n, ReadIniValue(section, onekeyini::kKey, oneKeyIni_), failures);
    }
    Report(failures);
}

void OneKeyInput::UnregisterFieldHotKeys() {
    for (const FieldHotKey& f : kFieldHotKeys) hotKeys_.Unregister(f.id);
}

bool OneKeyInput::SaveFieldHotKeys(const std::array<std::string, 9>& texts) {
    // The old field registrations are gone after this call whether or not the write succeeded. The
    // return value only reports the write.
    const bool written = WriteHotKeyEditTexts(texts, quilletIni_);
    UnregisterFieldHotKeys();
    return written;
}

void OneKeyInput::ReleaseWhenIdle() {
    // Short-circuit order means ReleaseHeldKeys is tried only when nothing is queued. If it
    // returns false, the timer restarts so a later tick tries again.
    if (pendingFields_.empty() && pendingItemText_.empty() && sequence_.empty() && !typist_.ReleaseHeldKeys())
        StartTimer();
}

// While field texts are queued, a nullopt placeholder keeps this press's pass-through in order
// behind them. During a started item, the answer is counted and paid once the item finishes.
// Otherwise the held keys pass at once.
void OneKeyInput::AnswerWithoutText(bool itemStarted) {
    if (!pendingFields_.empty()) {
        pendingFields_.push_back(std::nullopt);
    } else if (itemStarted) {
        ++itemAnswers_;
    } else {
        typist_.PassHeldKeys();
        ReleaseWhenIdle();
    }
}

void OneKeyInput::WMHotKey(int id) {
    bool itemStarted = false;
    // With no card shown, or no isCardShown callback, every id is answered without text.
    if (isCardShown && isCardShown()) {
        if (id == kPrintHotKey) {
            AnswerWithoutText(false);
            if (printCard) printCard();
            return;
        }
        // The text is taken from the card shown at press time, so a card changing before the tick
        // does not alter it.
        if (id >= kNameHotKey && id <= kNationHotKey && shownCard) {
            pendingFields_.push_back(FieldHotKeyText(shownCard(), id));
            StartTimer();
            return;
        }
        // itemStarted is true only when the item produced entries to run. An empty item is
        // answered at once.
        if (id > kItemHotKeyBase) {
            StartItemInput(id);
            itemStarted = !sequence_.empty();
        }
    }
    AnswerWithoutText(itemStarted);
}

void OneKeyInput::StartItemInput(int id) {
    const int n = id - kItemHotKeyBase;
    if (n < 1 || n > kHotKeyItemCount) return;
    // A new item replaces any sequence still running and drops a partly typed item text.
    item_ = ReadOneKeyItem(n, oneKeyIni_);
    const std::vector<int> kinds = ParseItemSequence(item_.itemText);
    runningItem_ = n;
    sequence_.assign(kinds.begin(), kinds.end());
    pendingItemText_.clear();
    if (!sequence_.empty()) StartTimer();
}

bool OneKeyInput::TypeItemText(const std::string& utf8) {
    const TypedText typed = typist_.TypeTextIntoForeground(utf8);
    // Returns true when everything was typed or the typist offers no later retry. Otherwise the
    // untyped rest is kept. For example, 10 bytes with 6 typed and later set leave the last 4
    // bytes in pendingItemText_.
    if (typed.bytes >= utf8.size() || !typed.later) return true;
    pendingItemText_ = utf8.substr(typed.bytes);
    return false;
}

bool OneKeyInput::Type(const std::string& gbk) {
    return TypeItemText(platform::GbkToUtf8Lossy(gbk));
}

// Returns true when this tick must end: a text was left partly typed, list keys were pressed, or a
// navigation key was sent. A false result lets the tick go on to the next entry.
bool OneKeyInput::RunEntry(int kind, const CardTextRecord& card) {
    switch (kind) {
        case kItemName:
            return !Type(CardFieldText(card.name));
        case kItemAddress:
            return !Type(CardFieldText(card.address));
        case kItemIdNumber:
            return !Type(CardFieldText(card.idNumber));
        case kItemAuthority:
            return !Type(CardFieldText(card.authority));
        case kItemSex: {
            const std::string sex = platform::GbkToUtf8Lossy(CardFieldText(card.sex));
            // Sex type 0 types the text. Any other type selects from a list: one Up, then Down as
            // many times as the sex's position in sexList. For example, position 1 gives Up then
            // one Down.
            if (item_.SexTypeValue() == 0) return !TypeItemText(sex);
            typist_.PressListKey(kVkUp);
            const int i = IndexOf(SplitList(item_.sexList), sex);
            if (i < 0) return false;
            for (int k = 0; k < i; ++k) typist_.PressListKey(kVkDown);
            return true;
        }
        case kItemNation: {
            const std::string nation = platform::GbkToUtf8Lossy(CardFieldText(card.nation));
            if (item_.NationTypeValue() == 0) return !TypeItemText(nation);
            const std::vector<std::string> list = SplitList(item_.nationList);
            // The nation is looked up with "族" appended. One Up per list entry reaches the top
            // from any selection, then Down i times. For example, 56 entries with the nation at
            // index 2 give 56 Ups and 2 Downs.
            const int i = IndexOf(list, nation + "族");
            if (i < 0) return false;
            for (size_t k = 0; k < list.size(); ++k) typist_.PressListKey(kVkUp);
            for (int k = 0; k < i; ++k) typist_.PressListKey(kVkDown);
            return true;
        }
        case kItemBirth:
            return !Type(FormatItemDate(CardFieldText(card.birth), item_.DateTypeValue()));
        case kItemValidFrom:
            return !Type(FormatItemDate(CardFieldText(card.validFrom), item_.DateTypeValue()));
        case kItemValidTo:
            return !Type(FormatItemDate(CardFieldText(card.validTo), item_.DateTypeValue()));
        case kItemValidity:
            return !Type(FormatItemValidity(CardFieldText(card.validFrom), CardFieldText(card.validTo),
                                            item_.DateTypeValue(), item_.LimitCharValue()));
        default:
            typist_.PressKey(NavigationKey(kind));
            return true;
    }
}

void OneKeyInput::AutoInputTimerTimer() {
    // the user still holds the hot key's modifiers: typed keys would chord with them
    if (typist_.IsKeyDown(kVkControl) || typist_.IsKeyDown(kVkShift) || typist_.IsKeyDown(kVkAlt)) return;
    timer_.Stop();
    // a text typed in part is finished before anything else is typed
    if (!pendingItemText_.empty() && !TypeItemText(std::exchange(pendingItemText_, {}))) {
        StartTimer();
        return;
    }
    // field texts in the order their keys were pressed, each followed by the keys pressed after it
    while (!pendingFields_.empty()) {
        // Placeholders skip typing. Each popped entry, text or placeholder, passes the held keys
        // once, matching one answer per press.
        if (std::optional<std::string>& text = pendingFields_.front()) {
            const TypedText typed = typist_.TypeTextIntoFocus(*text);
            // With a later retry possible, the untyped rest stays at the front for the next tick.
            // Without one, the rest is dropped and the entry popped.
            if (typed.bytes < text->size() && typed.later) {
                text->erase(0, typed.bytes);
                StartTimer();
                return;
            }
        }
        pendingFields_.pop_front();
        typist_.PassHeldKeys();
    }
    if (!sequence_.empty() && shownCard) {
        // The shown card is copied once per tick and used for all entries run in it.
        const CardTextRecord card = shownCard();
        bool endTick = false;
        while (!sequence_.empty() && !endTick) {
            const int kind = sequence_.front();
            sequence_.pop_front();
            endTick = RunEntry(kind, card);
        }
    }
    // itemAnswers_ is paid only after the item's sequence and text are fully done.
    if (!sequence_.empty() || !pendingItemText_.empty()) {
        StartTimer();
        return;
    }
    for (; itemAnswers_ > 0; --itemAnswers_) typist_.PassHeldKeys();
    ReleaseWhenIdle();
}
