// A second X client for the typing tests: a window with two line edits. It prints "ready" once its
// window is active with the first edit focused, then one line "edit1:<text>" or "edit2:<text>" (UTF-8)
// whenever an edit's text changes. It ends when its standard input closes.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("type target");
    auto* layout = new QVBoxLayout(&window);
    auto* edit1 = new QLineEdit(&window);
    auto* edit2 = new QLineEdit(&window);
    layout->addWidget(edit1);
    layout->addWidget(edit2);
    QObject::connect(edit1, &QLineEdit::textChanged, [](const QString& t) { Say("edit1:" + t); });
    QObject::connect(edit2, &QLineEdit::textChanged, [](const QString& t) { Say("edit2:" + t); });

    bool ready = false;
    auto checkReady = [&] {
        if (!ready && window.isActiveWindow() && edit1->hasFocus()) {
            ready = true;
            Say("ready");
        }
    };
    QObject::connect(&app, &QApplication::focusChanged, checkReady);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, checkReady);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
    });

    window.setGeometry(0, 0, 400, 120);
    window.show();
    window.activateWindow();
    edit1->setFocus();
    checkReady();
    return app.exec();
}
