#include "PathUtils.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace {

size_t CharCount(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The path without one trailing separator, or nullopt-like empty when it is empty or too long.
bool Prepare(const std::string& path, size_t maxChars, std::string& out) {
    if (path.empty() || CharCount(path) > maxChars) return false;
    out = path;
    if (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    return true;
}

bool Exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

bool PathExists(const std::string& path) {
    std::string p;
    if (!Prepare(path, 259, p)) return false;
    return Exists(p);
}

bool CreateFolderChain(const std::string& path) {
    if (PathExists(path)) return true;
    std::string p;
    if (!Prepare(path, 255, p)) return false;
    std::string built;
    built.reserve(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        // "/" alone is the root, which always exists
        if (p[i] == '/' && !built.empty()) ::mkdir(built.c_str(), 0777);
        built += p[i];
    }
    ::mkdir(built.c_str(), 0777);
    return PathExists(p);
}
