/*
 * Exercises CIniFile's attach, read and write rules on real files in a TestDir. It then tests the
 * folder helpers PathExists and CreateFolderChain, and DriveList with injected mask sources,
 * including a failing source whose errno and debug output are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CIniFile.h"
#include "DebugOutputCapture.h"
#include "DriveList.h"
#include "PathUtils.h"
#include "TestDir.h"

namespace fs = std::filesystem;

namespace {
// Binary mode keeps \r\n, so comparisons see the exact bytes.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

TEST(CIniFile, AttachOnlyToExistingFilesAndKeepsOldPath) {
    TestDir dir;
    const auto a = dir / "a.ini";
    WriteAll(a, "[S]\nk=v\n");
    CIniFile ini;
    // A missing file is refused and not created, and a later refusal keeps the path already
    // attached.
    EXPECT_FALSE(ini.Attach(dir / "missing.ini"));
    EXPECT_EQ(ini.Path(), "");
    EXPECT_FALSE(fs::exists(dir / "missing.ini"));
    ASSERT_TRUE(ini.Attach(a));
    EXPECT_FALSE(ini.Attach(dir / "missing.ini"));
    EXPECT_EQ(ini.Path(), a);
    CIniFile copy = ini;
    // A copy reads through the same path; sections and keys match without regard to letter case.
    EXPECT_EQ(copy.ReadString("s", "K"), "v");
}

TEST(CIniFile, ReadsMissingThingsAsEmptyWithoutCreatingTheFile) {
    TestDir dir;
    CIniFile unbound;
    EXPECT_EQ(unbound.ReadString("FILE", "PREFIX"), "");
    // An unattached object reads empty and refuses writes.
    EXPECT_FALSE(unbound.WriteString("FILE", "PREFIX", "X", true));

    const auto path = dir / "Sys.ini";
    WriteAll(path, "[FILE]\nPREFIX=IMG\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Attach(path));
    fs::remove(path);
    // Reads go to the file each time: once the file is removed the value is empty and the file
    // stays absent, and a rewrite is seen at once.
    EXPECT_EQ(ini.ReadString("FILE", "PREFIX"), "");
    EXPECT_FALSE(fs::exists(path));

    WriteAll(path, "[FILE]\nPREFIX=IMG\n");
    EXPECT_EQ(ini.ReadString("FILE", "missing"), "");
    EXPECT_EQ(ini.ReadString("NOSECTION", "PREFIX"), "");
    EXPECT_EQ(ini.ReadString("file", "prefix"), "IMG");
}

TEST(CIniFile, LongValuesAreCutTo259Characters) {
    TestDir dir;
    const auto path = dir / "Sys.ini";
    const std::string ascii(300, 'x');
    std::string chinese;
    for (int i = 0; i < 300; ++i) chinese += "\xE4\xB8\xAD";  // U+4E2D, three bytes each
    WriteAll(path, "[S]\na=" + ascii + "\nb=" + chinese + "\nc=" + std::string(259, 'y') + "\n");
    CIniFile ini;
    ASSERT_TRUE(ini.Attach(path));
    EXPECT_EQ(ini.ReadString("S", "a"), std::string(259, 'x'));
    // The cut counts characters: 259 three-byte characters are 777 bytes, and exactly 259 is kept
    // whole.
    EXPECT_EQ(ini.ReadString("S", "b"), chinese.substr(0, 259 * 3));
    EXPECT_EQ(ini.ReadString("S", "c"), std::string(259, 'y'));
}

TEST(CIniFile, WriteStringForceAndProbe) {
    TestDir dir;
    const auto path = dir / "Sys.ini";
    const std::string original = "; comment\r\n[IMAGE]\r\nXDPI=200\r\n";
    WriteAll(path, original);
    CIniFile ini;
    ASSERT_TRUE(ini.Attach(path));

    // without force a missing key stays missing, and the file is not touched
    EXPECT_TRUE(ini.WriteString("IMAGE", "YDPI", "300", false));
    // Both calls return true although nothing is written.
    EXPECT_TRUE(ini.WriteString("NEW", "k", "v", false));
    EXPECT_EQ(ReadAll(path), original);
    // without force an existing key is replaced
    EXPECT_TRUE(ini.WriteString("image", "xdpi", "150", false));
    EXPECT_EQ(ini.ReadString("IMAGE", "XDPI"), "150");
    // with force section and key are created
    EXPECT_TRUE(ini.WriteString("NEW", "k", "v", true));
    EXPECT_EQ(ini.ReadString("NEW", "k"), "v");
    // The leading comment line, with its \r\n, stays first in the file.
    EXPECT_EQ(ReadAll(path).rfind("; comment\r\n", 0), 0u);

    // values that would inject lines are refused and leave the file as it was
    const std::string before = ReadAll(path);
    // CR, LF and an embedded NUL (the three-byte string keeps it) are each refused, even with
    // force.
    for (std::string bad : {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)})
        EXPECT_FALSE(ini.WriteString("IMAGE", "XDPI", bad, true));
    EXPECT_EQ(ReadAll(path), before);
}

TEST(PathFunctions, PathExists) {
    TestDir dir;
    WriteAll(dir / "file.txt", "x");
    fs::create_directories(dir / "sub");
    EXPECT_TRUE(PathExists(dir / "sub"));
    EXPECT_TRUE(PathExists(dir / "sub/"));
    // A trailing backslash is stripped like '/'.
    EXPECT_TRUE(PathExists((dir / "sub") + "\\"));
    EXPECT_TRUE(PathExists(dir / "file.txt"));
    EXPECT_FALSE(PathExists(dir / "nothing"));
    EXPECT_FALSE(PathExists(""));
    // the length limit counts characters, not bytes
    std::string longName = dir / "sub";
    while (longName.size() < 260) longName += "/x";
    EXPECT_FALSE(PathExists(longName));
}

TEST(PathFunctions, CreateFolderChain) {
    TestDir dir;
    const auto deep = dir / "a/b/c";
    EXPECT_TRUE(CreateFolderChain(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateFolderChain(deep + "/"));  // already there
    EXPECT_TRUE(CreateFolderChain(dir / "x/y/"));
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));

    // below a plain file nothing can be created
    WriteAll(dir / "plain", "x");
    // The chain fails where a plain file stands in it.
    EXPECT_FALSE(CreateFolderChain(dir / "plain/sub/deeper"));

    // over-long paths are refused before anything is created
    std::string tooLong = dir / "long";
    while (tooLong.size() <= 256) tooLong += "/d";
    EXPECT_FALSE(CreateFolderChain(tooLong));
    EXPECT_FALSE(fs::exists(dir / "long"));

    // the current directory is left alone
    const auto cwd = fs::current_path();
    EXPECT_TRUE(CreateFolderChain(dir / "p/q"));
    EXPECT_EQ(fs::current_path(), cwd);
}

TEST(DriveListTest, BuildsOneEntryPerDrive) {
    struct Case {
        uint32_t mask;
        std::vector<std::string> drives;
    };
    const Case cases[] = {
        {(1u << 2) | (1u << 3), {"C:\n", "D:\n"}},
        {1u << 2, {"C:\n"}},
        {1u | (1u << 25), {"A:\n", "Z:\n"}},
    };
    for (const auto& c : cases) {
        DriveList list([&] { return c.mask; });
        EXPECT_EQ(list.Build(), static_cast<int>(c.drives.size()));
        EXPECT_EQ(list.drives, c.drives);
        EXPECT_EQ(list.count, static_cast<int>(c.drives.size()));
        // a second build refreshes rather than appends
        EXPECT_EQ(list.Build(), static_cast<int>(c.drives.size()));
        EXPECT_EQ(list.drives, c.drives);
    }
}

TEST(DriveListTest, FailedQueryKeepsTheErrorAndAnEmptyList) {
    uint32_t mask = 1u << 2;
    // errno is set only when the mask is 0, after Build has cleared it, so lastError shows EIO.
    DriveList list([&] {
        if (mask == 0) errno = EIO;
        return mask;
    });
    // the drives and the error code go to the debug output, never to the terminal
    testsupport::DebugOutputCapture debug;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(list.Build(), 1);
    EXPECT_EQ(debug.Text(), "C:\n");
    mask = 0;
    EXPECT_EQ(list.Build(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The failure line follows the drive written by the first build.
    EXPECT_EQ(debug.Text(), "C:\n_getdrives() failed with failure code: " + std::to_string(EIO) + "\n");
    // The list from the first build is gone.
    EXPECT_TRUE(list.drives.empty());
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.lastError, EIO);
}

TEST(DriveListTest, PlatformMaskHasDriveC) {
    DriveList list;
    // Uses the real platform mask and expects drive C among the drives.
    EXPECT_GE(list.Build(), 1);
    EXPECT_NE(std::find(list.drives.begin(), list.drives.end(), "C:\n"), list.drives.end());
}
