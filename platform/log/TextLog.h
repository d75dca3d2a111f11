#pragma once
// Time-stamped text log of the capture program (the print module's "log.log").
#include "LineLog.h"

class CTextLog {
public:
    // Enables the log and deletes any existing file of that name, so every opening starts a new log.
    void Open(const std::string& name) { log_.Open(name); }
    void SetTimeStamp(bool on) { log_.SetTimeStamp(on); }
    // 0 when no path is set, the format is null or the file cannot be opened; 1 when the log is not
    // enabled (nothing written) or the line was written. Thread-safe per object.
    int Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    platform::LineLog log_;
};
