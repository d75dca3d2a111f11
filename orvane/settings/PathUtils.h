#pragma once
// Folder helpers of the capture program's storage paths. Paths use '/' and are limited to the lengths
// the stored settings allow (counted in characters, not bytes). GUI thread only.
#include <string>

// Whether a file or folder of that name exists. One trailing '/' or '\\' is ignored. False for an empty
// path or one longer than 259 characters.
bool PathExists(const std::string& path);

// Creates the folder path with every missing ancestor and returns whether it exists afterwards.
// Failures of single levels (already there, not allowed) are ignored; only the final test counts.
// False for a path longer than 255 characters. Never changes the current directory.
bool CreateFolderChain(const std::string& path);
