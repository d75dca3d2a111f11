#include "DebugLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "LogFile.h"

DebugLog& DebugLog::Instance() {
    static DebugLog instance;
    return instance;
}

namespace {

// Whether folder may take the debug files: a folder that is there, and a link naming it and the folder it
// names belong to this user. Another user's folder, and one that is missing or no folder, is said once on
// the standard error.
bool FolderIsOurs(const std::string& folder) {
    const uid_t uid = ::geteuid();
    struct stat link {};
    struct stat target {};
    uid_t owner = uid;
    if (::lstat(folder.c_str(), &link) == 0 && link.st_uid != uid)
        owner = link.st_uid;
    else if (::stat(folder.c_str(), &target) == 0 && target.st_uid != uid)
        owner = target.st_uid;
    if (owner != uid) {
        platform::TellOnce("the debug folder " + folder + " belongs to another user (uid " +
                           std::to_string(owner) + "): no debug files are written\n");
        return false;
    }
    const bool found = ::stat(folder.c_str(), &target) == 0;
    if (!found || !S_ISDIR(target.st_mode)) {
        const std::string why = found ? "not a folder" : std::strerror(errno);
        platform::TellOnce("the debug folder " + folder + " cannot be used (" + why +
                           "): no debug files are written\n");
        return false;
    }
    return true;
}

}  // namespace

std::string DebugLog::Folder() {
    const char* dir = std::getenv("ORVANE_DEBUG_DIR");
    if (dir == nullptr || *dir == '\0') return {};
    const std::string folder(dir);
    return FolderIsOurs(folder) ? folder : std::string();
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
    if (r == platform::LineLog::WriteResult::OpenFailed)
        platform::TellOnce(platform::DebugFileRefusedLine(log_.Path()));
    return r == platform::LineLog::WriteResult::Written;
}
