/*
 * Reads a whole file in binary mode; failing to open or read gives an empty string.
 */
#include "ReadTextFile.h"

#include <fstream>
#include <iterator>

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return bytes;
}
