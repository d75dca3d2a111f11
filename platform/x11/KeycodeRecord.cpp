#include "KeycodeRecord.h"

#include <X11/Xatom.h>

#include <random>

namespace platform::x11 {
namespace {

constexpr size_t kFields = 3;

}  // namespace

KeycodeRecord::KeycodeRecord(Display* display, const char* recordProperty, const char* tokenProperty)
    : display_(display) {
    if (!display_) return;
    marker_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, InputOnly,
                            CopyFromParent, 0, nullptr);
    recordAtom_ = XInternAtom(display_, recordProperty, False);
    tokenAtom_ = XInternAtom(display_, tokenProperty, False);
    token_ = static_cast<long>(std::random_device{}() & 0x7FFFFFFF);
    XChangeProperty(display_, marker_, tokenAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&token_), 1);
}

KeycodeRecord::~KeycodeRecord() {
    if (display_ && marker_) XDestroyWindow(display_, marker_);
}

std::vector<long> KeycodeRecord::ReadProperty(Window window, Atom property) const {
    std::vector<long> values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 65536, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return values;
}

std::vector<long> KeycodeRecord::Read() const {
    std::vector<long> record = ReadProperty(DefaultRootWindow(display_), recordAtom_);
    record.resize(record.size() - record.size() % kFields);
    return record;
}

void KeycodeRecord::Write(const std::vector<long>& record) {
    const Window root = DefaultRootWindow(display_);
    if (record.empty()) {
        XDeleteProperty(display_, root, recordAtom_);
        return;
    }
    XChangeProperty(display_, root, recordAtom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(record.data()), static_cast<int>(record.size()));
}

bool KeycodeRecord::IsOurs(const long* entry) const {
    return entry[0] == static_cast<long>(marker_) && entry[1] == token_;
}

bool KeycodeRecord::Exists(const long* entry, XErrorTrap& trap) const {
    if (IsOurs(entry)) return true;
    // a window that is gone answers BadWindow
    const std::vector<long> token = ReadProperty(static_cast<Window>(entry[0]), tokenAtom_);
    trap.Sync();
    return token.size() == 1 && token[0] == entry[1];
}

void KeycodeRecord::Add(int keycode) {
    if (!display_) return;
    const long entry[kFields] = {static_cast<long>(marker_), token_, keycode};
    XChangeProperty(display_, DefaultRootWindow(display_), recordAtom_, XA_CARDINAL, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(entry), kFields);
}

void KeycodeRecord::Set(const std::vector<int>& keycodes) {
    if (!display_) return;
    const std::vector<long> record = Read();
    std::vector<long> kept;
    for (size_t i = 0; i < record.size(); i += kFields)
        if (!IsOurs(&record[i])) kept.insert(kept.end(), &record[i], &record[i] + kFields);
    if (kept.size() == record.size() && keycodes.empty()) return;
    for (int keycode : keycodes) kept.insert(kept.end(), {static_cast<long>(marker_), token_, keycode});
    Write(kept);
}

std::vector<int> KeycodeRecord::TakeLeftovers(XErrorTrap& trap) {
    std::vector<int> leftovers;
    if (!display_) return leftovers;
    const std::vector<long> record = Read();
    std::vector<long> kept;
    for (size_t i = 0; i < record.size(); i += kFields) {
        if (Exists(&record[i], trap)) {
            kept.insert(kept.end(), &record[i], &record[i] + kFields);
        } else {
            leftovers.push_back(static_cast<int>(record[i + 2]));
        }
    }
    if (kept.size() != record.size()) Write(kept);
    return leftovers;
}

}  // namespace platform::x11
