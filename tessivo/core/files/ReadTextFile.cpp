#include "files/ReadTextFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

std::string ReadTextFile(const std::string& path) {
    // A folder opens as a stream on Linux and then fails (with an exception) on the first read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return {};
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
        return bytes;
    } catch (const std::exception&) {
        return {};
    }
}
