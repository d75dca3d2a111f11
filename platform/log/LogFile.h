#pragma once
// Opening the log and debug files without following links. A folder the logs go into may be writable by
// others (the debug folder can be any folder), and the program may run as root: a link, a hard link or a
// file of another user planted under a log's name must never receive the program's text, nor lead a
// write to another file. Thread-safe (plain system calls).
#include <cstdio>
#include <string>

namespace platform {

enum class LogOpen {
    // A new file: a regular file this user owns under that name is removed first, then the file is made
    // anew (mode 0600). Anything else found there (a link, a FIFO, another user's file, also one that
    // appears between the two steps) is left alone and nothing is opened.
    Replace,
    // The file is opened for appending (made, mode 0600, when missing) and used only when it is a regular
    // file of this user's with no other name.
    Append,
};

// A stream open for writing at the end of path, or null. Links are never followed and a FIFO does not
// block the call. The caller closes the stream.
std::FILE* OpenLogFile(const std::string& path, LogOpen how);

// Removes path when it is a regular file this user owns; anything else is left alone.
void RemoveOwnFile(const std::string& path);

// Writes line (with its line end) straight to the standard error's descriptor, once per process for each
// distinct line: for the few words the debug files owe the user when they cannot be written. Straight to
// descriptor 2, so a span that catches the thread's stderr stream (StderrToDebugOutput) cannot take them.
void TellOnce(const std::string& line);

// The line said when the debug file at path cannot be opened (OpenLogFile gave nothing).
std::string DebugFileRefusedLine(const std::string& path);

}  // namespace platform
