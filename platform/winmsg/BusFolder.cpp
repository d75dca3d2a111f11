#include "BusFolder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Paths.h"

namespace platform::winmsg {

bool PrepareBusFolder(const std::string& path, uid_t uid) {
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat: a link planted in our place must not lead the sockets elsewhere
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string BusFolder() {
    const uid_t uid = ::geteuid();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string path;
    if (runtime != nullptr && *runtime != '\0')
        path = JoinPath(runtime, "orvane-winmsg");
    else
        path = JoinPath(TempDir(), "orvane-winmsg-" + std::to_string(uid));
    return PrepareBusFolder(path, uid) ? path : std::string();
}

bool PeerUidIs(int fd, uid_t uid) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == uid;
}

}  // namespace platform::winmsg
