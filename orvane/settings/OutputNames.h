#pragma once
// The rules for the names the capture program gives its files: the check of a free file name (the one
// the user types when the naming mode asks for a name each time), which every other road to a file name
// (a prefix of the prefix list, a barcode text) follows as well, and the room a base name leaves for what
// the save road appends to it. Pure functions; any thread.
#include <climits>
#include <cstddef>
#include <string_view>

// The most bytes the save road appends to a base name: a suffix that makes the name free ("-2" ...
// "-2147483647", 11 bytes), the number of one of several pictures ("_00" ... "_999", 4) and an extension
// (".jpg", ".tif", 4); a separator byte to spare.
inline constexpr size_t kOutputNameTailBytes = 20;
// The longest base name, in bytes of UTF-8 (the file system's encoding here), that still makes names a
// file system takes: NAME_MAX bytes less the tail.
inline constexpr size_t kMaxOutputStemBytes = NAME_MAX - kOutputNameTailBytes;

// The check of a free file name.
enum class FreeNameCheck { Ok, ForbiddenCharacter, Empty, LeadingDot, TooLong };
// ForbiddenCharacter for any of \ / : * ? < > |, else Empty for an empty name, else LeadingDot for a name
// that starts with '.' (a hidden file: ".." would be saved as "...jpg"), else TooLong for a name of more
// than kMaxOutputStemBytes bytes (the file could not be written), else Ok.
FreeNameCheck CheckFreeFileName(std::string_view name);

// The check of a naming prefix (a piece of the prefix list; the counter follows it in the name):
// ForbiddenCharacter for a control character or '/', LeadingDot for a prefix that starts with '.', TooLong
// when the name it makes with the longest counter is too long, else Ok. An empty prefix is Ok (the name is
// the counter alone). The other characters a free name may not hold stay allowed in a prefix.
FreeNameCheck CheckNamePrefix(std::string_view prefix);
