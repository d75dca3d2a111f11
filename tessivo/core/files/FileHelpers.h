#pragma once
// File helpers of the ID-card programs. Paths are UTF-8 with '/' separators.
#include <cstddef>
#include <string>

#include "FileWrites.h"

// Writes bytes to path. append: at the end of an existing regular file of the user (never through a link,
// never into a FIFO or device); otherwise the file is replaced whole (atomically: an interrupted write
// leaves the old file). A missing file is created, with the permission bits of access (a replaced one
// gets them too). False when the file cannot be opened, created or written.
bool WriteTextFile(const std::string& path, const std::string& bytes, bool append,
                   platform::FileAccess access = platform::FileAccess::Default);

// Makes the folder path with every missing folder above it; true when it exists afterwards. The folders
// it makes are private to the user (0700): it makes the folder of the card-face pictures.
bool MakeDirPath(const std::string& path);

// The path of the entry of folder whose name equals name without regard to ASCII case (an exact match
// first); empty when there is none. The Windows programs these files come from wrote names in any case.
std::string FindFileNoCase(const std::string& folder, const std::string& name);
// Deletes every file of folder whose name equals name without regard to ASCII case, but keep (a path
// of that folder named exactly so; none when empty).
void RemoveFilesNoCase(const std::string& folder, const std::string& name, const std::string& keep = {});

// What a file was being used for when it failed: the words for a missing permission differ.
enum class FileUse { Write, Read };

// Why a file could not be made, written or read, for the user, in Chinese (UTF-8): the causes of errno value
// error in their words ("磁盘已满" for a full disk or quota; "文件大于允许的大小" for a file-size limit
// (EFBIG); "被另一程序锁定" for EBUSY, which the records database gives for a lock another connection
// holds; "位于只读的文件系统上"; "没有写入权限" resp. "没有读取权限"; "不存在"; ...); an error without words
// of its own is "系统错误(错误号 N)"; "原因不明" for 0. Never the system's English text.
std::string ErrnoText(int error, FileUse use = FileUse::Write);

// Whether a file of `bytes` bytes can be written into folder now, found without writing anything: 0 when
// it can, else the errno value of the cause: EROFS (a read-only file system), ENOSPC (less room left than
// bytes, on a file system that counts its blocks), or what checking the folder for writing by this process
// gives (EACCES, ENOENT, ENOTDIR, ...).
int FolderWriteError(const std::string& folder, size_t bytes);
