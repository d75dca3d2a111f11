#pragma once
// For the span of a library call that writes its warnings straight to the standard error (the barcode
// library prints its internal assertions with fprintf), while an object lives the process's standard
// error (file descriptor 2) goes into a memory file, and what arrived there is handed to the debug output
// (platform::DebugPrint) when the object goes; the standard error is then what it was before. Objects
// in several threads take turns (a process-wide lock): make them for short calls only, never nested in
// one thread. What other threads write to the standard error meanwhile goes to the debug output as well.
// When the memory file cannot be made, nothing is diverted.
#include <mutex>

namespace platform {

class StderrToDebugOutput {
public:
    StderrToDebugOutput();
    ~StderrToDebugOutput();
    StderrToDebugOutput(const StderrToDebugOutput&) = delete;
    StderrToDebugOutput& operator=(const StderrToDebugOutput&) = delete;

private:
    std::unique_lock<std::mutex> turn_;
    int memory_ = -1;  // the memory file standing in for the standard error
    int saved_ = -1;   // the standard error as it was
};

}  // namespace platform
