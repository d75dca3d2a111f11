#pragma once
// INI files with the semantics of the Windows profile functions.
//
// - Section and key names match regardless of ASCII case. Only ASCII letters that stand alone fold:
//   in GBK text the second byte of a double-byte character may fall in A-Z/a-z and is compared exactly.
// - The first matching section and the first matching key in it win.
// - Values are trimmed of blanks and tabs; one pair of surrounding quotes (" or ') is removed.
// - Lines end in LF or CRLF; lines starting with ';' or '#' are comments. A section header is read on
//   whole characters: the GBK character 癩 (B0 5D) does not end a name although its second byte is ']'.
// - A write replaces the first matching key line with "key=value" and keeps every other line byte for
//   byte, its line end included (lines added end like the first line); a missing key is appended after
//   the last non-blank line of its section; a missing section is
//   appended at the end of the file. A missing file is created. Each write is an atomic replace
//   (a temporary file in the same folder, then rename, which replaces a link at the name instead of
//   writing through it); the file's permission bits are kept (without the bits 07000), or for
//   FileAccess::OwnerOnly the file becomes 0600 whatever it was.
// - A file is read only when it is a regular file of this user of at most kSettingsFileMaxBytes
//   (ReadWholeFile: a link is followed to such a file). Anything else at the name (a FIFO, a device such
//   as /dev/zero, a folder, a larger file, another user's file) reads as nothing and is never written
//   over; a link that leads nowhere counts as a missing file.
// - Section names, keys and values holding CR, LF or NUL are refused (they would inject lines), as are
//   keys holding '=' or starting with '[' and section names holding a ']' that stands alone.
// Bytes pass through unchanged (GBK or UTF-8). Writes within one process are serialised, so threads
// writing different keys of one file lose none; writers in different processes each replace the file
// whole (the last rename wins).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FileWrites.h"

namespace platform {

struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};

// Parsed contents of an INI text. Keeps the original lines so a write disturbs nothing else.
class IniDocument {
public:
    IniDocument() = default;
    explicit IniDocument(std::string_view text);

    // The value of key in section, or nullopt when the section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets key=value (see the header comment for placement). False for refused names or values.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Keys of a section in file order (first occurrence of each), with their values.
    std::vector<std::pair<std::string, std::string>> Section(std::string_view section) const;
    // Names of all sections in file order.
    std::vector<std::string> Sections() const;

    std::string Text() const;

private:
    struct Line {
        std::string raw;  // without its line end
        std::string eol;  // its line end as read ("\n" or "\r\n"); empty: eol_ (lines added, the last line)
    };
    std::vector<Line> lines_;
    std::string eol_ = "\n";  // the first line's ending, for lines added
    bool finalNewline_ = true;

    // index range [begin, end) of the body of the first matching section; nullopt when missing
    std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;
};

// True when the two names are equal under the ASCII-only case folding described above.
bool IniNameEquals(std::string_view a, std::string_view b);
// True when a value may be written (no CR, LF or NUL).
bool IniValueAllowed(std::string_view value);

// Reads a key. nullopt when the file cannot be read or the section or key is missing.
std::optional<std::string> IniRead(const std::string& path, std::string_view section, std::string_view key);
// Writes a key (creating the file when missing). False when refused or when the file cannot be written,
// with errno telling why: EINVAL for a refused name or value, the errno of ReadWholeFile's fault when the
// file there may not be read (ENXIO not a regular file, EISDIR a folder, EFBIG too large, EPERM another
// user's), else that of the failed write (ENOSPC, EFBIG past the file-size limit, EACCES, EROFS, ...).
bool IniWrite(const std::string& path, std::string_view section, std::string_view key, std::string_view value,
              FileAccess access = FileAccess::Default);
// Writes several keys in one read-modify-write and one atomic replace: all or nothing; errno as IniWrite.
bool IniWriteAll(const std::string& path, const std::vector<IniEntry>& entries,
                 FileAccess access = FileAccess::Default);
// Reads a whole file. nullopt when it cannot be read (a missing file reads as nullopt too), with errno
// set as WholeFile::error.
std::optional<IniDocument> IniLoad(const std::string& path);
// Writes a whole document by atomic replace; errno set on failure.
bool IniSave(const std::string& path, const IniDocument& doc, FileAccess access = FileAccess::Default);

}  // namespace platform
