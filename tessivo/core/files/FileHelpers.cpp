#include "files/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

void RemoveFilesNoCase(const std::string& folder, const std::string& name, const std::string& keep) {
    std::error_code ec;
    std::vector<fs::path> doomed;
    const std::string kept = keep.empty() ? std::string() : fs::path(keep).filename().string();
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string entryName = entry.path().filename().string();
        if (entry.is_regular_file(ec) && entryName != kept && platform::IniNameEquals(entryName, name))
            doomed.push_back(entry.path());
    }
    for (const auto& path : doomed) fs::remove(path, ec);
}

std::string ErrnoText(int error, FileUse use) {
    switch (error) {
        case 0:
            return "原因不明";
        case ENOENT:
            return "不存在";
        case EACCES:
        case EPERM:
            return use == FileUse::Read ? "没有读取权限" : "没有写入权限";
        case EROFS:
            return "位于只读的文件系统上";
        case ENOSPC:
        case EDQUOT:
            return "磁盘已满";
        case EFBIG:
            return "文件大于允许的大小";
        case EBUSY:
            return "被另一程序锁定";
        case ENOTDIR:
            return "路径中有一项不是文件夹";
        case EISDIR:
            return "同名的文件夹已存在";
        case ENXIO:
            return "不是普通文件";
        case EIO:
            return "磁盘或网络读写出错";
        case ENAMETOOLONG:
            return "名称过长";
        case ELOOP:
            return "链接层次过多";
        case EMFILE:
        case ENFILE:
            return "打开的文件过多";
        case ENOMEM:
            return "内存不足";
        case EEXIST:
            return "同名的文件已存在";
        case ENOTEMPTY:
            return "文件夹不是空的";
        case ETXTBSY:
            return "正被执行";
        case EXDEV:
            return "不在同一文件系统上";
        case EILSEQ:
            return "含有无法保存的字符";
        case EINVAL:
            return "名称或内容无效";
        case EAGAIN:
            return "暂时无法使用";
        case EINTR:
            return "操作被中断";
        case ETIMEDOUT:
            return "等待超时";
        case ESTALE:
            return "网络文件已失效";
        case EOPNOTSUPP:
            return "文件系统不支持此操作";
        case EOVERFLOW:
            return "文件过大";
        default:
            // the system's own words are English: the number tells an administrator which error it was
            return "系统错误(错误号 " + std::to_string(error) + ")";
    }
}

int FolderWriteError(const std::string& folder, size_t bytes) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return errno;
    if (fs.f_flag & ST_RDONLY) return EROFS;
    // f_bavail: the blocks left to a process without the privileges that reach the reserved ones. A file
    // system that counts no blocks at all (tmpfs with size=0) reports none left and still takes files.
    if (fs.f_blocks != 0 && static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < bytes) return ENOSPC;
    // the effective ids and capabilities, as creating a file there checks them
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return 0;
}
