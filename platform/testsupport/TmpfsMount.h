#pragma once
// A small file system of its own for a test (a tmpfs over an existing folder), as full or read-only as
// the test asks; unmounted when the object goes, whatever the test's outcome. Mounting needs the
// privilege to (root, as in CI); where it is refused, ok() is false and the test takes another road.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testsupport {

class TmpfsMount {
public:
    // options: the tmpfs's, such as "size=2m"; readOnly mounts it read-only. type "ramfs" mounts a file
    // system that keeps no extended attributes of the user namespace (user.*).
    TmpfsMount(const std::string& folder, const std::string& options, bool readOnly = false,
               const char* type = "tmpfs")
        : folder_(folder) {
        const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        mounted_ = ::mount(type, folder.c_str(), type, flags, options.c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool ok() const { return mounted_; }
    // Why it could not be mounted.
    const std::string& why() const { return why_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testsupport
