#include "FileWrites.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Paths.h"

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view data) {
    size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

// The permission bits a file written with access gets. Default keeps those of the regular file it
// replaces (never those of a link's target).
mode_t ModeFor(FileAccess access, const std::string& replaced) {
    if (access == FileAccess::OwnerOnly) return 0600;
    struct stat st {};
    if (!replaced.empty() && ::lstat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

bool ReadWhole(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::string data;
    char buf[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (ok) out = std::move(data);
    return ok;
}

}  // namespace

mode_t CurrentUmask() {
    // The kernel shows the mask in /proc/self/status as "Umask:\t0022".
    std::string status;
    if (ReadWhole("/proc/self/status", status)) {
        const auto at = status.find("\nUmask:");
        if (at != std::string::npos) {
            mode_t mask = 0;
            bool digits = false;
            for (size_t i = at + 7; i < status.size() && status[i] != '\n'; ++i) {
                const char c = status[i];
                if (c == ' ' || c == '\t') continue;
                if (c < '0' || c > '7') return 077;
                mask = (mask << 3) | static_cast<mode_t>(c - '0');
                digits = true;
            }
            if (digits) return mask & 0777;
        }
    }
    return 077;  // unknown: the strictest mask anyone would set
}

ReplacingFile::ReplacingFile(const std::string& target, FileAccess access)
    : target_(target), access_(access) {
    if (target.empty()) {
        error_ = ENOENT;
        return;
    }
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string tmpl = folder + "." + name + ".XXXXXX";
    std::vector<char> temp(tmpl.begin(), tmpl.end());
    temp.push_back('\0');
    // O_CREAT|O_EXCL under a random name: never an existing file, never through a link
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ >= 0)
        temp_ = temp.data();
    else
        error_ = errno;
}

ReplacingFile::~ReplacingFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
}

bool ReplacingFile::Commit() {
    if (fd_ < 0) {
        if (error_ == 0) error_ = EBADF;
        return false;
    }
    const mode_t mode = ModeFor(access_, target_);
    auto step = [this](bool done) {
        if (!done && error_ == 0) error_ = errno;
        return done;
    };
    bool ok = step(::fchmod(fd_, mode) == 0) && step(::fsync(fd_) == 0);
    if (!step(::close(fd_) == 0)) ok = false;
    fd_ = -1;
    // rename replaces a link at target itself; it never writes through it
    if (ok && !step(::rename(temp_.c_str(), target_.c_str()) == 0)) ok = false;
    if (!ok) ::unlink(temp_.c_str());
    return ok;
}

bool AtomicReplaceFile(const std::string& path, std::string_view data, FileAccess access) {
    ReplacingFile file(path, access);
    return file.Valid() && WriteAll(file.Fd(), data) && file.Commit();
}

bool CopyFileReplacing(const std::string& from, const std::string& to, FileAccess access) {
    std::string data;
    return ReadWhole(from, data) && AtomicReplaceFile(to, data, access);
}

NewFileResult WriteNewFile(const std::string& path, std::string_view data, FileAccess access) {
    if (path.empty()) return NewFileResult::Failed;
    const bool owner = access == FileAccess::OwnerOnly;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner ? 0600 : 0666);
    if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
    bool ok = !owner || ::fchmod(fd, 0600) == 0;  // exactly 0600, whatever the mask
    ok = ok && WriteAll(fd, data);
    if (::close(fd) != 0) ok = false;
    if (ok) return NewFileResult::Written;
    ::unlink(path.c_str());  // the file is ours: O_EXCL created it
    return NewFileResult::Failed;
}

bool MakeFolders(const std::string& path, FileAccess access) {
    if (path.empty()) return false;
    const mode_t mode = access == FileAccess::OwnerOnly ? 0700 : 0777;
    // each folder along the path, from the first below the root on
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (!folder.empty() && folder.back() != '/' && ::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
            break;
        if (end == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TightenToOwnerOnly(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // a file its owner cannot read: change it by name, once it is known to be a regular file of ours
        if (errno != EACCES || ::lstat(path.c_str(), &st) != 0) return false;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
        return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), st.st_mode & 0700) == 0;
    }
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
    ::close(fd);
    return ok;
}

bool EnsureOwnerOnlyFile(const std::string& path) {
    if (path.empty()) return false;
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        struct stat st {};
        const std::string folder = path.substr(0, slash);
        if (::stat(folder.c_str(), &st) != 0 && !MakeFolders(folder, FileAccess::OwnerOnly)) return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const bool ok = ::fchmod(fd, 0600) == 0;  // exactly 0600, whatever the mask
        ::close(fd);
        return ok;
    }
    if (errno != EEXIST) return false;
    TightenToOwnerOnly(path);
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::string tmpl = JoinPath(TempDir(), std::string(prefix) + "XXXXXX");
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::File(std::string_view name) const {
    return JoinPath(path_, name);
}

}  // namespace platform
