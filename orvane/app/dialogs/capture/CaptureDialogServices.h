#pragma once
// The machine services of the capture dialogs: message boxes, the desktop's opener, the printer, pop-up
// menus and questions. Tests replace them with recording doubles; null or empty members get the desktop's own
// (FillDesktopServices). GUI thread only.
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ILinkOpener.h"
#include "print/PrintBackend.h"
#include "save/MessageNotifier.h"

class QWidget;

// One menu entry: its command number and text; a command of 0 opens a sub-menu of the entries in sub.
struct MenuEntry {
    int command = 0;
    QString text;
    std::vector<MenuEntry> sub;
};

struct CaptureDialogServices {
    imaging::MessageNotifier* boxes = nullptr;
    ILinkOpener* opener = nullptr;
    imaging::PrintBackend* printer = nullptr;
    // Pops up menu menuId with entries at globalPos (screen coordinates) and returns the chosen command,
    // 0 when none was chosen.
    std::function<int(int menuId, const std::vector<MenuEntry>& entries, QPoint globalPos)> popupMenu;
    // Asks text with one button per answer and returns the index of the answer chosen; closing the box
    // without one (Escape, its close box) gives the last.
    std::function<int(const QString& text, const std::vector<QString>& answers)> ask;
};

// The desktop's services behind the members left null or empty; keeps the objects it made.
class DesktopServices {
public:
    // parent: the owner of boxes, menus and printer dialogs (may be null).
    DesktopServices(CaptureDialogServices services, QWidget* parent);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    imaging::MessageNotifier& Boxes() const { return *services_.boxes; }
    ILinkOpener& Opener() const { return *services_.opener; }
    imaging::PrintBackend* Printer() const { return services_.printer; }
    int PopupMenu(int menuId, const std::vector<MenuEntry>& entries, QPoint globalPos) const {
        return services_.popupMenu(menuId, entries, globalPos);
    }
    int Ask(const QString& text, const std::vector<QString>& answers) const {
        return services_.ask(text, answers);
    }

private:
    CaptureDialogServices services_;
    std::unique_ptr<imaging::MessageNotifier> ownBoxes_;
    std::unique_ptr<ILinkOpener> ownOpener_;
    std::unique_ptr<imaging::PrintBackend> ownPrinter_;
};
