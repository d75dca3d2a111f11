#pragma once
// The capture layer's process-wide debug log ("QX.log"), used by the preview's decode threads.
//
// The debug files are written only into the folder named by ORVANE_DEBUG_DIR; when it is unset, opening
// does nothing and writes return false (with drive D mapped to the home folder, a fixed path would
// rewrite a file there on every frame).
#include <mutex>
#include <string>

#include "LineLog.h"

class DebugLog {
public:
    static DebugLog& Instance();

    // Opens the log on the file name's last component inside the debug folder, once per process however
    // many threads call it; the first opening deletes the previous run's file.
    void OpenOnce(const std::string& name);
    // False when the log has no path (not opened, or no debug folder), when format is null or when the
    // file cannot be opened; true when the line was written. Thread-safe.
    bool Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The debug folder (ORVANE_DEBUG_DIR), or empty when debug files are off: also when the folder (or a
    // link naming it) belongs to another user, or is missing or no folder, which is said once per folder in
    // one line on the standard error, as no debug file of the program may go there. A debug file that
    // cannot be opened in it (a link or another user's file planted under its name) is said likewise, once
    // (platform::TellOnce).
    static std::string Folder();

private:
    DebugLog() = default;
    std::once_flag once_;
    platform::LineLog log_;
};
