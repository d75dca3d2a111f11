#include "FileWrites.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "FileReads.h"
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
// replaces (never those of a link's target), without the bits 07000.
mode_t ModeFor(FileAccess access, const std::string& replaced) {
    if (access == FileAccess::OwnerOnly) return 0600;
    struct stat st {};
    if (!replaced.empty() && ::lstat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return 0666 & ~CurrentUmask();
}

// The random part of a temporary name: mkostemp's six characters.
constexpr size_t kRandomChars = 6;

// What tells our temporary files from every other file: this mark in the name, between the target's
// name and the random characters, which no other program puts there, and (where the file system keeps
// extended attributes) this attribute, which only our writer sets.
constexpr std::string_view kNameMark = ".orvane-tmp.";
constexpr const char* kMarkAttribute = "user.orvane.temporary";

// Marks fd as a temporary file of ours. On a file system without extended attributes the name alone
// marks it.
void MarkAsOurs(int fd) {
    ::fsetxattr(fd, kMarkAttribute, "1", 1, 0);
}

// Whether the file fd carries our mark, or stands where no file can carry one (then its name decides).
bool MarkedAsOurs(int fd) {
    if (::fgetxattr(fd, kMarkAttribute, nullptr, 0) >= 0) return true;
    return errno == ENOTSUP;
}

// The target's name as a temporary name carries it: whole, or cut (never inside a UTF-8 character) so
// that "." + name + the mark + the random characters stays within NAME_MAX bytes.
std::string_view CarriedName(std::string_view name) {
    const size_t room = NAME_MAX - 1 - kNameMark.size() - kRandomChars;
    if (name.size() <= room) return name;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// The target's name that entry carries when entry is a temporary name of this scheme; nullopt otherwise.
std::optional<std::string_view> CarriedTarget(std::string_view entry) {
    if (entry.size() < 2 + kNameMark.size() + kRandomChars || entry.front() != '.') return std::nullopt;
    const size_t mark = entry.size() - kRandomChars - kNameMark.size();
    if (entry.substr(mark, kNameMark.size()) != kNameMark) return std::nullopt;
    for (char c : entry.substr(mark + kNameMark.size())) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return std::nullopt;
    }
    return entry.substr(1, mark - 1);
}

// Six characters of [A-Za-z0-9] nobody can guess.
std::string RandomChars() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomChars] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    std::string out;
    for (unsigned char b : bytes) out += kAlphabet[b % (sizeof kAlphabet - 1)];
    return out;
}

// Attempts at a free random name before giving up (EEXIST).
constexpr int kNameAttempts = 100;

// Makes a temporary file named folder + prefix + six random characters, mode 0600, exclusively (never an
// existing file, never through a link), and locked and marked as ours before any other process can find
// it under its name: it is made without a name (O_TMPFILE), locked, marked, and only then linked in. A
// file system without unnamed files gets mkostemp's file, locked and marked right after it is made. The
// descriptor, or -1 with errno set.
int MakeLockedTemporary(const std::string& folder, const std::string& prefix, std::string& made) {
    const int unnamed = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        ::flock(unnamed, LOCK_EX | LOCK_NB);
        MarkAsOurs(unnamed);
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = folder + prefix + RandomChars();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                made = std::move(name);
                return unnamed;
            }
            if (errno != EEXIST) break;
        }
        const int cause = errno;
        ::close(unnamed);
        // without /proc the file cannot be given a name: take the named way below
        if (cause != ENOENT && cause != EXDEV && cause != EPERM) {
            errno = cause;
            return -1;
        }
    }
    // A sweep of another program may meet the file between its making and its lock: one that holds it
    // (the lock fails) or already removed it (the name leads elsewhere) leaves it to that sweep, and a
    // new name is taken.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string tmpl = folder + prefix + std::string(kRandomChars, 'X');
        std::vector<char> temp(tmpl.begin(), tmpl.end());
        temp.push_back('\0');
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat mine {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 &&
            ::lstat(temp.data(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
            MarkAsOurs(fd);
            made = temp.data();
            return fd;
        }
        // not marked yet: a sweep that holds it on a file system with attributes leaves it in place
        if (::fstat(fd, &mine) == 0 && ::lstat(temp.data(), &named) == 0 && named.st_dev == mine.st_dev &&
            named.st_ino == mine.st_ino)
            ::unlink(temp.data());
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The folder of path, as a prefix ending in '/' ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Flushes the folder of path to disk, so that a name made or changed in it survives a power cut. A file
// system that cannot sync a folder (EINVAL) is taken as done, and so is a folder that this user may not
// open for it (EACCES, EPERM): one the user may write in but not read, such as a drop box of mode 0300.
bool SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EPERM;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return ok;
}

// Keeps errno across the clean-up steps of a failed write, so the caller sees the cause.
class KeepErrno {
public:
    KeepErrno() : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

private:
    int saved_;
};

}  // namespace

