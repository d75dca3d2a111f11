#pragma once
// Append-only text log shared by the capture program's logs: each line is formatted printf-style into a
// 3000-byte buffer (longer text is cut to 2999 bytes), optionally prefixed with the local time
// "%m/%d/%Y %H:%M:%S : ", and appended to the file, which is opened and closed for every line so it stays
// readable while the program runs. One lock serialises the writes of one object; opening deletes an
// earlier file of that name, so every opening starts a new log. Two objects on one file are not
// coordinated. The file is opened without following links and written only while it is a regular file
// of this user's (see LogFile.h): a link or another user's file under the log's name stays untouched.
#include <cstdarg>
#include <mutex>
#include <string>

namespace platform {

class LineLog {
public:
    enum class WriteResult { NoPath, Disabled, BadFormat, OpenFailed, Written };

    LineLog() = default;
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;

    // Enables the log on path and deletes a regular file of this user's there. Not locked: call before
    // writing.
    void Open(const std::string& path);
    void SetTimeStamp(bool on) { timeStamp_ = on; }
    bool IsOpen() const { return enabled_; }
    const std::string& Path() const { return path_; }

    WriteResult WriteV(const char* format, va_list args);

private:
    std::mutex lock_;
    std::string path_;
    bool enabled_ = false;
    bool timeStamp_ = false;
    char buffer_[3000] = {};
};

}  // namespace platform
