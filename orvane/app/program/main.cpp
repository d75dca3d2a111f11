// Orvane, the document camera program. It needs a desktop (X11 or Wayland): without one it says so and
// ends with status 1 instead of letting the window system layer abort.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ProgramStart.h"
#include "QtMessageNotifier.h"
#include "dialogs/DialogPlacement.h"
#include "main/COrvaneApp.h"
#include "main/COrvaneDlg.h"
#include "main/LibraryMessages.h"
#include "main/QtDebugMessages.h"
#include "source/QtCameraPropertyPages.h"
#include "source/usb/UsbCameraHost.h"

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareOrvaneStart();
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(
            stderr,
            "orvane needs a desktop: no X11 (DISPLAY) or Wayland (WAYLAND_DISPLAY) display is set.\n");
        return 1;
    }
    SendQtMessagesToDebugOutput();
    SendLibraryMessagesToDebugOutput();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    DialogPlacement::Install();
    // What the USB cameras need from the program: the settings pages, message boxes and the message
    // pump of the still-picture wait. Installed before the first camera source is made.
    static CQtCameraPropertyPages pages;
    UsbCameraHost host;
    host.propertyPages = &pages;
    host.messageBox = [](const std::string& text) {
        QtMessageNotifier().ShowMessage(text, std::string(), imaging::MessageIcon::None);
    };
    host.pumpMessages = [] { COrvaneDlg::PumpMessages(); };
    SetDefaultUsbCameraHost(host);
    COrvaneApp theApp;
    theApp.InitInstance();
    return 0;
}
