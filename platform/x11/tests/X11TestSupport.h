#pragma once
// Test support for the X11 tests: one QCoreApplication per test program, the typing target
// (x11_type_target), the key recorder (x11_key_recorder) and the test client (x11_test_client) as child
// processes on the same X display, and a wait for conditions that keeps the calling thread's Qt events
// flowing (socket notifiers, timers).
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

#include <cstdio>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KeyInjector.h"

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

// A test program's X clients (a struct of them), opened after the QCoreApplication and closed before it,
// from the first test to the end of the last.
template <typename Clients>
class ClientsEnvironment : public CoreAppEnvironment {
public:
    void SetUp() override {
        CoreAppEnvironment::SetUp();
        clients = std::make_unique<Clients>();
    }
    void TearDown() override {
        clients.reset();
        CoreAppEnvironment::TearDown();
    }
    static inline std::unique_ptr<Clients> clients;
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

// A helper program that answers lines: its output lines are collected as they come.
class ChildProgram {
public:
    explicit ChildProgram(const QString& program,
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_.push_back(QString::fromUtf8(process_.readLine()).chopped(1).toStdString());
        });
        process_.start(program, QStringList());
    }
    ~ChildProgram() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    void Send(const std::string& line) { process_.write(QByteArray::fromStdString(line + "\n")); }
    // Sends line and waits for the answer (the next line after those read so far).
    std::string Ask(const std::string& line) {
        const size_t before = lines_.size();
        Send(line);
        if (!WaitUntil([&] { return lines_.size() > before || process_.state() == QProcess::NotRunning; }) ||
            lines_.size() <= before)
            return {};
        return lines_[before];
    }
    // As Ask and WaitUntil, but nothing else of this thread runs meanwhile (its timers, queued calls and
    // socket notifiers wait, as behind a window that is busy): only this program's answers are read.
    std::string AskBlocked(const std::string& line) {
        const size_t before = lines_.size();
        Send(line);
        process_.waitForBytesWritten(kHangGuardMs);
        if (!WaitBlocked([&] { return lines_.size() > before; })) return {};
        return lines_[before];
    }
    bool WaitBlocked(const std::function<bool()>& condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > kHangGuardMs || process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(100);
        }
        return true;
    }
    // Ends the program at once, as a kill does, and waits until it is gone.
    void Kill() {
        process_.kill();
        process_.waitForFinished();
    }
    const std::vector<std::string>& Lines() const { return lines_; }
    bool Running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
    std::vector<std::string> lines_;
};

// The typing target: "ready" once its window is active with its first edit focused, then each edit's
// text whenever it changes.
class TypeTarget : public ChildProgram {
public:
    explicit TypeTarget(const QString& program) : ChildProgram(program, QtEnvironment()) {}

    // Waits until the target's window is active with its first edit focused.
    bool WaitReady() {
        const auto ready = [this] {
            return std::find(Lines().begin(), Lines().end(), "ready") != Lines().end();
        };
        return WaitUntil([&] { return ready() || !Running(); }) && ready();
    }
    bool WaitEdit1(const QString& text) {
        return WaitUntil([&] { return Edit1() == text; });
    }
    bool WaitEdit2(const QString& text) {
        return WaitUntil([&] { return Edit2() == text; });
    }
    QString Edit1() const { return Last("edit1:"); }
    QString Edit2() const { return Last("edit2:"); }

private:
    static QProcessEnvironment QtEnvironment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("QT_IM_MODULE");
        env.remove("XMODIFIERS");
        return env;
    }
    QString Last(const std::string& prefix) const {
        for (auto it = Lines().rbegin(); it != Lines().rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return QString::fromStdString(it->substr(prefix.size()));
        return {};
    }
};

// The key recorder: the keysyms of the key presses its window got, in order.
class KeyRecorder : public ChildProgram {
public:
    explicit KeyRecorder(const QString& program) : ChildProgram(program) {}
    bool WaitReady() {
        return WaitUntil([this] { return !Lines().empty() || !Running(); }) && !Lines().empty() &&
               Lines().front() == "ready";
    }
    std::vector<unsigned long> KeySyms() const {
        std::vector<unsigned long> syms;
        for (const std::string& line : Lines())
            if (line.rfind("key ", 0) == 0) syms.push_back(std::stoul(line.substr(4), nullptr, 16));
        return syms;
    }
};

// The text the keysyms type: Latin-1 and Unicode keysyms as their characters, Return as "\n", a key
// without a keysym as "<0>"; modifier keys are left out, every other keysym shows as <hex>.
inline std::string TextOf(const std::vector<unsigned long>& syms) {
    std::string out;
    for (unsigned long sym : syms) {
        if (sym >= 0xFFE1 && sym <= 0xFFEE) continue;  // Shift, Control, Caps Lock, Meta, Alt
        char32_t cp = 0;
        if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) cp = static_cast<char32_t>(sym);
        if (sym >= 0x01000100 && sym <= 0x0110FFFF) cp = static_cast<char32_t>(sym & 0xFFFFFF);
        if (sym == 0xFF0D) cp = U'\n';
        if (cp) {
            out += QString::fromUcs4(&cp, 1).toStdString();
        } else {
            char hex[24];
            std::snprintf(hex, sizeof hex, "<%lx>", sym);
            out += hex;
        }
    }
    return out;
}

// Types the whole text, waiting while the injector asks for later; false when it could not.
inline bool TypeAll(platform::x11::KeyInjector& keys, std::string text) {
    return WaitUntil([&] {
               const platform::x11::KeyInjector::Typed typed = keys.TypeText(text);
               text.erase(0, typed.bytes);
               return text.empty() || !typed.later;
           }) &&
           text.empty();
}

}  // namespace x11test
