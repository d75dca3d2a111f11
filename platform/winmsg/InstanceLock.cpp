#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "BusFolder.h"
#include "MessageBus.h"
#include "Paths.h"

namespace platform::winmsg {

InstanceLock::InstanceLock(const std::string& program, const std::string& folder) {
    std::string where;
    const std::string bus = BusFolder(&where);
    if (bus.empty()) {
        problem_ = where;
        return;
    }
    char real[PATH_MAX];
    const std::string key = ::realpath(folder.c_str(), real) != nullptr ? std::string(real) : folder;
    // "lock-…" never begins like a window's socket name (the title key and a dot)
    path_ = JoinPath(bus, "lock-" + program + "-" + TitleKey(key));
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem_ = "the lock file " + path_ + " cannot be used: " + std::strerror(fd_ < 0 ? errno : ENXIO);
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
    } else if (errno == EWOULDBLOCK) {
        state_ = State::HeldElsewhere;
    } else {
        problem_ = "the lock file " + path_ + " cannot be locked: " + std::strerror(errno);
    }
}

InstanceLock::~InstanceLock() {
    // closing releases the lock; the file stays for the next start (removing it could let two
    // instances lock two different files of one name)
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform::winmsg
