/*
 * Returns the whole file up to the data-file size limit, or empty bytes on any failure.
 */
#include "files/ReadTextFile.h"

#include "FileReads.h"

std::string ReadTextFile(const std::string& path) {
    platform::WholeFile file = platform::ReadWholeFile(path, platform::kDataFileMaxBytes);
    return file.Ok() ? std::move(file.bytes) : std::string();
}
