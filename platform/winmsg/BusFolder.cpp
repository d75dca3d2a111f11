#include "BusFolder.h"

#include <fcntl.h>
#include <pwd.h>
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

// $XDG_CACHE_HOME, else the .cache folder of the home folder ($HOME, else the user's entry in the user
// database); only absolute paths count (as for XDG_RUNTIME_DIR). Empty when there is none.
std::string CacheFolder(uid_t uid) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') return cache;
    std::string home;
    const char* env = std::getenv("HOME");
    if (env != nullptr && env[0] == '/') {
        home = env;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : JoinPath(home, ".cache");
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
    if (runtime != nullptr && runtime[0] == '/') {
        path = JoinPath(runtime, "orvane-winmsg");
    } else {
        const std::string cache = CacheFolder(uid);
        if (cache.empty()) {
            Refuse(problem, "no bus folder: neither XDG_RUNTIME_DIR nor a home folder is known");
            return {};
        }
        // a fresh account may have no cache folder yet (its other failures are PrepareBusFolder's to name)
        ::mkdir(cache.c_str(), 0700);
        path = JoinPath(cache, "orvane-winmsg");
    }
    return PrepareBusFolder(path, uid, problem) ? path : std::string();
}

BusAddress::BusAddress(const std::string& path) {
    addr_.sun_family = AF_UNIX;
    std::string reachable = path;
    if (path.size() >= sizeof addr_.sun_path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size()) return;
        folderFd_ =
            ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ < 0) return;
        reachable = "/proc/self/fd/" + std::to_string(folderFd_) + path.substr(slash);
    }
    if (path.empty() || reachable.size() >= sizeof addr_.sun_path) return;
    std::memcpy(addr_.sun_path, reachable.data(), reachable.size());
    valid_ = true;
}

BusAddress::~BusAddress() {
    if (folderFd_ >= 0) ::close(folderFd_);
}

bool PeerUidIs(int fd, uid_t uid) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == uid;
}

}  // namespace platform::winmsg
