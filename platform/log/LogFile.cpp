/*
 * OpenLogFile opens the name with O_NOFOLLOW and then checks the descriptor it got with fstat.
 * That way owner, type and link count are those of the very file written, not of whatever the name
 * shows later.
 */
#include "LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace platform {

namespace {

bool OwnRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

void RemoveOwnFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && OwnRegularFile(st)) ::unlink(path.c_str());
}

std::FILE* OpenLogFile(const std::string& path, LogOpen how) {
    if (path.empty()) return nullptr;
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO instead of
    // waiting.
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (how == LogOpen::Replace) {
        RemoveOwnFile(path);
        // O_EXCL makes the open fail when anything has reappeared under the name since the
        // removal.
        flags |= O_EXCL;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st {};
    // A link count above 1 means the file also has another name, so it is refused.
    if (::fstat(fd, &st) != 0 || !OwnRegularFile(st) || st.st_nlink != 1) {
        ::close(fd);
        return nullptr;
    }
    // writes block as usual from here on
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) ::close(fd);
    return file;
}

void TellOnce(const std::string& line) {
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    if (!told.insert(line).second) return;
    const char* data = line.data();
    size_t left = line.size();
    // Retries after partial writes and EINTR. Any other failure drops the rest of the line.
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        left -= static_cast<size_t>(n);
    }
}

std::string DebugFileRefusedLine(const std::string& path) {
    return "the debug file " + path +
           " cannot be written (a link, another user's file or no plain file stands there, or the folder "
           "takes no file): it gets no debug output\n";
}

}  // namespace platform
