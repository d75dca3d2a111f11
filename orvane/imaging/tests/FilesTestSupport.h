#pragma once
// Shared fixture pieces of the image-file, TIFF, frame-buffer and PDF tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "support/RunCommand.h"
#include "support/TestFolder.h"

namespace filestest {

// A fresh folder under the test temporary root, removed at the end of the test.
class TempFolder : public testsupport::TestFolder {
protected:
    TempFolder() : TestFolder("files_") {}
    // Gives the folder back its owner's rights first, for tests that took them away.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        TestFolder::TearDown();
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }
};

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using testsupport::FileSizeLimit;
using testsupport::RunCommand;

inline bool HaveTool(const std::string& tool) {
    int code = -1;
    RunCommand("command -v " + tool + " >/dev/null 2>&1", &code);
    return code == 0;
}

}  // namespace filestest
