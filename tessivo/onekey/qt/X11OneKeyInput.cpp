#include "X11OneKeyInput.h"

#include <chrono>
#include <utility>

#include "HotKeyText.h"
#include "KeyInjector.h"
#include "QtCardTimer.h"
#include "SystemHotKeys.h"
#include "VirtualKeys.h"

namespace {

using platform::x11::KeyInjector;
using platform::x11::SystemHotKeys;

// The hot-key flags of the settings are the X11 layer's modifier flags.
static_assert(unsigned{kHotKeyAlt} == platform::x11::kModAlt &&
              unsigned{kHotKeyCtrl} == platform::x11::kModControl &&
              unsigned{kHotKeyShift} == platform::x11::kModShift);

class Registrar : public HotKeyRegistrar {
public:
    explicit Registrar(SystemHotKeys& hotKeys) : hotKeys_(hotKeys) {}
    bool Register(int id, unsigned modifiers, int vk) override {
        return hotKeys_.Register(id, modifiers, vk);
    }
    void Unregister(int id) override { hotKeys_.Unregister(id); }

private:
    SystemHotKeys& hotKeys_;
};

// On X11 the keys go to the window with the keyboard focus, whichever program owns it.
class Typist : public OneKeyTypist {
public:
    Typist(KeyInjector& keys, SystemHotKeys& hotKeys, std::function<void()> beforeTyping)
        : keys_(keys), hotKeys_(hotKeys), beforeTyping_(std::move(beforeTyping)) {}
    TypedText TypeTextIntoFocus(const std::string& utf8) override { return Type(utf8); }
    TypedText TypeTextIntoForeground(const std::string& utf8) override { return Type(utf8); }
    // the key pressed and released at once (a program killed meanwhile leaves no key down), then the pause
    void PressKey(int vk) override { Press(vk, std::chrono::milliseconds(30)); }
    void PressListKey(int vk) override { Press(vk, std::chrono::milliseconds(5)); }
    bool IsKeyDown(int vk) override { return keys_.IsKeyDown(vk); }
    void PassHeldKeys() override { hotKeys_.PassHeldKeys(); }
    bool ReleaseHeldKeys() override { return hotKeys_.ReleaseHeldKeys(); }

private:
    TypedText Type(const std::string& utf8) {
        if (beforeTyping_) beforeTyping_();
        const KeyInjector::Typed typed = keys_.TypeText(utf8);
        return {typed.bytes, typed.later};
    }
    void Press(int vk, std::chrono::milliseconds pause) {
        if (beforeTyping_) beforeTyping_();
        keys_.PressKey(vk, pause);
    }
    KeyInjector& keys_;
    SystemHotKeys& hotKeys_;
    std::function<void()> beforeTyping_;
};

}  // namespace

struct X11OneKeyInput::Parts {
    Parts(std::string quilletIni, std::string oneKeyIni, const char* displayName, Seams seams)
        : hotKeys(nullptr, displayName),
          keys(displayName),
          registrar(hotKeys),
          typist(keys, hotKeys, std::move(seams.beforeTyping)),
          engine(registrar, typist, timer, std::move(quilletIni), std::move(oneKeyIni)) {
        // keys the user presses after a hot key come after its text
        hotKeys.SetHoldKeys(true, seams.holdLimit.value_or(SystemHotKeys::kHoldLimit));
        keys.SetAroundKeys([this] { hotKeys.SuspendHold(); }, [this] { hotKeys.ResumeHold(); });
    }

    SystemHotKeys hotKeys;
    KeyInjector keys;
    QtCardTimer timer;
    Registrar registrar;
    Typist typist;
    OneKeyInput engine;
};

X11OneKeyInput::X11OneKeyInput(std::string quilletIni, std::string oneKeyIni, QObject* parent,
                               const char* displayName, Seams seams)
    : QObject(parent),
      parts_(std::make_unique<Parts>(std::move(quilletIni), std::move(oneKeyIni), displayName,
                                     std::move(seams))) {
    connect(&parts_->hotKeys, &SystemHotKeys::hotKeyPressed, this,
            [this](int id) { parts_->engine.WMHotKey(id); });
}

X11OneKeyInput::~X11OneKeyInput() = default;

OneKeyInput& X11OneKeyInput::Engine() {
    return parts_->engine;
}

bool X11OneKeyInput::IsAvailable() const {
    return parts_->hotKeys.IsOpen() && parts_->keys.IsOpen();
}

void X11OneKeyInput::HoldHotKeyReading(bool hold) {
    parts_->hotKeys.HoldReading(hold);
}
