#include "StderrToDebugOutput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "DebugOutput.h"

namespace platform {

namespace {

std::mutex& Turn() {
    static std::mutex lock;
    return lock;
}

}  // namespace

StderrToDebugOutput::StderrToDebugOutput() : turn_(Turn()) {
    std::fflush(stderr);
    memory_ = ::memfd_create("orvane-stderr", MFD_CLOEXEC);
    if (memory_ < 0) return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || ::dup2(memory_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        ::close(memory_);
        memory_ = saved_ = -1;
    }
}

StderrToDebugOutput::~StderrToDebugOutput() {
    if (memory_ < 0) return;
    std::fflush(stderr);
    while (::dup2(saved_, STDERR_FILENO) < 0 && errno == EINTR) {
    }
    ::close(saved_);
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = ::pread(memory_, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, static_cast<size_t>(n));
    ::close(memory_);
    if (!text.empty()) DebugPrint("%s", text.c_str());
}

}  // namespace platform
