#pragma once
#include <string>

// The whole file as bytes; empty when the file does not exist, is no regular file of this user or cannot
// be read (platform::ReadWholeFile with platform::kDataFileMaxBytes: a FIFO or device at the name is
// never read).
std::string ReadTextFile(const std::string& path);
