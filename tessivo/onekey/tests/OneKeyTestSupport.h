#pragma once
// Fakes for the one-key input tests: hot-key registrar, typist and ticker, and card records.
#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "../../../orvane/imaging/tests/support/TestFolder.h"
#include "CardRecords.h"
#include "CardTimer.h"
#include "HotKeyText.h"
#include "OneKeyPorts.h"
#include "TextCodec.h"

namespace onekeytest {

class FakeRegistrar : public HotKeyRegistrar {
public:
    bool Register(int id, unsigned modifiers, int vk) override {
        calls.push_back("register " + std::to_string(id));
        if (taken.count(HotKey{vk, modifiers})) return false;
        registered[id] = HotKey{vk, modifiers};
        return true;
    }
    void Unregister(int id) override {
        calls.push_back("unregister " + std::to_string(id));
        registered.erase(id);
    }
    std::map<int, HotKey> registered;
    struct Less {
        bool operator()(const HotKey& a, const HotKey& b) const {
            return std::pair(a.vk, a.modifiers) < std::pair(b.vk, b.modifiers);
        }
    };
    std::set<HotKey, Less> taken;  // keys another program holds
    std::vector<std::string> calls;
};

// Records what it is asked to do as "focus:<text>", "fg:<text>", "key:<vk>", "list:<vk>". A text is typed
// whole unless `parts` says otherwise: each entry limits one call to its first bytes (the rest later).
class FakeTypist : public OneKeyTypist {
public:
    TypedText TypeTextIntoFocus(const std::string& utf8) override { return Type("focus:", utf8); }
    TypedText TypeTextIntoForeground(const std::string& utf8) override { return Type("fg:", utf8); }
    void PressKey(int vk) override { events.push_back("key:" + std::to_string(vk)); }
    void PressListKey(int vk) override { events.push_back("list:" + std::to_string(vk)); }
    bool IsKeyDown(int vk) override { return down.count(vk) > 0; }
    // Refuses the first `refuseReleases` calls (keys still down); notes a release as "release" and a pass
    // as "pass" when logReleases is set.
    void PassHeldKeys() override {
        if (logReleases) events.push_back("pass");
    }
    bool ReleaseHeldKeys() override {
        if (refuseReleases > 0) {
            --refuseReleases;
            return false;
        }
        if (logReleases) events.push_back("release");
        return true;
    }
    // Takes the events so far.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
    std::set<int> down;
    std::deque<size_t> parts;
    int refuseReleases = 0;
    bool logReleases = false;

private:
    TypedText Type(const std::string& kind, const std::string& utf8) {
        size_t n = utf8.size();
        if (!parts.empty()) {
            n = std::min(n, parts.front());
            parts.pop_front();
        }
        if (n > 0) events.push_back(kind + utf8.substr(0, n));
        return {n, n < utf8.size()};
    }
};

// A timer that times out only when told (Tick); it remembers the interval it was started with.
class FakeTicker : public CardTimer {
public:
    void Start(int intervalMs) override {
        active = true;
        interval = intervalMs;
    }
    void Stop() override { active = false; }
    bool IsActive() const override { return active; }
    void Tick() { Fire(); }
    bool active = false;
    int interval = 0;
};

// A card with UTF-8 texts stored as GBK.
struct CardTexts {
    std::string name = "张三", sex = "男", nation = "汉", birth = "19800101", address = "北京市东城区1号",
                id = "11010119800101123X", authority = "东城分局", from = "20100101", to = "20200101";
};
inline CardTextRecord MakeCard(const CardTexts& t = {}) {
    CardTextRecord card{};
    SetCardFieldText(card.name, platform::Utf8ToGbk(t.name));
    SetCardFieldText(card.sex, platform::Utf8ToGbk(t.sex));
    SetCardFieldText(card.nation, platform::Utf8ToGbk(t.nation));
    SetCardFieldText(card.birth, platform::Utf8ToGbk(t.birth));
    SetCardFieldText(card.address, platform::Utf8ToGbk(t.address));
    SetCardFieldText(card.idNumber, t.id);
    SetCardFieldText(card.authority, platform::Utf8ToGbk(t.authority));
    SetCardFieldText(card.validFrom, platform::Utf8ToGbk(t.from));
    SetCardFieldText(card.validTo, platform::Utf8ToGbk(t.to));
    return card;
}

// Writes an INI file from UTF-8 text, stored as GBK with CRLF line ends.
inline void WriteGbkIni(const std::string& path, const std::string& utf8) {
    std::string crlf;
    for (char ch : utf8) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    testsupport::WriteText(path, platform::Utf8ToGbk(crlf));
}

}  // namespace onekeytest
