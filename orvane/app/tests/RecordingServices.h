#pragma once
// Recording stand-ins for the services the application's windows use: message boxes, the desktop's
// opener, the main window and a thumbnail owner.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CSystemInfo.h"
#include "ILinkOpener.h"
#include "IMainWindow.h"
#include "save/MessageNotifier.h"
#include "controls/CThumbItem.h"

namespace apptest {

struct ShownMessage {
    std::string text;
    std::string caption;
    imaging::MessageIcon icon;
};

class RecordingBoxes : public imaging::MessageNotifier {
public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     imaging::MessageIcon icon) override {
        shown.push_back({text, caption, icon});
        if (auto action = std::exchange(whileShown, nullptr)) action();
    }
    std::vector<ShownMessage> shown;
    // Runs once, while the next box shows (a real box is modal: it runs an event loop of its own).
    std::function<void()> whileShown;
};

class RecordingOpener : public ILinkOpener {
public:
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return handedOver;
    }
    std::vector<std::string> opened;
    bool handedOver = true;  // false: as on a desktop without a handler (no file manager)
};

class FakeMainWindow : public IMainWindow {
public:
    void GetSystemInfo(CSystemInfo& out) const override { out = settings; }
    void SetPrefixList(const std::string& text) override {
        settings.prefixList = text;
        prefixLists.push_back(text);
    }
    CSystemInfo settings;
    std::vector<std::string> prefixLists;
};

struct PostedMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const PostedMessage&) const = default;
};

class RecordingThumbOwner : public IThumbOwner {
public:
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        posted.push_back({message, wParam, lParam});
    }
    void InvalidateArea(const IntRect& area) override { invalidated.push_back(area); }
    void ShowHandCursor() override { ++handCursors; }
    ILinkOpener& Opener() override { return opener; }

    std::vector<PostedMessage> posted;
    std::vector<IntRect> invalidated;
    int handCursors = 0;
    RecordingOpener opener;
};

}  // namespace apptest
