/*
 * Tests ReadIniValue, WriteIniValue and CreateFileWithDir on files under a temporary folder made
 * per process and per test. Reading a missing file creates it empty along with its folders, while
 * an empty section or key returns nothing and leaves the disk untouched. Section and key names
 * match without regard to case, values are trimmed of surrounding spaces, and GBK bytes pass
 * through unchanged both ways.
 */
#include "settings/IniHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// The process id and test name keep parallel runs and separate tests apart; any leftovers of an
// earlier run are removed first, and the folder itself is not created here.
fs::path FreshDir() {
    auto p = fs::temp_directory_path() / ("tessivo_ini_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(p);
    return p;
}
}  // namespace

TEST(IniHelpers, ReadingAMissingFileCreatesItEmpty) {
    auto dir = FreshDir();
    const auto file = (dir / "sub" / "InOut.ini").string();
    EXPECT_EQ(ReadIniValue("sys", "StrSql", file), "");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    // empty section or key reads nothing and creates nothing
    const auto other = (dir / "other.ini").string();
    EXPECT_EQ(ReadIniValue("", "k", other), "");
    EXPECT_EQ(ReadIniValue("s", "", other), "");
    EXPECT_FALSE(fs::exists(other));
    fs::remove_all(dir);
}

// Under umask 022 a new file would be 0644, so the 0600 result shows ReadIniValue sets owner-only
// bits itself when it creates the file.
TEST(IniHelpers, AFileMadeEmptyIsItsOwnersAloneUnderAnOpenMask) {
    auto dir = FreshDir();
    fs::create_directories(dir);
    const mode_t mask = ::umask(022);
    for (const char* name : {"OneKeyInput.ini", "InOut.ini", "Quillet.ini"}) {
        const auto file = (dir / name).string();
        EXPECT_EQ(ReadIniValue("Item1", "Enable", file), "");
        ASSERT_TRUE(fs::exists(file)) << name;
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
    }
    ::umask(mask);
    fs::remove_all(dir);
}

TEST(IniHelpers, ValuesAreTrimmedAndGbkRoundTrips) {
    auto dir = FreshDir();
    const auto file = (dir / "Quillet.ini").string();
    fs::create_directories(dir);
    { std::ofstream(file) << "[Sys]\r\ne_CycTime =  60 \r\n[\xC8\xED\xBC\xFE\xC3\xFB\xB3\xC6]\r\nk=v\r\n"; }
    EXPECT_EQ(ReadIniValue("sys", "E_CYCTIME", file), "60");
    EXPECT_EQ(ReadIniValue("\xC8\xED\xBC\xFE\xC3\xFB\xB3\xC6", "k", file), "v");  // 软件名称 in GBK
    const std::string name = "\xD5\xC5\xC8\xFD";                                  // 张三
    EXPECT_TRUE(WriteIniValue("print", "Title", name, file));
    EXPECT_EQ(ReadIniValue("PRINT", "title", file), name);
    // WriteIniValue refuses a value that contains a newline, since such a value could not stay on
    // a single key line.
    EXPECT_FALSE(WriteIniValue("Sys", "k", "bad\nvalue", file));
    fs::remove_all(dir);
}

// Paths under /proc cannot be created, so each helper fails, and ReadIniValue still returns an
// empty string instead of signalling an error.
TEST(IniHelpers, CreateFileWithDirFailures) {
    EXPECT_FALSE(CreateFileWithDir(""));
    EXPECT_FALSE(CreateFileWithDir("/proc/no/such/dir/x.ini"));
    EXPECT_FALSE(EnsureFileExists("/proc/no/such/dir/x.ini"));
    EXPECT_EQ(ReadIniValue("a", "b", "/proc/no/such/dir/x.ini"), "");
}
