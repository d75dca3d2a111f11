#pragma once
// A fresh executable folder per test holding the simulated reader SDK of the build folder
// (libtermb.so, libWltRS.so) and a scenario file; ORVANE_EXE_DIR points at it while the object lives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Paths.h"
#include "RecordsTestSupport.h"

namespace reader_test {

namespace fs = std::filesystem;

class SimFolder {
public:
    // withReader false: the folder holds no reader SDK.
    explicit SimFolder(bool withReader = true) {
        const std::string bin = platform::ExecutableDir();
        if (withReader)
            for (const char* lib : {"libtermb.so", "libWltRS.so"})
                fs::create_symlink(fs::path(bin) / lib, dir_.path / lib);
        ::setenv("ORVANE_EXE_DIR", dir_.path.c_str(), 1);
    }
    ~SimFolder() { ::unsetenv("ORVANE_EXE_DIR"); }
    SimFolder(const SimFolder&) = delete;
    SimFolder& operator=(const SimFolder&) = delete;

    void Scenario(const std::string& text) const { std::ofstream(dir_.path / "cardsim.ini") << text; }
    std::string File(const std::string& name) const { return dir_.File(name); }
    const fs::path& Path() const { return dir_.path; }

private:
    records_test::TempFolder dir_;
};

// One card that stays on the reader for `reads` reads, each taking readMs milliseconds.
inline std::string OneCardScenario(int reads = 1000, const std::string& validTo = "20300101",
                                   int readMs = 0) {
    return "[Reader]\nPort=1001\nSamId=05.01-20260101-0000000001\nReadMs=" + std::to_string(readMs) +
           "\n"
           "[Card1]\nReads=" +
           std::to_string(reads) +
           "\nName=张三\nSex=男\nNation=汉\nBirth=19800101\nAddress=北京市东城区示例路1号\n"
           "IdNumber=110101198001010010\nAuthority=北京市公安局东城分局\nValidFrom=20100101\nValidTo=" +
           validTo + "\nExtraAddress=新址路3号\n";
}

}  // namespace reader_test
