/*
 * OpenReadableFile looks at the name with stat and lets Judge refuse it before opening. It then
 * opens without blocking and judges the descriptor again with fstat, so a file swapped in between
 * is refused too. ReadWholeFile opens through it and reads in 64 KiB pieces, counting bytes
 * against the cap instead of trusting the size shown. Faults travel as WholeFile values, which the
 * refuse lambda copies into the ReadableFile being built.
 */
#include "FileReads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Holds no bytes; Fault(None, 0) is also where a successful read starts.
WholeFile Fault(ReadFault fault, int error) {
    WholeFile r;
    r.fault = fault;
    r.error = error;
    return r;
}

// The fault for what stat or fstat found at the name, None when it may be read.
WholeFile Judge(const struct stat& st, size_t maxBytes, FileOwner owner) {
    // A folder is tested before the regular-file test so that it gets EISDIR, not the ENXIO of
    // other kinds.
    if (S_ISDIR(st.st_mode)) return Fault(ReadFault::NotRegular, EISDIR);
    if (!S_ISREG(st.st_mode)) return Fault(ReadFault::NotRegular, ENXIO);
    // Under FileOwner::Anyone the owner is never compared.
    if (owner == FileOwner::User && st.st_uid != ::geteuid()) return Fault(ReadFault::NotOwned, EPERM);
    // st_size is signed, so only a positive size is compared; a /proc file showing 0 passes here
    // and is capped while it is read.
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > maxBytes)
        return Fault(ReadFault::TooLarge, EFBIG);
    return Fault(ReadFault::None, 0);
}

}  // namespace

// Failed has no fixed errno and falls through to EIO; NotRegular always maps to ENXIO, even for a
// folder.
int ReadFaultErrno(ReadFault fault) {
    switch (fault) {
        case ReadFault::None:
            return 0;
        case ReadFault::Missing:
            return ENOENT;
        case ReadFault::NotRegular:
            return ENXIO;
        case ReadFault::NotOwned:
            return EPERM;
        case ReadFault::TooLarge:
            return EFBIG;
        case ReadFault::Failed:
            break;
    }
    return EIO;
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) ::close(fd_);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : fd_(other.fd_), fault_(other.fault_), error_(other.error_), size_(other.size_) {
    // Leaves other with -1 so that its destructor cannot close the descriptor a second time.
    other.fd_ = -1;
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
    if (this != &other) {
        // The self-check keeps a self-move from closing the descriptor it would keep.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        fault_ = other.fault_;
        error_ = other.error_;
        size_ = other.size_;
        other.fd_ = -1;
    }
    return *this;
}

int ReadableFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

ReadableFile OpenReadableFile(const std::string& path, size_t maxBytes, FileOwner owner) {
    ReadableFile file;
    auto refuse = [&file](const WholeFile& why) {
        file.fault_ = why.fault;
        file.error_ = why.error;
        return std::move(file);
    };
    // An empty path is Missing, without any system call.
    if (path.empty()) return refuse(Fault(ReadFault::Missing, ENOENT));
    // A look at the name first, so a FIFO or device is never even opened (opening some devices acts).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        // ENOTDIR, a component that is not a folder, counts as Missing just like ENOENT.
        return refuse(error == ENOENT || error == ENOTDIR ? Fault(ReadFault::Missing, error)
                                                          : Fault(ReadFault::Failed, error));
    }
    if (WholeFile judged = Judge(st, maxBytes, owner); !judged.Ok()) return refuse(judged);
    // Without blocking: something swapped in since the look must not hold the open up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return refuse(error == ENOENT ? Fault(ReadFault::Missing, error) : Fault(ReadFault::Failed, error));
    }
    const WholeFile judged =
        ::fstat(fd, &st) == 0 ? Judge(st, maxBytes, owner) : Fault(ReadFault::Failed, errno);
    if (!judged.Ok()) {
        ::close(fd);
        return refuse(judged);
    }
    file.fd_ = fd;
    file.fault_ = ReadFault::None;
    file.error_ = 0;
    // The size comes from fstat on the descriptor, not from the name.
    file.size_ = static_cast<uint64_t>(st.st_size);
    return file;
}

WholeFile ReadWholeFile(const std::string& path, size_t maxBytes, FileOwner owner) {
    ReadableFile file = OpenReadableFile(path, maxBytes, owner);
    if (!file.Ok()) return Fault(file.Fault(), file.Error());
    // Files of the kernel's own (/proc) show the size 0: the cap holds however many bytes come.
    WholeFile r = Fault(ReadFault::None, 0);
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.Fd(), buf, sizeof buf);
        // A read cut short by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fault(ReadFault::Failed, errno);
        if (n == 0) break;
        // Written as a subtraction so that it cannot overflow. For example, with a cap of 100000
        // and 65536 bytes already held, a second read of 65536 exceeds the 34464 bytes left and is
        // refused.
        if (static_cast<size_t>(n) > maxBytes - data.size()) return Fault(ReadFault::TooLarge, EFBIG);
        data.append(buf, static_cast<size_t>(n));
    }
    r.bytes = std::move(data);
    return r;
}

}  // namespace platform
