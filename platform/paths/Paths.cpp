/*
 * Works out the program's folders from an ORVANE_ override first, then a standard variable, then a
 * fixed default, reading the environment on every call. It also maps Windows drive-letter paths
 * onto Linux folders and joins path pieces. DriveFolder is the one place letters are mapped:
 * LogicalDriveMask and MapWindowsPath both go through it.
 */
#include "Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// A lone "/" is kept as it is: "///" gives "/" and "/a//" gives "/a".
std::string StripTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool IsDir(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// An unset or empty HOME falls back to /tmp.
std::string HomeDir() {
    std::string h = Env("HOME");
    return h.empty() ? std::string("/tmp") : StripTrailingSlash(h);
}

std::string ExecutableDir() {
    std::string over = Env("ORVANE_EXE_DIR");
    if (!over.empty()) return StripTrailingSlash(over);
    std::vector<char> buf(4096);
    // n counts the bytes written, with no terminator, so only those n bytes are used. An error or
    // an empty result gives ".".
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string exe(buf.data(), static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    // For example, "/usr/bin/app" gives "/usr/bin", and "/app" gives "/" rather than an empty
    // string.
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

std::string UserAppDataDir() {
    std::string over = Env("ORVANE_USER_APPDATA");
    if (!over.empty()) return StripTrailingSlash(over);
    std::string xdg = Env("XDG_CONFIG_HOME");
    if (!xdg.empty()) return StripTrailingSlash(xdg);
    return HomeDir() + "/.config";
}

std::string CommonAppDataDir() {
    std::string over = Env("ORVANE_COMMON_APPDATA");
    if (!over.empty()) return StripTrailingSlash(over);
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty()) return StripTrailingSlash(xdg);
    return HomeDir() + "/.local/share";
}

std::string TempDir() {
    std::string over = Env("ORVANE_TEMP_DIR");
    if (!over.empty()) return StripTrailingSlash(over);
    std::string t = Env("TMPDIR");
    if (!t.empty()) return StripTrailingSlash(t);
    return "/tmp";
}

// Only C and D are mapped, both to HOME by default, so "C:" and "D:" name the same folder unless
// overridden. Lower-case letters pass through toupper.
std::string DriveFolder(char letter) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (up == 'C') {
        std::string over = Env("ORVANE_DRIVE_C");
        return over.empty() ? HomeDir() : StripTrailingSlash(over);
    }
    if (up == 'D') {
        std::string over = Env("ORVANE_DRIVE_D");
        return over.empty() ? HomeDir() : StripTrailingSlash(over);
    }
    return {};
}

uint32_t LogicalDriveMask() {
    // Bit 2 (C) is always set. Bit 3 (D) is set only while D's folder is a directory now, so the
    // result is 0x4 or 0xC.
    uint32_t mask = 1u << 2;  // C:
    if (IsDir(DriveFolder('D'))) mask |= 1u << 3;
    return mask;
}

std::string MapWindowsPath(std::string_view path) {
    std::string out;
    size_t start = 0;
    // With D at "/data", "D:\a" gives "/data/a", and "D:x" gives "/data/x" through the added '/'.
    // An unmapped letter keeps its "Q:" and gives "Q:/a".
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        std::string root = DriveFolder(path[0]);
        if (!root.empty()) {
            out = root;
            start = 2;
            if (start < path.size() && path[start] != '\\' && path[start] != '/') out += '/';
        }
    }
    for (size_t i = start; i < path.size(); ++i) {
        const char c = path[i];
        out += (c == '\\') ? '/' : c;
    }
    // a root folder of "/" followed by "/x" would give "//x"
    if (out.size() > 1 && out[0] == '/' && out[1] == '/') out.erase(0, 1);
    return out;
}

// Trailing slashes of a and leading slashes of b are dropped: ("/a/", "/b") gives "/a/b" and ("/",
// "b") gives "/b". An empty a returns b unchanged, leading slashes included.
std::string JoinPath(std::string_view a, std::string_view b) {
    std::string out(a);
    while (!out.empty() && out.back() == '/' && out.size() > 1) out.pop_back();
    size_t i = 0;
    while (i < b.size() && b[i] == '/') ++i;
    if (out.empty()) return std::string(b);
    if (out.back() != '/') out += '/';
    out.append(b.substr(i));
    return out;
}

}  // namespace platform
