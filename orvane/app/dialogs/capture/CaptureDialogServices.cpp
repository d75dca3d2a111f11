/*
 * Fills each service left null or empty with a desktop implementation. Objects made here are held
 * in the unique_ptr members, so they live exactly as long as this DesktopServices. The menu and
 * question callbacks build a QMenu or QMessageBox on each call, parented through a QPointer, so a
 * parent destroyed in the meantime yields a box without a parent.
 */
#include "dialogs/capture/CaptureDialogServices.h"

#include <algorithm>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>

#include "DesktopLinkOpener.h"
#include "QtMessageNotifier.h"
#include "QtPrintBackend.h"

namespace {

// This is recursive: a command of 0 becomes a sub-menu filled from sub, and every other entry
// stores its command in the action's data for the popup to read back. Example: {0, "Open",
// [{32773, "Browse"}]} gives a sub-menu "Open" holding one action with data 32773.
void AddEntries(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.command == 0) {
            AddEntries(*menu.addMenu(entry.text), entry.sub);
        } else {
            menu.addAction(entry.text)->setData(entry.command);
        }
    }
}

}  // namespace

DesktopServices::DesktopServices(CaptureDialogServices services, QWidget* parent)
    : services_(std::move(services)) {
    if (!services_.boxes) {
        ownBoxes_ = std::make_unique<QtMessageNotifier>();
        services_.boxes = ownBoxes_.get();
    }
    if (!services_.opener) {
        ownOpener_ = std::make_unique<DesktopLinkOpener>();
        services_.opener = ownOpener_.get();
    }
    if (!services_.printer) {
        ownPrinter_ = std::make_unique<QtPrintBackend>(parent);
        services_.printer = ownPrinter_.get();
    }
    if (!services_.popupMenu) {
        QPointer<QWidget> owner(parent);
        services_.popupMenu = [owner](int, const std::vector<MenuEntry>& entries, QPoint globalPos) {
            QMenu menu(owner.data());
            AddEntries(menu, entries);
            QAction* chosen = menu.exec(globalPos);
            // Dismissing the menu without a choice gives a null action, hence 0.
            return chosen ? chosen->data().toInt() : 0;
        };
    }
    if (!services_.ask) {
        QPointer<QWidget> owner(parent);
        services_.ask = [owner](const QString& text, const std::vector<QString>& answers) {
            QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, owner.data());
            std::vector<QPushButton*> buttons;
            for (const QString& answer : answers)
                buttons.push_back(box.addButton(answer, QMessageBox::ActionRole));
            if (!buttons.empty()) {
                // The last answer is both the default and the Escape button.
                box.setDefaultButton(buttons.back());
                box.setEscapeButton(buttons.back());
            }
            box.exec();
            const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
            // A box closed without any of the added buttons gives the last index, which is -1 when
            // there were no answers.
            return chosen == buttons.end() ? static_cast<int>(answers.size()) - 1
                                           : static_cast<int>(chosen - buttons.begin());
        };
    }
}

DesktopServices::~DesktopServices() = default;
