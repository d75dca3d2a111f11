#include "StderrToDebugOutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DebugOutput.h"

// The sanitizer runtimes' hook for their last moment before they end the process; present only in a
// sanitizer build.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace platform {

namespace {

// The text the calling thread's spans catch: the outermost object's, null outside a span. Also read on the
// way out of the process (fatal signal, sanitizer report, exit) by the thread that ends it.
thread_local std::string* t_caught = nullptr;
// Set while the thread appends to its text, so a fault in the middle of that append does not read a
// string half changed.
thread_local bool t_appending = false;

FILE* g_stream = nullptr;  // the routing stream: made once at start, never closed

constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

ssize_t RoutedWrite(void*, const char* data, size_t size) {
    if (std::string* caught = t_caught) {
        t_appending = true;
        caught->append(data, size);
        t_appending = false;
    } else {
        const int saved = errno;
        WriteAll(STDERR_FILENO, data, size);
        errno = saved;
    }
    return static_cast<ssize_t>(size);
}

// The calling thread is ending the process: what it holds goes to the standard error, once.
void SayWhatIsHeld() {
    std::string* caught = t_caught;
    t_caught = nullptr;
    if (caught && !t_appending) {
        const int saved = errno;
        WriteAll(STDERR_FILENO, caught->data(), caught->size());
        errno = saved;
    }
}

// A fatal signal on a thread inside a span first says what that thread had written there, then goes on as
// the action found before would have.
void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    SayWhatIsHeld();
    size_t i = 0;
    while (kFatalSignals[i] != signal) ++i;
    const struct sigaction& previous = g_previous[i];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler == SIG_IGN && signal == SIGABRT) {
        return;  // abort() ends the process by itself
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default action: end the process as it would have ended (a fault ignored would only recur).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
}

// Puts the routing stream in place and the last-word hooks with it. Runs once, from the static
// initialiser below, before main.
bool Install() {
    cookie_io_functions_t functions{};
    functions.write = &RoutedWrite;
    g_stream = ::fopencookie(nullptr, "w", functions);
    if (!g_stream) return false;
    std::setvbuf(g_stream, nullptr, _IONBF, 0);
#ifdef __GLIBC__
    // The stream writes to descriptor 2 and says so: callers that ask for fileno(stderr) (to dup it, to
    // test it for a terminal) get 2 as before. The C library uses the number only to answer fileno().
    g_stream->_fileno = STDERR_FILENO;
#endif
    std::fflush(stderr);
    stderr = g_stream;

    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i) {
        struct sigaction action {};
        action.sa_sigaction = &OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(&SayWhatIsHeld);
    std::atexit(&SayWhatIsHeld);
    std::at_quick_exit(&SayWhatIsHeld);
    return true;
}

const bool g_routing = Install();

}  // namespace

bool StderrToDebugOutput::Routing() {
    return g_routing;
}

StderrToDebugOutput::StderrToDebugOutput() {
    if (!g_routing || t_caught) return;
    outermost_ = true;
    t_caught = &caught_;
}

StderrToDebugOutput::~StderrToDebugOutput() {
    if (!outermost_) return;
    t_caught = nullptr;
    if (!caught_.empty()) DebugPrint("%s", caught_.c_str());
}

}  // namespace platform
