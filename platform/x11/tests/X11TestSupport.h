#pragma once
// Test support for the X11 tests: one QCoreApplication per test program, the typing target
// (x11_type_target) as a child process on the same X display, and a wait for conditions that keeps the
// calling thread's Qt events flowing (socket notifiers, timers).
//
// Xvfb may reset, or never answer, a connection opened right after another client's connection was
// closed (seen with 21.1 on Debian 12). The X11 tests therefore open every X client of a test program
// before any of them closes, and close them only at its end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace x11test {

// The hot keys' socket notifiers and the input timer need an event loop: one QCoreApplication lives
// from before the first test to after the last.
class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = "x11_tests";
        static char* argv[] = {arg0, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

// Hang guard of every wait: generous, a wait normally ends as soon as its condition holds.
constexpr int kHangGuardMs = 90000;

// Runs the thread's events until condition() holds; false when the hang guard expired first.
inline bool WaitUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > kHangGuardMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class TypeTarget {
public:
    explicit TypeTarget(const QString& program) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_IM_MODULE");
        env.remove("XMODIFIERS");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
                if (line == "ready")
                    ready_ = true;
                else if (line.startsWith("edit1:"))
                    edit1_ = line.mid(6);
                else if (line.startsWith("edit2:"))
                    edit2_ = line.mid(6);
            }
        });
        process_.start(program, QStringList());
    }
    ~TypeTarget() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Waits until the target's window is active with its first edit focused.
    bool WaitReady() {
        return WaitUntil([this] { return ready_ || process_.state() == QProcess::NotRunning; }) && ready_;
    }
    bool WaitEdit1(const QString& text) {
        return WaitUntil([&] { return edit1_ == text; });
    }
    bool WaitEdit2(const QString& text) {
        return WaitUntil([&] { return edit2_ == text; });
    }
    const QString& Edit1() const { return edit1_; }
    const QString& Edit2() const { return edit2_; }

private:
    QProcess process_;
    bool ready_ = false;
    QString edit1_, edit2_;
};

}  // namespace x11test
