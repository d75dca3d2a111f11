#pragma once
// For the span of a library call that prints its warnings to the C standard error stream (the barcode
// library prints its internal assertions with fprintf(stderr, ...), libjpeg its warnings likewise): what
// the thread that made the object writes through that stream while the object lives is handed to the
// debug output (platform::DebugPrint) when the object goes.
//
// Only that thread's writes through the stream are caught. The standard error itself (file descriptor 2)
// is never redirected: what other threads write, what anyone writes straight to descriptor 2 (sanitizer
// reports, the C library's heap-corruption messages) and what child processes write reach it at once, as
// always. Should the thread itself abort inside the span (an assertion of a library it calls), what it
// had written there goes to the standard error before the process ends.
//
// How: while any object lives, the C library's stderr stream is a stream of this module whose writes go
// to the standard error, except those of a thread inside a span. Objects may live in several threads at
// once and nest in one thread. When that stream cannot be made, nothing is caught.
#include <string>

namespace platform {

class StderrToDebugOutput {
public:
    StderrToDebugOutput();
    ~StderrToDebugOutput();
    StderrToDebugOutput(const StderrToDebugOutput&) = delete;
    StderrToDebugOutput& operator=(const StderrToDebugOutput&) = delete;

private:
    bool active_ = false;     // this object put the stream in place (or found it there)
    bool outermost_ = false;  // the first object of its thread: it owns the text caught
    std::string caught_;      // what the thread wrote meanwhile (outermost object only)
};

}  // namespace platform
