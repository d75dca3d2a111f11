// A program on an X display that the server-loss test takes away: a Qt application on the xcb platform
// (which ends the program with status 1 when its connection breaks, from the window thread) with system
// hot keys that hold keys (their thread watches its own connection) and a typist (a third connection).
//   server_loss_client         prints "ready", then runs its event loop
//   server_loss_client busy    prints "ready", then keeps the window thread busy until a line comes on
//                              standard input and the hot-key thread has ended, then runs its event loop:
//                              the hot-key thread meets the server's loss first
// Every exit of the program must come from the window thread: an exit on another thread runs the exit
// handlers beside the window thread's and may crash, so one is reported ("exit on another thread") and
// ends the program with status 3 at once.
#include <sys/syscall.h>
#include <unistd.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "KeyInjector.h"
#include "SystemHotKeys.h"

namespace {

void CheckExitThread() {
    if (::syscall(SYS_gettid) == ::getpid()) return;
    static const char text[] = "exit on another thread\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(3);
}

std::set<std::string> Threads() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

}  // namespace

int main(int argc, char** argv) {
    const bool busy = argc > 1 && std::strcmp(argv[1], "busy") == 0;
    QGuiApplication app(argc, argv);
    std::atexit(CheckExitThread);
    const std::set<std::string> before = Threads();
    platform::x11::SystemHotKeys hotKeys;
    const std::set<std::string> after = Threads();
    platform::x11::KeyInjector keys;
    if (!hotKeys.IsOpen() || !keys.IsOpen() || !hotKeys.SetHoldKeys(true) || !hotKeys.Register(1, 0, 0x78))
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    if (busy) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) return 5;
        // the hot-key thread meets the loss while this thread does not look at its connection
        for (const std::string& id : after) {
            if (before.count(id)) continue;
            while (std::filesystem::exists("/proc/self/task/" + id))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return app.exec() == 0 ? 6 : 7;
}
