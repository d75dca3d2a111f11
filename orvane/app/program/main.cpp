// Orvane, the document camera program. It needs a desktop (X11 or Wayland): without one it says so and
// ends with status 1 instead of letting the window system layer abort.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "main/COrvaneApp.h"

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fprintf(
            stderr,
            "orvane needs a desktop: no X11 (DISPLAY) or Wayland (WAYLAND_DISPLAY) display is set.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    COrvaneApp theApp;
    theApp.InitInstance();
    return 0;
}
