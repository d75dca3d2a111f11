#pragma once
// Catching the diagnostic lines of platform::DebugPrint in a test: while a DebugOutputCapture lives, the
// debug folder (ORVANE_DEBUG_DIR) is a fresh folder of its own, and Text() is what went there so far.
// The folder and the earlier value of the variable come back when it ends. Make it before the threads
// that print start. Tests that use it link platform_log.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "DebugOutput.h"

namespace testsupport {

class DebugOutputCapture {
public:
    DebugOutputCapture() {
        static int serial = 0;
        const char* old = std::getenv("ORVANE_DEBUG_DIR");
        if (old) old_ = old;
        dir_ = std::filesystem::temp_directory_path() /
               ("debug_output_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ::setenv("ORVANE_DEBUG_DIR", dir_.c_str(), 1);
    }
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;
    ~DebugOutputCapture() {
        if (old_)
            ::setenv("ORVANE_DEBUG_DIR", old_->c_str(), 1);
        else
            ::unsetenv("ORVANE_DEBUG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Text() const {
        std::ifstream in(dir_ / std::filesystem::path(platform::DebugOutputPath()).filename());
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::filesystem::path dir_;
    std::optional<std::string> old_;
};

}  // namespace testsupport
