#pragma once
// For the span of a library call that prints its warnings to the C standard error stream (the barcode
// library prints its internal assertions with fprintf(stderr, ...), libjpeg its warnings likewise): what
// the thread that made the object writes through that stream while the object lives is handed to the
// debug output (platform::DebugPrint) when the object goes.
//
// Only that thread's writes through the stream are caught. The standard error itself (file descriptor 2)
// is never redirected: what other threads write, what anyone writes straight to descriptor 2 (sanitizer
// reports, the C library's heap-corruption messages) and what child processes write reach it at once, as
// always. Should the process end while the thread is inside a span, what the thread had written there goes
// to the standard error first: on a fatal signal of any thread (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL)
// raised on that thread, on a sanitizer's report that ends the process, and on exit() called there.
// _exit() runs nothing of the process on its way out, so what is held then is lost.
//
// How: once, when the program starts (a static initialiser of this module, before main and so before any
// thread), the C library's stderr stream becomes a stream of this module whose writes go to descriptor 2,
// except those of a thread inside a span; fileno(stderr) stays 2. The stream is never swapped back, so no
// thread ever sees it change. When that stream cannot be made, nothing is caught.
#include <string>

namespace platform {

class StderrToDebugOutput {
public:
    StderrToDebugOutput();
    ~StderrToDebugOutput();
    StderrToDebugOutput(const StderrToDebugOutput&) = delete;
    StderrToDebugOutput& operator=(const StderrToDebugOutput&) = delete;

    // Whether the routing stream is in place (false only when it could not be made).
    static bool Routing();

private:
    bool outermost_ = false;  // the first object of its thread: it owns the text caught
    std::string caught_;      // what the thread wrote meanwhile (outermost object only)
};

}  // namespace platform
