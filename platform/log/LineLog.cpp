/*
 * Open only records the path and removes the earlier file. Each WriteV formats into the shared
 * buffer under the lock, then opens the file, writes one line and closes it again.
 */
#include "LineLog.h"

#include <cstdio>
#include <ctime>

#include "LogFile.h"

namespace platform {

void LineLog::Open(const std::string& path) {
    enabled_ = true;
    path_ = path;
    RemoveOwnFile(path_);
}

LineLog::WriteResult LineLog::WriteV(const char* format, va_list args) {
    if (path_.empty()) return WriteResult::NoPath;
    if (!enabled_) return WriteResult::Disabled;
    if (format == nullptr) return WriteResult::BadFormat;
    std::lock_guard<std::mutex> guard(lock_);
    // A formatting error writes an empty line rather than the previous line's text left in the
    // buffer.
    if (std::vsnprintf(buffer_, sizeof buffer_, format, args) < 0) buffer_[0] = '\0';
    std::FILE* f = OpenLogFile(path_, LogOpen::Append);
    if (f == nullptr) return WriteResult::OpenFailed;
    if (timeStamp_) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &local);
        std::fprintf(f, "%s : ", stamp);
    }
    std::fprintf(f, "%s\n", buffer_);
    std::fclose(f);
    return WriteResult::Written;
}

}  // namespace platform
