#pragma once
// The accessor through which the settings record reads and writes Sys.ini. It sits on the platform INI
// engine: section and key names match regardless of case, values are trimmed, every write is an atomic
// replace, and values holding CR, LF or NUL are refused. Copies share nothing but the path text.
// GUI thread only.
#include <string>
#include <string_view>

class CIniFile {
public:
    // Longest value a read returns, in characters; longer values come back cut.
    static constexpr size_t kMaxValueChars = 259;
    // Default a non-forced write reads the key with; getting it back means the key is missing.
    static constexpr const char* kProbeDefault = "!*&*none-value*&!*";

    // Binds the accessor to path when something stands at that name (true; a link, also one that leads
    // nowhere, is not followed); otherwise keeps the old path and returns false. Never creates the file.
    // Reads take only a regular file of this user (platform INI engine); writes replace a link at the
    // name with the file instead of writing through it.
    bool Attach(const std::string& path);
    // The value of key in section, cut to kMaxValueChars characters; empty when the accessor is unbound
    // or the file, section or key is missing. Never creates the file.
    std::string ReadString(const std::string& section, const std::string& key) const;
    // force set: writes key=value (section and key created when missing) and returns whether the write
    // succeeded. force clear: a missing key is left missing and the result is true; an existing key is
    // written as with force. False when unbound, when the value holds CR, LF or NUL, or when the file
    // exists but cannot be read or replaced.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value,
                     bool force);

    // The bound path; empty until a successful Attach.
    const std::string& Path() const { return path_; }

    // value cut to its first kMaxValueChars UTF-8 characters (never inside a character).
    static std::string CutValue(std::string_view value);

private:
    std::string path_;
};
