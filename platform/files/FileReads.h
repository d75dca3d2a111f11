#pragma once
// Whole-file reads that never block and never run away: only a regular file is opened for reading (a FIFO,
// a device such as /dev/zero, a folder or a socket at the name is refused, also behind a link, without
// being read), by default only one of this user, and no more than a cap the caller gives. A link is
// followed to what it names; what was opened is checked again on the descriptor, so a file swapped in
// between the check and the open is refused as well. Every function reports failure by its result and
// throws nothing; all are thread-safe.
#include <cstddef>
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

// The errno that goes with fault (see WholeFile::error); for NotRegular that of something other than a
// folder.
int ReadFaultErrno(ReadFault fault);

}  // namespace platform
