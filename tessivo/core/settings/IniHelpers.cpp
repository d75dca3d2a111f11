#include "settings/IniHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "IniEngine.h"

namespace fs = std::filesystem;

bool CreateFileWithDir(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) {
        fs::create_directories(p.parent_path(), ec);
        if (ec) return false;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool EnsureFileExists(const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return true;
    return CreateFileWithDir(path);
}

std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file) {
    if (section.empty() || key.empty()) return {};
    if (!EnsureFileExists(file)) return {};
    return platform::IniRead(file, section, key).value_or(std::string());
}

bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file) {
    if (!EnsureFileExists(file)) return false;
    return platform::IniWrite(file, section, key, value);
}
