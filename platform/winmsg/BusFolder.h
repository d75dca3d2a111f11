#pragma once
// Where the message bus keeps its sockets, and who may talk on it.
//
// Every window registered on the bus listens on a Unix-domain socket in one per-user folder:
// $XDG_RUNTIME_DIR/orvane-winmsg, or, when XDG_RUNTIME_DIR is unset (or not an absolute path),
// <cache folder>/orvane-winmsg, the cache folder being $XDG_CACHE_HOME or ~/.cache (made 0700 when
// missing). Both lie where no other user can make the folder first; a shared temporary folder is never
// used. Every program of the user started in the same environment meets the same folder. The folder is
// created with mode 0700. It is refused (BusFolder() gives an empty text) when it is a symbolic link, not
// a folder, or owned by another user (it is then left as it is); an own folder with wider permissions is
// narrowed to 0700 first. Both ends of every connection check that the peer process runs under the same
// user (SO_PEERCRED). Thread-safe.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <string>

namespace platform::winmsg {

// The bus folder (created and checked on every call, see above); empty when it cannot be used, with
// *problem (when given) saying why, the folder's path included.
std::string BusFolder(std::string* problem = nullptr);

// Checks `path` as a bus folder, creating it (mode 0700) when missing: true when it is now a real
// folder owned by `uid` with mode 0700; false with *problem (when given) saying why.
bool PrepareBusFolder(const std::string& path, uid_t uid, std::string* problem = nullptr);

// True when the process at the other end of the connected Unix-domain socket fd runs under user uid.
// False when the credentials cannot be read.
bool PeerUidIs(int fd, uid_t uid);

// The address of the bus socket at path, for bind() and connect(). A socket address holds at most 107
// bytes of path (sun_path); a longer path (a bus folder under a deep home folder) is reached through a
// descriptor of its folder, as /proc/self/fd/N/<name>, which the object keeps open while it lives. Not
// valid when the path is empty or ends in '/', or its folder cannot be opened. Not copyable.
class BusAddress {
public:
    explicit BusAddress(const std::string& path);
    ~BusAddress();
    BusAddress(const BusAddress&) = delete;
    BusAddress& operator=(const BusAddress&) = delete;

    bool Valid() const { return valid_; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t Size() const { return sizeof addr_; }

private:
    sockaddr_un addr_{};
    int folderFd_ = -1;
    bool valid_ = false;
};

}  // namespace platform::winmsg
