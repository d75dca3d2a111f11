#pragma once
// Whole-file reads that never block and never run away: only a regular file is opened for reading (a FIFO,
// a device such as /dev/zero, a folder or a socket at the name is refused, also behind a link, without
// being read), by default only one of this user, and no more than a cap the caller gives. A link is
// followed to what it names; what was opened is checked again on the descriptor, so a file swapped in
// between the check and the open is refused as well. Every function reports failure by its result and
// throws nothing; all are thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Cap for settings and job files (INI files): far above any real one.
inline constexpr size_t kSettingsFileMaxBytes = size_t{1} << 20;
// Cap for data files read whole (photos, a workbook before it is copied, a TIFF file that gains a page):
// the size of the largest classic TIFF file.
inline constexpr size_t kDataFileMaxBytes = (size_t{1} << 32) - 1;

// Why a whole-file read gave nothing.
enum class ReadFault {
    None,        // read
    Missing,     // nothing stands at the name, or a link there leads nowhere
    NotRegular,  // a folder, FIFO, device or socket stands at the name (or at the end of its link)
    NotOwned,    // a regular file of another user
    TooLarge,    // larger than the cap
    Failed,      // another error: the errno in WholeFile::error tells which
};

struct WholeFile {
    ReadFault fault = ReadFault::Failed;
    // The errno that goes with the fault: ENOENT (Missing); EISDIR for a folder, ENXIO for another file that
    // is not regular (NotRegular); EPERM (NotOwned); EFBIG (TooLarge); the system's own for Failed.
    int error = 0;
    std::string bytes;  // the file's contents when fault is None

    bool Ok() const { return fault == ReadFault::None; }
};

// Whose files a read takes.
enum class FileOwner {
    User,    // only files owned by the process's effective user
    Anyone,  // any owner (files the system or a vendor supplies)
};

// Reads the whole file at path when it is a regular file of owner's kind holding at most maxBytes.
WholeFile ReadWholeFile(const std::string& path, size_t maxBytes, FileOwner owner = FileOwner::User);

// A regular file opened for reading the way ReadWholeFile opens it (never blocking, checked again on the
// descriptor), for readers that take it piece by piece: a record file, the header of a picture. Closes its
// descriptor when it goes. Movable, not copyable; one object belongs to one thread.
class ReadableFile {
public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&& other) noexcept;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // The open descriptor (O_RDONLY, close-on-exec), -1 when the open was refused.
    int Fd() const { return fd_; }
    // Why the open was refused, with its errno as WholeFile has them; None once open.
    ReadFault Fault() const { return fault_; }
    int Error() const { return error_; }
    // The file's size when it was opened (0 for the kernel's own files, which show none).
    uint64_t Size() const { return size_; }
    // Hands the descriptor over to the caller, who closes it from then on; -1 when none is open.
    int Release();

private:
    friend ReadableFile OpenReadableFile(const std::string& path, size_t maxBytes, FileOwner owner);
    int fd_ = -1;
    ReadFault fault_ = ReadFault::Failed;
    int error_ = 0;
    uint64_t size_ = 0;
};

// Opens the file at path for reading when it is a regular file of owner's kind holding at most maxBytes
// (faults as ReadWholeFile's). The cap holds the size at the open; a reader that takes more than that
// caps what it reads itself.
ReadableFile OpenReadableFile(const std::string& path, size_t maxBytes, FileOwner owner = FileOwner::User);

// The errno that goes with fault (see WholeFile::error); for NotRegular that of something other than a
// folder.
int ReadFaultErrno(ReadFault fault);

}  // namespace platform
