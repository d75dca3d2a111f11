/*
 * Formats each call's whole text first, then writes it to stdout.log in the debug folder under one
 * process-wide lock. The first call for a path in a process opens it with Replace, and later calls
 * use Append.
 */
#include "DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

#include "DebugLog.h"
#include "LogFile.h"

namespace platform {

namespace {

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::string DebugOutputPath() {
    const std::string folder = DebugLog::Folder();
    return folder.empty() ? std::string() : folder + "/stdout.log";
}

void DebugPrint(const char* format, ...) {
    if (format == nullptr) return;
    const std::string path = DebugOutputPath();
    if (path.empty()) return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // A null buffer only measures. This pass uses up args, so the copy again feeds the second
    // pass.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    if (text.empty()) return;

    std::lock_guard<std::mutex> guard(Lock());
    static std::set<std::string> started;  // files this process has begun
    // The path counts as begun even when its opening below is refused.
    const bool first = started.insert(path).second;
    std::FILE* f = OpenLogFile(path, first ? LogOpen::Replace : LogOpen::Append);
    if (f == nullptr) {
        TellOnce(DebugFileRefusedLine(path));
        return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace platform
