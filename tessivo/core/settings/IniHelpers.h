#pragma once
// Settings access of the ID-card programs. Every access opens the INI file and creates it empty when
// nothing stands at its name (with its folders); values are trimmed; errors are swallowed (a read then
// gives empty). Strings are the files' own 8-bit bytes (GBK in Quillet.ini). Files are read and written
// by the platform INI engine: only a regular file of this user of at most platform::kSettingsFileMaxBytes
// is read (anything else at the name reads as empty and is never written over), nothing is ever created
// through a link, and a write replaces a link at the name with the file.
#include <string>

#include "FileWrites.h"
#include "IniEngine.h"

// The trimmed value of key in section of file; empty when section or key is empty, or on any error.
std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& file);
// Writes key=value into section of file (atomic replace; for FileAccess::OwnerOnly the file becomes 0600
// whatever it was). Returns whether it wrote; on failure errno tells why (as platform::IniWrite).
bool WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& file, platform::FileAccess access = platform::FileAccess::Default);
// Writes all entries into file in one atomic replace (all or none), as WriteIniValue writes one.
bool WriteIniValues(const std::vector<platform::IniEntry>& entries, const std::string& file,
                    platform::FileAccess access = platform::FileAccess::Default);
// True when something stands at the name (it is not followed: whether it may be read is the reader's
// question), else CreateFileWithDir(path).
bool EnsureFileExists(const std::string& path);
// Creates every folder of the path's folder part and the file itself (empty, readable by its owner only,
// whatever the file-mode mask) when nothing stands at its name; never through a link. False, with errno set, when a folder or the file cannot be created.
bool CreateFileWithDir(const std::string& path);
