#pragma once
// Temporary files beside a target file, so that writers replace the target only with a complete file.
#include <cstdio>
#include <string>

namespace imaging {

// Creates a new empty file in the folder of target with a unique name derived from it (permissions
// 0666 less the umask) and opens it for binary writing. Returns null, with *tempPath cleared, on failure.
FILE* CreateSiblingTempFile(const std::string& target, std::string* tempPath);

// Renames tempPath over target. On failure tempPath is removed and the result is false.
bool CommitSiblingTempFile(const std::string& tempPath, const std::string& target);

}  // namespace imaging
