#pragma once
// Whole-file writes that never leave a half-written file under the final name, owner-only files and
// folders, and private scratch folders. Every function reports failure by its result and throws nothing;
// all are thread-safe. Temporary files get names nobody can guess and are created exclusively (mode
// 0600), so a link planted in the folder never receives data; a rename over a link replaces the link, not
// its target. A temporary file is named "." + the target's name + ".orvane-tmp." + six random
// characters; a name too long for that (a file name holds at most NAME_MAX = 255 bytes) is cut, never
// inside a UTF-8 character. Where the file system keeps extended attributes it also carries the attribute
// "user.orvane.temporary" until it takes the target's name: the two marks tell our temporary files from
// the user's files and other programs' temporary files, whatever those are named. While its writer works
// on it a temporary file is locked (flock), so leftovers of killed runs can be told from files being
// written (RemoveLeftoverTemporaries); it is locked and marked before it gets its name (made without one,
// O_TMPFILE, then linked in), so no sweep ever finds it unlocked. Only on a file system without unnamed
// files is it locked just after it is made; one that a sweep met first (held, or removed) is given up for
// a new name. A written file is flushed to disk (fsync) before it takes its
// name, and its folder after, so the new name survives a power cut; a folder the user may write in but
// not read (mode 0300) cannot be opened to be flushed and counts as flushed. A write past the file-size
// limit (RLIMIT_FSIZE) fails with EFBIG once SIGXFSZ is ignored (IgnoreFileSizeSignal).
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Who may read a file the program makes.
enum class FileAccess {
    // 0666 less the process's file-mode mask; a replaced regular file keeps its permission bits, less
    // the set-user-ID, set-group-ID and sticky bits (07000).
    Default,
    // 0600, and 0700 for the folders made for it: files holding card data or passwords. A replaced file
    // becomes 0600 too.
    OwnerOnly,
};

// The process's file-mode mask, read without changing it (changing it for a moment would give files
// that other threads create meanwhile the mode 0666). 077 when it cannot be read.
mode_t CurrentUmask();

// Replaces path with data atomically: a hidden temporary file in the same folder is written, flushed to
// disk and renamed over path, with the permission bits of access. False, with path untouched, no
// temporary file left and errno set to the cause (EFBIG past the file-size limit, ENOSPC, ...), when any
// step fails; when only the flush of the folder fails, path already holds data (it may not survive a
// power cut).
bool AtomicReplaceFile(const std::string& path, std::string_view data,
                       FileAccess access = FileAccess::Default);

// Copies the file from over to (atomically, as AtomicReplaceFile). from is read by ReadWholeFile (a
// regular file of this user, at most kDataFileMaxBytes). False, with to untouched and errno set, when from
// cannot be read or to cannot be written.
bool CopyFileReplacing(const std::string& from, const std::string& to,
                       FileAccess access = FileAccess::Default);

// The streaming form of AtomicReplaceFile, for writers that produce a file piece by piece (through Fd(),
// or by opening TempPath() themselves): a hidden temporary file (mode 0600 until Commit()) is made beside
// target and takes its place only on Commit(). Until then target is untouched; an object that goes
// without a successful Commit() removes its temporary file. One object belongs to one thread. Not
// copyable.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target, FileAccess access = FileAccess::Default);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when the temporary file could not be made (or after Commit()).
    bool Valid() const { return fd_ >= 0; }
    // The temporary file, open for reading and writing (as mkostemp opens it; writers such as libtiff
    // read back what they wrote); -1 when not valid.
    int Fd() const { return fd_; }
    const std::string& TempPath() const { return temp_; }
    // Gives the temporary file the permission bits of access, flushes it to disk, renames it over target
    // and flushes the folder. False, with the temporary file removed and target untouched, when any step
    // fails (but the last: then target holds the new file, which may not survive a power cut).
    bool Commit();
    // The errno of the step that failed (making the temporary file, or a step of Commit()); 0 when none
    // did. A failure of the caller's own writes through Fd() is the caller's to report.
    int Error() const { return error_; }

private:
    std::string target_;
    std::string temp_;
    FileAccess access_;
    int fd_ = -1;
    int error_ = 0;
};

