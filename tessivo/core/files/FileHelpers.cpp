#include "files/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

// IniNameEquals folds ASCII letters only, which is the case rule wanted here too.
#include "FileWrites.h"
#include "IniEngine.h"

namespace fs = std::filesystem;

bool WriteTextFile(const std::string& path, const std::string& bytes, bool append,
                   platform::FileAccess access) {
    if (path.empty()) return false;
    if (!append) return platform::AtomicReplaceFile(path, bytes, access);
    const mode_t mode = access == platform::FileAccess::OwnerOnly ? 0600 : 0666;
    // never through a link, never blocked by a FIFO: only a regular file of the user grows
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_APPEND | O_NOFOLLOW | O_NONBLOCK, mode);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = ENXIO;
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

bool MakeDirPath(const std::string& path) {
    return platform::MakeFolders(path, platform::FileAccess::OwnerOnly);
}

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    const fs::path exact = fs::path(folder) / name;
    if (fs::exists(exact, ec)) return exact.string();
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (platform::IniNameEquals(entry.path().filename().string(), name)) return entry.path().string();
    }
    return {};
}

void RemoveFilesNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && platform::IniNameEquals(entry.path().filename().string(), name))
            doomed.push_back(entry.path());
    }
    for (const auto& path : doomed) fs::remove(path, ec);
}
