#pragma once
// The prefix combobox of the main window: the prefixes, then "...", which opens the prefix-list editor
// (CDialogFileName, in the main window's UI language). When the user ends a selection on a prefix other than
// the current one, it becomes current and the combobox sends WM_RESET_COUNTER (both parameters 0) to the main
// window through SendToMainWindow, which the main window connects directly so the counter is reset before the
// combobox goes on. The remembered selection is RememberedPrefixSelection(). GUI thread only.
#include <QComboBox>
#include <string>
#include <vector>

#include "IMainWindow.h"
#include "save/MessageNotifier.h"
#include "controls/PrefixChoice.h"

class CMyComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CMyComboBox(QWidget* parent = nullptr);

    // Fills the list with entries (the prefixes, then "...") and selects entry selected (-1: none). The
    // selected prefix is the one in use, so it counts as current.
    void SetPrefixes(const std::vector<std::string>& entries, int selected);
    // What the prefix editor works with; not owned.
    void SetEditorServices(IMainWindow* mainWindow, imaging::MessageNotifier* boxes);
    // Runs editor instead of the prefix editor dialog (empty: the dialog again).
    void SetEditor(PrefixChoice::Editor editor) { editor_ = std::move(editor); }

    const std::vector<std::string>& Items() const { return choice_.items; }
    const std::string& CurrentPrefix() const { return choice_.currentPrefix; }

    // The user ended a selection (the combobox's activation).
    void OnSelEndOk();

signals:
    void SendToMainWindow(int message, qintptr wParam, qintptr lParam);

private:
    bool RunEditor(std::vector<std::string>& prefixes);
    void Fill(int selected);

    PrefixChoice choice_;
    PrefixChoice::Editor editor_;
    IMainWindow* mainWindow_ = nullptr;
    imaging::MessageNotifier* boxes_ = nullptr;
};
