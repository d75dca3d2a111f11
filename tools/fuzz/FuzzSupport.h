#pragma once
// Helpers shared by the fuzz targets: a private scratch folder for the process, plain file writes (no
// flush to disk: the fuzzer writes a file per input) and a way to cut one input into several strings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FileWrites.h"

namespace fuzz {

// The process's scratch folder; the process ends when it cannot be made.
inline const platform::ScratchFolder& Scratch() {
    static const platform::ScratchFolder folder("orvane-fuzz-");
    if (!folder.Valid()) {
        std::fprintf(stderr, "no scratch folder\n");
        std::abort();
    }
    return folder;
}

// Writes bytes to name in the scratch folder and returns the file's path; aborts when it cannot.
inline std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
    const std::string path = Scratch().File(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

inline std::string_view Bytes(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input cut at every occurrence of separator (the pieces may be empty).
inline std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Fails the run with a message when an invariant of the reader does not hold.
#define FUZZ_CHECK(cond)                                                                \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

}  // namespace fuzz
