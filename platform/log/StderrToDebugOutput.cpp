#include "StderrToDebugOutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "DebugOutput.h"

namespace platform {

namespace {

// The text the calling thread's spans catch: the outermost object's, null outside a span. Also read by
// the abort handler on the aborting thread.
thread_local std::string* t_caught = nullptr;

std::mutex g_lock;                 // guards the counts and the stream swap
int g_spans = 0;                   // objects alive in all threads that put the stream in place
FILE* g_stream = nullptr;          // the routing stream: made once, never closed, as a thread that read the
                                   // stderr pointer just before it was put back may still write through it
FILE* g_replaced = nullptr;        // the stream it stands in for while spans live
struct sigaction g_previousAbort;  // the SIGABRT action found when the handler was installed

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
        caught->append(data, size);
    } else {
        const int saved = errno;
        WriteAll(STDERR_FILENO, data, size);
        errno = saved;
    }
    return static_cast<ssize_t>(size);
}

// An abort on a thread inside a span (a library's failed assertion, printed through the stream it
// caught) first says what that thread had written there, then goes on as before.
void OnAbort(int signal, siginfo_t* info, void* context) {
    if (std::string* caught = t_caught) {
        t_caught = nullptr;
        WriteAll(STDERR_FILENO, caught->data(), caught->size());
    }
    if (g_previousAbort.sa_flags & SA_SIGINFO) {
        if (g_previousAbort.sa_sigaction) g_previousAbort.sa_sigaction(signal, info, context);
    } else if (g_previousAbort.sa_handler == SIG_DFL) {
        // the default action: end the process as it would have ended
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(SIGABRT, &dfl, nullptr);
        ::raise(SIGABRT);
    } else if (g_previousAbort.sa_handler != SIG_IGN) {
        g_previousAbort.sa_handler(signal);
    }
}

// Makes the routing stream and installs the abort handler, once; false when the stream cannot be made.
bool Prepare() {
    static const bool ready = [] {
        cookie_io_functions_t functions{};
        functions.write = &RoutedWrite;
        g_stream = ::fopencookie(nullptr, "w", functions);
        if (!g_stream) return false;
        std::setvbuf(g_stream, nullptr, _IONBF, 0);
        struct sigaction action {};
        action.sa_sigaction = &OnAbort;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGABRT, &action, &g_previousAbort);
        return true;
    }();
    return ready;
}

}  // namespace

StderrToDebugOutput::StderrToDebugOutput() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!Prepare()) return;
    if (g_spans++ == 0) {
        std::fflush(stderr);
        g_replaced = stderr;
        __atomic_store_n(&stderr, g_stream, __ATOMIC_SEQ_CST);
    }
    active_ = true;
    if (!t_caught) {
        outermost_ = true;
        t_caught = &caught_;
    }
}

StderrToDebugOutput::~StderrToDebugOutput() {
    if (!active_) return;
    if (outermost_) t_caught = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (--g_spans == 0 && __atomic_load_n(&stderr, __ATOMIC_SEQ_CST) == g_stream)
            __atomic_store_n(&stderr, g_replaced, __ATOMIC_SEQ_CST);
    }
    if (outermost_ && !caught_.empty()) DebugPrint("%s", caught_.c_str());
}

}  // namespace platform
