#pragma once
// Whole-file writes that never leave a half-written file under the final name, and private scratch
// folders. Every function reports failure by its result and throws nothing; all are thread-safe.
#include <string>
#include <string_view>

namespace platform {

// Replaces path with data atomically: a hidden temporary file in the same folder is written, flushed to
// disk and renamed over path. An existing file's permission bits are kept; a new file gets 0666 less the
// umask. False, with path untouched and no temporary file left, when any step fails.
bool AtomicReplaceFile(const std::string& path, std::string_view data);

// The streaming form of AtomicReplaceFile, for writers that produce a file piece by piece (through Fd(),
// or by opening TempPath() themselves): a hidden temporary file is made beside target and takes its place
// only on Commit(). Until then target is untouched; an object that goes without a successful Commit()
// removes its temporary file. One object belongs to one thread. Not copyable.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when the temporary file could not be made (or after Commit()).
    bool Valid() const { return fd_ >= 0; }
    // The temporary file, open for writing; -1 when not valid.
    int Fd() const { return fd_; }
    const std::string& TempPath() const { return temp_; }
    // Gives the temporary file an existing target's permission bits (0666 less the umask for a new one),
    // flushes it to disk and renames it over target. False, with the temporary file removed and target
    // untouched, when any step fails.
    bool Commit();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

enum class NewFileResult {
    Written,  // path did not exist and now holds data
    Exists,   // path already existed and was left alone
    Failed,   // path could not be created or written; nothing is left under that name
};

// Creates path (0666 less the umask) only when nothing exists under that name, and writes data into it.
// An existing file is never touched, even when it appears between a caller's check and this call.
NewFileResult WriteNewFile(const std::string& path, std::string_view data);

// A private folder (mode 0700) with a unique name under TempDir(), removed with everything in it when the
// object goes. Valid() is false when the folder could not be made. Not copyable.
class ScratchFolder {
public:
    // prefix starts the folder's name ("prefix" + random characters).
    explicit ScratchFolder(std::string_view prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Valid() const { return !path_.empty(); }
    // The folder, without a trailing '/'; empty when not valid.
    const std::string& Path() const { return path_; }
    // path + "/" + name.
    std::string File(std::string_view name) const;

private:
    std::string path_;
};

}  // namespace platform
