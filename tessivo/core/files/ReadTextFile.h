#pragma once
#include <string>

// The whole file as bytes; empty when the file does not exist, is no regular file or cannot be read.
std::string ReadTextFile(const std::string& path);
