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

mode_t NewFileMode() {
    const mode_t um = ::umask(0);
    ::umask(um);
    return 0666 & ~um;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
    if (target.empty()) return;
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string tmpl = folder + "." + name + ".XXXXXX";
    std::vector<char> temp(tmpl.begin(), tmpl.end());
    temp.push_back('\0');
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ >= 0) temp_ = temp.data();
}

ReplacingFile::~ReplacingFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
}

bool ReplacingFile::Commit() {
    if (fd_ < 0) return false;
    // keep the permission bits of the file being replaced
    struct stat st {};
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    bool ok = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp_.c_str());
    return ok;
}

bool AtomicReplaceFile(const std::string& path, std::string_view data) {
    ReplacingFile file(path);
    return file.Valid() && WriteAll(file.Fd(), data) && file.Commit();
}

NewFileResult WriteNewFile(const std::string& path, std::string_view data) {
    if (path.empty()) return NewFileResult::Failed;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
    bool ok = WriteAll(fd, data);
    if (::close(fd) != 0) ok = false;
    if (ok) return NewFileResult::Written;
    ::unlink(path.c_str());  // the file is ours: O_EXCL created it
    return NewFileResult::Failed;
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
