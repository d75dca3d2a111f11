#include "DebugLog.h"

#include <cstdlib>

DebugLog& DebugLog::Instance() {
    static DebugLog instance;
    return instance;
}

std::string DebugLog::Folder() {
    const char* dir = std::getenv("ORVANE_DEBUG_DIR");
    return (dir && *dir) ? std::string(dir) : std::string();
}

void DebugLog::OpenOnce(const std::string& name) {
    std::call_once(once_, [&] {
        const std::string folder = Folder();
        if (folder.empty()) return;
        std::string base = name;
        auto cut = base.find_last_of("/\\");
        if (cut != std::string::npos) base = base.substr(cut + 1);
        if (base.empty()) return;
        log_.Open(folder + "/" + base);
    });
}

bool DebugLog::Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    auto r = log_.WriteV(format, args);
    va_end(args);
    return r == platform::LineLog::WriteResult::Written;
}
