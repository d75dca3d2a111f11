/*
 * Wraps the INI engine so that every read or write first makes sure the file exists. A missing
 * file is created empty and owner-only, together with any missing folders.
 */
#include "settings/IniHelpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "IniEngine.h"

namespace fs = std::filesystem;

bool CreateFileWithDir(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) {
        // Folders that already exist cause no error.
        fs::create_directories(p.parent_path(), ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
    }
    // settings and job files hold passwords, hot keys and queries: their owner's alone from the start
    return platform::WriteNewFile(path, {}, platform::FileAccess::OwnerOnly) != platform::NewFileResult::Failed;
}

bool EnsureFileExists(const std::string& path) {
    struct stat st {};
    // lstat finds a link too, even a dangling one, so it is taken as existing and not recreated.
    // An empty path goes on to fail with ENOENT.
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0) return true;
    return CreateFileWithDir(path);
}

std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file) {
    // An empty section or key gives empty text without touching the file.
    if (section.empty() || key.empty()) return {};
    if (!EnsureFileExists(file)) return {};
    // A missing key reads as an empty string, the same as an empty value.
    return platform::IniRead(file, section, key).value_or(std::string());
}

bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file, platform::FileAccess access) {
    if (!EnsureFileExists(file)) return false;
    return platform::IniWrite(file, section, key, value, access);
}

bool WriteIniValues(const std::vector<platform::IniEntry>& entries, const std::string& file,
                    platform::FileAccess access) {
    return EnsureFileExists(file) && platform::IniWriteAll(file, entries, access);
}
