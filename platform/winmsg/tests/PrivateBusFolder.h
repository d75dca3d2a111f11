#pragma once
// Gives a test program a message bus of its own: XDG_RUNTIME_DIR points at a fresh short folder under
// /tmp (socket paths are limited to 107 bytes) for as long as the object lives, so windows registered by
// tests running at the same time, or by programs on the desktop, are never seen. Include in tests only.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace winmsg_test {

class PrivateBusFolder {
public:
    PrivateBusFolder() {
        char templ[] = "/tmp/wmsgXXXXXX";
        if (::mkdtemp(templ) != nullptr) path_ = templ;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~PrivateBusFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateBusFolder(const PrivateBusFolder&) = delete;
    PrivateBusFolder& operator=(const PrivateBusFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace winmsg_test
