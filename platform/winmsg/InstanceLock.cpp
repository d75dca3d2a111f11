#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::winmsg {

namespace {

// Tries before a lock file that keeps being removed and made again counts as unavailable.
constexpr int kAttempts = 100;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether st is a file this user may take as the lock file: a regular file of the user's own with no
// second name (a second name would be another of the user's files, whose mode the lock would change).
bool UsableLockFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

}  // namespace

InstanceLock::InstanceLock(const std::string& folder) : file_(folder + "/" + kFileName) {
    // Entering the folder is enough to make the file in it (a folder of mode 0300 too).
    dirFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        problem_ = "the folder " + folder + " cannot be opened to lock it: " + std::strerror(errno);
        return;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt)
        if (TryOnce()) return;
    state_ = State::Unavailable;
    problem_ = "the lock file " + file_ + " keeps changing";
}

bool InstanceLock::TryOnce() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    state_ = State::Unavailable;
    problem_.clear();
    auto nameTaken = [this] {
        state_ = State::NameTaken;
        problem_ = "the lock file " + file_ +
                   " is no file of this user's own (a link, another user's file, "
                   "a folder or another kind of file)";
        return true;
    };
    // What stands at the name is looked at before anything is opened: a FIFO or a device there is never
    // opened.
    struct stat seen {};
    if (::fstatat(dirFd_, kFileName, &seen, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!UsableLockFile(seen)) return nameTaken();
    } else if (errno != ENOENT) {
        problem_ = "the lock file " + file_ + " cannot be looked at: " + std::strerror(errno);
        return true;
    }
    // O_NOFOLLOW: a link swapped in meanwhile is not followed (ELOOP), also where it leads nowhere;
    // O_NONBLOCK: nor does a FIFO swapped in hold the start.
    fd_ = ::openat(dirFd_, kFileName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0600);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ELOOP || error == EISDIR || error == ENXIO) return nameTaken();
        // a name made by another user meanwhile may be refused to us (fs.protected_regular)
        struct stat now {};
        if (::fstatat(dirFd_, kFileName, &now, AT_SYMLINK_NOFOLLOW) == 0 && !UsableLockFile(now))
            return nameTaken();
        problem_ = "the lock file " + file_ + " cannot be " +
                   (error == ENOENT || error == EACCES || error == EROFS ? "made: " : "opened: ") +
                   std::strerror(error);
        return true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !UsableLockFile(st)) {
        // no name left: a Tessivo on its way out removed it after the open; the next try makes it anew
        const bool removedMeanwhile = st.st_nlink == 0 && S_ISREG(st.st_mode);
        ::close(fd_);
        fd_ = -1;
        return removedMeanwhile ? false : nameTaken();
    }
    // The user's own lock file that others could open (an older one, or one the user widened).
    if ((st.st_mode & 07077) != 0 && ::fchmod(fd_, 0600) != 0) {
        problem_ = "the lock file " + file_ + " cannot be made private: " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return true;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            state_ = State::HeldElsewhere;
        } else {
            problem_ = "the lock file " + file_ + " cannot be locked: " + std::strerror(errno);
        }
        ::close(fd_);
        fd_ = -1;
        return true;
    }
    // A holder that let go removed the file it held: the lock of a removed file is nobody's lock.
    struct stat named {};
    if (::fstatat(dirFd_, kFileName, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, st)) return false;
    state_ = State::Held;
    return true;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        // Removed while still held (so a start that opened it meanwhile finds it gone once it gets the
        // lock), and only when the name still leads to the file held and it is still empty, as made.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd_, &held) == 0 && held.st_size == 0 &&
            ::fstatat(dirFd_, kFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, held))
            ::unlinkat(dirFd_, kFileName, 0);
        ::close(fd_);  // releases the lock
    }
    if (dirFd_ >= 0) ::close(dirFd_);
}

}  // namespace platform::winmsg
