/*
 * Writes go to a fresh file beside the target, which is renamed over it only once complete, so the
 * target is either the old file or the whole new one.
 */
#include "files/SiblingTempFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace imaging {

FILE* CreateSiblingTempFile(const std::string& target, std::string* tempPath) {
    static std::atomic<unsigned> counter{0};
    tempPath->clear();
    if (target.empty()) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A name looks like scan.tif.4242-7.tmp: the shared atomic counter keeps threads apart,
        // and the process id keeps processes apart.
        std::string name = target + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // O_EXCL never opens an existing file, so a name that is taken moves on to the next
            // counter value.
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            close(fd);
            unlink(name.c_str());
            return nullptr;
        }
        *tempPath = name;
        return file;
    }
    return nullptr;
}

bool CommitSiblingTempFile(const std::string& tempPath, const std::string& target) {
    if (rename(tempPath.c_str(), target.c_str()) == 0) return true;
    unlink(tempPath.c_str());
    return false;
}

}  // namespace imaging
