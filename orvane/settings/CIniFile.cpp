/*
 * Binds a path that already exists to the accessor, then reads and writes single keys through the
 * platform INI engine, cutting each read value to kMaxValueChars characters.
 */
#include "CIniFile.h"

#include <sys/stat.h>

#include "IniEngine.h"

bool CIniFile::Attach(const std::string& path) {
    struct stat st {};
    // the name itself: a link that leads nowhere is replaced by the first write
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
    path_ = path;
    return true;
}

std::string CIniFile::CutValue(std::string_view value) {
    size_t chars = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // a UTF-8 continuation byte belongs to the character before it
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        // Reached at the lead byte of character kMaxValueChars + 1, so the cut never splits a
        // character: 300 ASCII bytes come back as their first 259.
        if (chars == kMaxValueChars) return std::string(value.substr(0, i));
        ++chars;
    }
    return std::string(value);
}

std::string CIniFile::ReadString(const std::string& section, const std::string& key) const {
    if (path_.empty()) return {};
    auto value = platform::IniRead(path_, section, key);
    return value ? CutValue(*value) : std::string();
}

bool CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value,
                           bool force) {
    if (path_.empty()) return false;
    if (!force) {
        auto current = platform::IniRead(path_, section, key);
        // A missing key, or one whose stored text equals the probe, yields kProbeDefault, so a
        // non-forced write leaves it absent and reports success.
        if (current.value_or(kProbeDefault) == kProbeDefault) return true;
    }
    return platform::IniWrite(path_, section, key, value);
}
