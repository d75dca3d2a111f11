/*
 * Keeps a list of spare keycodes (slots), highest keycode first, and gives their two levels to
 * keysyms for typing. Load reads the core keyboard's XKB map and rebuilds the slots from keycodes
 * that still hold what this object gave them and from keycodes with no keysym. Take picks a level
 * and marks its slot changed. Apply writes each changed slot into the local map and sends the map
 * in one request. Used stamps a level's last use, so Take can reuse the oldest level that has
 * rested. Release and ReclaimLeftovers empty keycodes through the same SetKey and SendMap path.
 */
#include "TypingKeycodes.h"

#include <algorithm>

namespace platform::x11 {
namespace {

// The record of the keycodes taken for typing, and the token property of its markers.
constexpr const char* kRecordProperty = "_PLATFORM_X11_TYPING_KEYCODES";
constexpr const char* kTokenProperty = "_PLATFORM_X11_TYPING_TOKEN";

// A keysym KeySymOf gives.
bool IsTypingKeySym(KeySym sym) {
    // Exactly the values KeySymOf can return: printable ASCII, Latin-1 from 0xA0, and 0x01000000
    // combined with a code point from 0x100 up.
    return (sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF) ||
           (sym >= 0x01000100 && sym <= 0x0110FFFF);
}

int LevelsOf(const KeySym (&syms)[2]) {
    // A second-level keysym counts as two levels even when the first is NoSymbol, so {NoSymbol, x}
    // gives 2.
    return syms[1] != NoSymbol ? 2 : syms[0] != NoSymbol ? 1 : 0;
}

}  // namespace

KeySym TypingKeycodes::KeySymOf(char32_t cp) {
    // Rejects C0 controls, DEL and the C1 controls (0x7F-0x9F), and values beyond the last Unicode
    // code point.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF) return NoSymbol;
    if (cp <= 0xFF) return cp;  // Latin-1 keysyms are the code points
    // Example: U+20AC gives 0x010020AC.
    return 0x01000000 | cp;
}

TypingKeycodes::TypingKeycodes(Display* display)
    : display_(display), record_(display, kRecordProperty, kTokenProperty) {}

TypingKeycodes::~TypingKeycodes() {
    FreeMap();
}

void TypingKeycodes::FreeMap() {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
    xkb_ = nullptr;
}

bool TypingKeycodes::IsEmpty(int keycode) const {
    // A key counts as empty when each of its keysyms, over all groups and levels, is NoSymbol; a
    // key with no keysyms at all is empty too.
    const int n = XkbKeyNumSyms(xkb_, keycode);
    const KeySym* syms = XkbKeySymsPtr(xkb_, keycode);
    for (int i = 0; i < n; ++i)
        if (syms[i] != NoSymbol) return false;
    return true;
}

bool TypingKeycodes::Holds(int keycode, const KeySym (&syms)[2]) const {
    const int levels = LevelsOf(syms);
    if (levels == 0) return IsEmpty(keycode);
    // Keys set by SetKey have one group, a width equal to their level count and the ONE_LEVEL or
    // TWO_LEVEL type; any other layout means the key no longer holds what was given.
    if (XkbKeyNumGroups(xkb_, keycode) != 1 || XkbKeyGroupsWidth(xkb_, keycode) != levels ||
        XkbKeyKeyTypeIndex(xkb_, keycode, 0) != (levels == 2 ? XkbTwoLevelIndex : XkbOneLevelIndex))
        return false;
    for (int i = 0; i < levels; ++i)
        if (XkbKeySym(xkb_, keycode, i) != syms[i]) return false;
    return true;
}

bool TypingKeycodes::HoldsOnlyTypingKeySyms(int keycode) const {
    const int n = XkbKeyNumSyms(xkb_, keycode);
    // An empty key is left alone, and so is a key with several groups or any other key type.
    if (n == 0 || XkbKeyNumGroups(xkb_, keycode) != 1) return false;
    const int type = XkbKeyKeyTypeIndex(xkb_, keycode, 0);
    if (type != XkbOneLevelIndex && type != XkbTwoLevelIndex) return false;
    for (int i = 0; i < n; ++i)
        if (!IsTypingKeySym(XkbKeySym(xkb_, keycode, i))) return false;
    return true;
}

void TypingKeycodes::SetKey(int keycode, const KeySym (&syms)[2]) {
    const int levels = LevelsOf(syms);
    KeySym* out = XkbResizeKeySyms(xkb_, keycode, levels);
    XkbSymMapPtr map = &xkb_->map->key_sym_map[keycode];
    // Every group's type is reset first, so no group keeps an old type when the key shrinks.
    std::fill(std::begin(map->kt_index), std::end(map->kt_index), XkbOneLevelIndex);
    // With no keysyms, or when the resize gives no storage, the key is left with no group, and
    // Load then counts it as a spare keycode.
    if (levels == 0 || !out) {
        map->group_info = XkbSetGroupInfo(0, XkbWrapIntoRange, 0);
        map->width = 0;
        return;
    }
    map->kt_index[0] = levels == 2 ? XkbTwoLevelIndex : XkbOneLevelIndex;
    map->group_info = XkbSetGroupInfo(1, XkbWrapIntoRange, 0);
    map->width = static_cast<unsigned char>(levels);
    for (int i = 0; i < levels; ++i) out[i] = syms[i];
}

bool TypingKeycodes::SendMap(int first, int last) {
    if (!slots_.empty()) {
        // every spare keycode in one range, so that each change notice names all of them
        first = std::min(first, slots_.back().keycode);
        last = std::max(last, slots_.front().keycode);
    }
    // Only an empty request with no spare keycodes gets here: nothing is sent.
    if (first > last) return true;
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<unsigned char>(first);
    changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
    const bool sent = XkbChangeMap(display_, xkb_, &changes);
    // Waits for the server, so the new map is in place before any key is pressed on it.
    XSync(display_, False);
    return sent;
}

bool TypingKeycodes::Load() {
    FreeMap();
    if (!display_) return false;
    xkb_ = XkbGetMap(display_, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb_ || !xkb_->map) {
        FreeMap();
        return false;
    }
    std::vector<Slot> fresh;
    // Walking down from the highest keycode keeps fresh, and so slots_, highest first, as SendMap
    // expects. Keycodes that neither still hold their keysyms nor are empty are dropped.
    for (int kc = xkb_->max_key_code; kc >= xkb_->min_key_code; --kc) {
        auto old =
            std::find_if(slots_.begin(), slots_.end(), [kc](const Slot& s) { return s.keycode == kc; });
        // A slot that still holds its keysyms keeps them and its last-use times; only the per-run
        // flags are cleared.
        if (old != slots_.end() && Holds(kc, old->syms)) {
            Slot kept = *old;
            kept.changed = false;
            kept.takenThisRun[0] = kept.takenThisRun[1] = false;
            fresh.push_back(kept);
        } else if (IsEmpty(kc)) {
            Slot slot;
            slot.keycode = kc;
            // An emptied keycode keeps ours, so Take does not add it to the record a second time.
            if (old != slots_.end()) slot.ours = old->ours;
            fresh.push_back(slot);
        }
    }
    slots_ = std::move(fresh);
    return true;
}

std::vector<int> TypingKeycodes::Keycodes() const {
    std::vector<int> out;
    for (const Slot& slot : slots_) out.push_back(slot.keycode);
    return out;
}

TypingKeycodes::Key TypingKeycodes::Take(KeySym sym, Clock::time_point now, bool secondLevel) {
    // A keysym already on a level is reused with no map change; marking it taken stops the third
    // pass below from giving that level away in this run.
    for (Slot& slot : slots_)
        for (int level = 0; level < 2; ++level)
            if (slot.syms[level] == sym) {
                slot.takenThisRun[level] = true;
                return {slot.keycode, level};
            }
    Slot* chosen = nullptr;
    int level = 0;
    // a level never used: first levels first, second levels of keys whose first level is in use after
    for (Slot& slot : slots_)
        if (slot.syms[0] == NoSymbol) {
            chosen = &slot;
            break;
        }
    if (!chosen && secondLevel)
        for (Slot& slot : slots_)
            if (slot.syms[1] == NoSymbol) {
                chosen = &slot;
                level = 1;
                break;
            }
    // else the level unused longest, once it has rested
    if (!chosen) {
        for (Slot& slot : slots_)
            for (int l = 0; l < (secondLevel ? 2 : 1); ++l) {
                // Skips levels used since Load, free levels (the first passes would have taken
                // them), and levels used within kRestTime. Example: a level used at t can be given
                // again from t + 500 ms.
                if (slot.takenThisRun[l] || slot.syms[l] == NoSymbol || now < slot.lastUse[l] + kRestTime)
                    continue;
                if (!chosen || slot.lastUse[l] < chosen->lastUse[level]) {
                    chosen = &slot;
                    level = l;
                }
            }
    }
    // Every level is busy or resting, so the caller gets keycode 0.
    if (!chosen) return {};
    chosen->syms[level] = sym;
    chosen->changed = true;
    chosen->takenThisRun[level] = true;
    // Each keycode is added to the server record only once, when it first becomes ours.
    if (!chosen->ours) record_.Add(chosen->keycode);
    chosen->ours = true;
    return {chosen->keycode, level};
}

bool TypingKeycodes::Apply() {
    bool any = false;
    for (Slot& slot : slots_) {
        if (!slot.changed) continue;
        SetKey(slot.keycode, slot.syms);
        slot.changed = false;
        any = true;
    }
    // The reversed bounds form an empty range, so SendMap sends just the span of spare keycodes;
    // nothing is sent when no slot changed.
    return !any || SendMap(xkb_->max_key_code, xkb_->min_key_code);
}

void TypingKeycodes::Used(const Key& key, Clock::time_point now) {
    for (Slot& slot : slots_)
        if (slot.keycode == key.keycode) slot.lastUse[key.level] = now;
}

void TypingKeycodes::Release() {
    if (!xkb_) return;
    for (Slot& slot : slots_) {
        if (!slot.ours) continue;
        // The emptied slots stay in slots_ as free spare keycodes.
        slot.syms[0] = slot.syms[1] = NoSymbol;
        slot.changed = true;
        slot.ours = false;
    }
    Apply();
    record_.Drop();
}

void TypingKeycodes::ReclaimLeftovers(XErrorTrap& trap) {
    if (!xkb_) return;
    // Starts as an empty range and is widened by each keycode that is emptied.
    int first = xkb_->max_key_code, last = xkb_->min_key_code;
    for (const int keycode : record_.TakeLeftovers(trap)) {
        // Keycodes outside this keyboard's range, and keycodes that hold other keysyms or none,
        // are left as they are.
        if (keycode < xkb_->min_key_code || keycode > xkb_->max_key_code || !HoldsOnlyTypingKeySyms(keycode))
            continue;
        const KeySym empty[2] = {NoSymbol, NoSymbol};
        SetKey(keycode, empty);
        first = std::min(first, keycode);
        last = std::max(last, keycode);
    }
    if (first <= last) {
        SendMap(first, last);
        // Reloading turns the emptied keycodes into free slots.
        Load();  // the emptied keycodes are spare ones now
    }
}

}  // namespace platform::x11
