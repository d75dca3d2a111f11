#include "dialogs/capture/CaptureDialogServices.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "DesktopLinkOpener.h"
#include "QtMessageNotifier.h"
#include "QtPrintBackend.h"

namespace {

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
            return chosen ? chosen->data().toInt() : 0;
        };
    }
}

DesktopServices::~DesktopServices() = default;
