#include "BusFolder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "FileWrites.h"
#include "Paths.h"
#include "UniqueFd.h"

namespace platform::winmsg {

namespace {

bool Refuse(std::string* problem, const std::string& text) {
    if (problem) *problem = text;
    return false;
}

std::string SystemError() {
    return std::strerror(errno);
}

}  // namespace

bool PrepareBusFolder(const std::string& path, uid_t uid, std::string* problem) {
    if (path.empty()) return Refuse(problem, "no bus folder");
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return Refuse(problem, "the bus folder " + path + " cannot be made: " + SystemError());
    // Looked at and changed through one descriptor of the name itself (O_PATH|O_NOFOLLOW): a link planted
    // in our place, also one swapped in after the look, must not lead the sockets or the mode change
    // elsewhere.
    const UniqueFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return Refuse(problem, "the bus folder " + path + ": " + SystemError());
    if (S_ISLNK(st.st_mode)) return Refuse(problem, "the bus folder " + path + " is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return Refuse(problem, "the bus folder " + path + " is not a folder");
    if (st.st_uid != uid)
        return Refuse(problem, "the bus folder " + path + " belongs to another user (uid " +
                                   std::to_string(st.st_uid) + ")");
    if ((st.st_mode & 07777) != 0700 && !ChangeModeOf(fd.get(), 0700))
        return Refuse(problem, "the bus folder " + path + " cannot be made private: " + SystemError());
    return true;
}

std::string BusFolder(std::string* problem) {
    const uid_t uid = ::geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    if (runtime != nullptr && *runtime != '\0')
        path = JoinPath(runtime, "orvane-winmsg");
    else
        path = JoinPath(TempDir(), "orvane-winmsg-" + std::to_string(uid));
    return PrepareBusFolder(path, uid, problem) ? path : std::string();
}

bool PeerUidIs(int fd, uid_t uid) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == uid;
}

}  // namespace platform::winmsg