enum class NewFileResult {
    Written,  // path did not exist and now holds data
    Exists,   // path already existed and was left alone
    Failed,   // path could not be created or written (nothing is left under that name), or only the
              // flush of its folder failed (path holds data, which may not survive a power cut)
};

// Creates path (with the permission bits of access) only when nothing exists under that name, and writes
// data into it; the file and then its folder are flushed to disk. An existing file or link (one that
// leads nowhere too) is never touched, even when it appears between a caller's check and this call. A
// file written whole and flushed is never removed again. On Failed errno tells why.
NewFileResult WriteNewFile(const std::string& path, std::string_view data,
                           FileAccess access = FileAccess::Default);

// Makes the folder path with every missing folder above it; the folders made get 0700 for OwnerOnly
// (0777 less the mask otherwise), folders that exist are left as they are. True when path is a folder
// afterwards; for OwnerOnly only when path itself is a folder of this user, not a link to one.
bool MakeFolders(const std::string& path, FileAccess access);

// True when path itself (a link is not followed) is a folder owned by this user.
bool IsOwnFolder(const std::string& path);

// What stands at the name of a folder the program makes in order to write into it.
enum class OwnFolder {
    Ready,    // a folder of this user's, no link: made now, or found
    Foreign,  // a link, or a folder of another user's: nothing of ours may go there
    Failed,   // it could not be made, or a file stands there (errno tells)
};

// Makes the folder path (0777 less the mask, 0700 for OwnerOnly) when it is missing, and accepts what
// stands at that name only when it is a folder of this user's and no link: in a folder others may write in
// (a 1777 folder such as /tmp, a shared drive) another account may have made that name first, as its own
// folder or as a link to one, and would receive everything written there. Nothing is changed at a name
// refused.
OwnFolder MakeOwnFolder(const std::string& path, FileAccess access);

// Makes the folder path with every missing folder above it. The folders already there are taken as they
// are (folders the user chose, whoever owns them, links included); each folder made is accepted as
// MakeOwnFolder accepts it (another account that makes one of them between the look and the making gets it
// refused). On Foreign, refused (when given) gets the folder refused; on Failed errno tells why.
OwnFolder MakeFolderChain(const std::string& path, FileAccess access, std::string* refused = nullptr);

// Makes sure path is an owner-only file: when nothing is there it is created empty with mode 0600 (its
// missing folders 0700); an existing regular file this user owns loses its group and other permission
// bits. A link at path is neither followed nor changed. True when path is a regular file afterwards
// (one owned by another user is left as it is).
bool EnsureOwnerOnlyFile(const std::string& path);

// Takes the group and other permission bits (and the bits 07000) from path when it is a regular file
// this user owns (a link is not followed). True when path is then a regular file that only its owner can
// reach; false when it is missing, not a regular file, another user's, or cannot be changed. The mode is
// changed through a descriptor of the file, never by its name, so a link swapped in meanwhile is not
// followed.
bool TightenToOwnerOnly(const std::string& path);

// Sets the permission bits of what pathFd names: a descriptor opened with O_PATH (and O_NOFOLLOW, by a
// caller that has checked with fstat that it names no link). The name is not looked up again. False with
// errno set on failure.
bool ChangeModeOf(int pathFd, mode_t mode);

// Ignores SIGXFSZ for the whole process, so that a write past the file-size limit (RLIMIT_FSIZE) fails
// with EFBIG and the writer's failure path runs, instead of the process being killed. Every program calls
// it first thing in main().
void IgnoreFileSizeSignal();

// Removes from folder the temporary files that writes of this scheme to the files named in names left
// behind when their process was killed: only entries whose names the scheme makes for one of names (with
// its mark), only regular files of this user (a link is not followed) that carry the scheme's attribute
// (on a file system without extended attributes the name alone decides), and only those no writer holds.
// Every other file is left, whatever it is named. Returns how many it removed.
int RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names);
// The same for every target name that ours accepts (for folders of files with changing names, such as
// "Wang.jpg"); ours sees the name as the temporary name carries it (cut when it was long).
int RemoveLeftoverTemporaries(const std::string& folder,
                              const std::function<bool(std::string_view name)>& ours);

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
