#pragma once
#include <string>

// The whole file as bytes; empty when the file does not exist or cannot be read.
std::string ReadTextFile(const std::string& path);
