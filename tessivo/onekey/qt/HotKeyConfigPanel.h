#pragma once
// The hot-key part of the main window's config page: the nine capture edits of the card-field hot keys
// (Edit1 ID number, Edit2 name, Edit3 address, Edit4 print, Edit5 sex, Edit6 birth date, Edit7 issuing
// authority, Edit8 validity, Edit9 nation), the save and clear buttons, and the button that opens the
// one-key input items (TOwnerItemFrm).
#include <QWidget>

#include <array>
#include <functional>

class HotKeyCaptureEdit;
class OneKeyInput;

class HotKeyConfigPanel : public QWidget {
    Q_OBJECT
public:
    // The engine's files are the ones edited; saving goes through the engine.
    static constexpr const char* kSaved = "    配置成功!";
    // Saving failed (Quillet.ini could not be written): never reported as a success.
    static constexpr const char* kNotSaved = "    热键未能写入Quillet.ini!";

    explicit HotKeyConfigPanel(OneKeyInput& engine, QWidget* parent = nullptr);

    // Shows the save confirmation, or kNotSaved (the main window's two-button box; QMessageBox by default).
    std::function<void(const QString&)> showConfirmation;
    // Opens the one-key input items modally (a TOwnerItemFrm by default; tests may replace it).
    std::function<void()> openItems;

    // The edits take the [HotKey] texts (the config page's part of SB_configClick).
    void LoadEdits();
    void sb_SimpleTest1Click();  // save
    void SpeedButton3Click();    // clear the nine edits
    void Button3Click();         // one-key input items (button SpeedButton4)

    // Edit e (1-9).
    HotKeyCaptureEdit* Edit(int e) const { return edits_[static_cast<size_t>(e - 1)]; }

private:
    OneKeyInput& engine_;
    std::array<HotKeyCaptureEdit*, 9> edits_{};
};
