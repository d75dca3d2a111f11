/*
 * Keeps the prefix list in a PrefixChoice and mirrors it into the combobox. On activation,
 * OnSelEndOk lets PrefixChoice pick the new selection, runs the editor through RunEditor when
 * asked, refills or reselects with signals blocked, and may ask the main window to reset the
 * counter.
 */
#include "controls/CMyComboBox.h"

#include "OrvaneMessages.h"
#include "ControlIds.h"
#include "dialogs/CDialogFileName.h"

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent) {
    Named(this, 1099);
    connect(this, &QComboBox::activated, this, [this](int) { OnSelEndOk(); });
}

void CMyComboBox::Fill(int selected) {
    // Blocking signals keeps clear and addItem from firing index-change notifications while the
    // list is rebuilt.
    const QSignalBlocker block(this);
    clear();
    for (const std::string& item : choice_.items) addItem(QString::fromStdString(item));
    setCurrentIndex(selected);
}

void CMyComboBox::SetPrefixes(const std::vector<std::string>& entries, int selected) {
    choice_.items = entries;
    // An out-of-range selected leaves the current prefix unchanged.
    if (selected >= 0 && selected < static_cast<int>(entries.size()))
        choice_.currentPrefix = entries[selected];
    Fill(selected);
}

void CMyComboBox::SetEditorServices(IMainWindow* mainWindow, imaging::MessageNotifier* boxes) {
    mainWindow_ = mainWindow;
    boxes_ = boxes;
}

bool CMyComboBox::RunEditor(std::vector<std::string>& prefixes) {
    // An injected editor takes precedence. Without the services, the result counts as not edited.
    if (editor_) return editor_(prefixes);
    if (mainWindow_ == nullptr || boxes_ == nullptr) return false;
    // its refusals in the user's language
    CSystemInfo settings;
    mainWindow_->GetSystemInfo(settings);
    CDialogFileName dialog(nullptr, settings.language, *mainWindow_, *boxes_);
    if (dialog.exec() != QDialog::Accepted) return false;
    prefixes = dialog.prefixes;
    return true;
}

void CMyComboBox::OnSelEndOk() {
    const int sel = currentIndex();
    // The last entry is the editor entry.
    if (sel == count() - 1) {
        // the remembered prefix shows again while the editor runs
        const QSignalBlocker block(this);
        setCurrentIndex(RememberedPrefixSelection());
    }
    const PrefixChoice::Outcome out = choice_.SelectionEnded(
        sel, RememberedPrefixSelection(), [this](std::vector<std::string>& p) { return RunEditor(p); });
    if (out.itemsReplaced) {
        Fill(out.select);
    } else {
        const QSignalBlocker block(this);
        setCurrentIndex(out.select);
    }
    if (out.resetCounter) emit SendToMainWindow(static_cast<int>(WM_RESET_COUNTER), 0, 0);
}
