#pragma once
// One-key input on the X11 desktop: the engine (OneKeyInput) with system hot keys (grabs on the root
// window), typing into the focused window (XTest) and the 25 ms input timer (a QtCardTimer). Keys pressed
// after a hot key are held back and reach the focused window after the text it types; the X11 layer's
// hot-key thread gives them back by itself when the text does not come within its hold limit (this
// thread busy, or a modifier held down).
//
// The main window creates one, sets the engine's hooks and calls its registration functions:
//
//   oneKey_ = new X11OneKeyInput(iniStruct.Path(), OneKeyInputPath(), this);
//   OneKeyInput& e = oneKey_->Engine();
//   e.isCardShown = [this] { return !l_Name->text().isEmpty(); };
//   e.shownCard = [this] { return ShownCard.text; };
//   e.printCard = [this] { PrintBtnClick(); };
//   e.reportUnregistered = [this](const std::string& t) { ShowOne(t); };  // a message box
//
// Without an X display (no DISPLAY, or a Wayland session without XWayland) every registration fails and
// is reported, and nothing is typed. GUI thread only.
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OneKeyInput.h"

class X11OneKeyInput : public QObject {
    Q_OBJECT
public:
    // For the tests: how long keys may be held while no hot key is answered (the X11 layer's limit when
    // not given), and a call made just before each text or key is typed (to slow the typing down).
    struct Seams {
        std::optional<std::chrono::milliseconds> holdLimit;
        std::function<void()> beforeTyping;
    };

    // displayName: the X display ($DISPLAY when null or empty).
    X11OneKeyInput(std::string quilletIni, std::string oneKeyIni, QObject* parent = nullptr,
                   const char* displayName = nullptr, Seams seams = {});
    ~X11OneKeyInput() override;

    OneKeyInput& Engine();
    // True when hot keys and typing work (an X display with the XTest extension).
    bool IsAvailable() const;
    // For the tests: while held, the hot-key thread reads no presses (SystemHotKeys::HoldReading).
    void HoldHotKeyReading(bool hold);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