mode_t CurrentUmask() {
    // The kernel shows the mask in /proc/self/status as "Umask:\t0022".
    const WholeFile file = ReadWholeFile("/proc/self/status", size_t{1} << 16, FileOwner::Anyone);
    const std::string& status = file.bytes;
    if (file.Ok()) {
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
    const std::string folder = FolderOf(target);
    const std::string_view name = std::string_view(target).substr(folder.size());
    // held while the file is written: the clean-up of leftovers leaves a locked temporary file alone
    fd_ = MakeLockedTemporary(folder, "." + std::string(CarriedName(name)) + std::string(kNameMark), temp_);
    if (fd_ < 0) error_ = errno;
}

ReplacingFile::~ReplacingFile() {
    if (fd_ < 0) return;
    const KeepErrno keep;
    ::unlink(temp_.c_str());  // before the close, which gives the lock up
    ::close(fd_);
}

bool ReplacingFile::Commit() {
    if (fd_ < 0) {
        if (error_ == 0) error_ = EBADF;
        errno = error_;
        return false;
    }
    const mode_t mode = ModeFor(access_, target_);
    auto step = [this](bool done) {
        if (!done && error_ == 0) error_ = errno;
        return done;
    };
    bool ok = step(::fchmod(fd_, mode) == 0) && step(::fsync(fd_) == 0);
    // rename replaces a link at target itself; it never writes through it. The file stays open (and
    // locked) until it has its name, and keeps the mark until then: a writer killed before the rename
    // (during the flush, the slowest step) leaves a marked temporary file that the next sweep removes.
    if (ok && !step(::rename(temp_.c_str(), target_.c_str()) == 0)) ok = false;
    if (!ok) ::unlink(temp_.c_str());
    // the file under the target's name is no temporary file any more (a mark left on it by a kill or a
    // power cut just after the rename does no harm: a sweep only looks at names of the temporary form)
    if (ok) ::fremovexattr(fd_, kMarkAttribute);
    // the new name survives a power cut only once the folder is on disk too
    if (ok && !step(SyncFolderOf(target_))) ok = false;
    ::close(fd_);  // after fsync a close has nothing left to report
    fd_ = -1;
    if (!ok) errno = error_;
    return ok;
}

bool AtomicReplaceFile(const std::string& path, std::string_view data, FileAccess access) {
    ReplacingFile file(path, access);
    if (!file.Valid()) {
        errno = file.Error();
        return false;
    }
    return WriteAll(file.Fd(), data) && file.Commit();
}

bool CopyFileReplacing(const std::string& from, const std::string& to, FileAccess access) {
    const WholeFile file = ReadWholeFile(from, kDataFileMaxBytes);
    if (!file.Ok()) {
        errno = file.error;
        return false;
    }
    return AtomicReplaceFile(to, file.bytes, access);
}

NewFileResult WriteNewFile(const std::string& path, std::string_view data, FileAccess access) {
    if (path.empty()) {
        errno = ENOENT;
        return NewFileResult::Failed;
    }
    const bool owner = access == FileAccess::OwnerOnly;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner ? 0600 : 0666);
    if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
    bool ok = !owner || ::fchmod(fd, 0600) == 0;  // exactly 0600, whatever the mask
    ok = ok && WriteAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        const KeepErrno keep;
        ::unlink(path.c_str());  // the file is ours: O_EXCL created it
        return NewFileResult::Failed;
    }
    // The file is whole and on disk: a failed flush of its folder says its name may not survive a power
    // cut, never that its data should go.
    return SyncFolderOf(path) ? NewFileResult::Written : NewFileResult::Failed;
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
    if (access == FileAccess::OwnerOnly) return IsOwnFolder(path);
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsOwnFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

OwnFolder MakeOwnFolder(const std::string& path, FileAccess access) {
    if (path.empty()) {
        errno = ENOENT;
        return OwnFolder::Failed;
    }
    const mode_t mode = access == FileAccess::OwnerOnly ? 0700 : 0777;
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return OwnFolder::Failed;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return OwnFolder::Failed;
    if (S_ISLNK(st.st_mode)) return OwnFolder::Foreign;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return OwnFolder::Failed;
    }
    return st.st_uid == ::geteuid() ? OwnFolder::Ready : OwnFolder::Foreign;
}

OwnFolder MakeFolderChain(const std::string& path, FileAccess access, std::string* refused) {
    if (path.empty()) {
        errno = ENOENT;
        return OwnFolder::Failed;
    }
    std::string whole = path;
    while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
    // each folder along the path, from the first below the root on
    for (size_t end = whole.find('/', 1);; end = whole.find('/', end + 1)) {
        const std::string folder = whole.substr(0, end);
        struct stat st {};
        if (!folder.empty() && folder.back() != '/' && ::stat(folder.c_str(), &st) != 0) {
            if (errno != ENOENT) return OwnFolder::Failed;
            const OwnFolder made = MakeOwnFolder(folder, access);
            if (made != OwnFolder::Ready) {
                if (made == OwnFolder::Foreign && refused) *refused = folder;
                return made;
            }
        }
        if (end == std::string::npos) break;
    }
    struct stat st {};
    if (::stat(whole.c_str(), &st) != 0) return OwnFolder::Failed;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return OwnFolder::Failed;
    }
    return OwnFolder::Ready;
}

bool ChangeModeOf(int pathFd, mode_t mode) {
    // An O_PATH descriptor takes no fchmod; its entry in /proc leads to the very file it was opened on.
    return ::chmod(("/proc/self/fd/" + std::to_string(pathFd)).c_str(), mode) == 0;
}

bool TightenToOwnerOnly(const std::string& path) {
    if (path.empty()) return false;
    // O_PATH opens a file whatever its permission bits say, and with O_NOFOLLOW a link itself.
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 07077) != 0) ok = ChangeModeOf(fd, st.st_mode & 0700);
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

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

int RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names) {
    return RemoveLeftoverTemporaries(folder, [&names](std::string_view carried) {
        for (const auto& name : names)
            if (CarriedName(name) == carried) return true;
        return false;
    });
}

int RemoveLeftoverTemporaries(const std::string& folder,
                              const std::function<bool(std::string_view name)>& ours) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const auto target = CarriedTarget(entry->d_name);
        if (target && ours(*target)) leftovers.emplace_back(entry->d_name);
    }
    int removed = 0;
    for (const auto& name : leftovers) {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // a writer that still works on the file holds its lock; a file without our mark is not ours,
        // whatever its name
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && MarkedAsOurs(fd) &&
            ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);  // closes dirFd too
    return removed;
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
