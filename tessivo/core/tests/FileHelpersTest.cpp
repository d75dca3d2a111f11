// File helpers of the ID-card programs.
#include "files/FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "RecordsTestSupport.h"
#include "files/ReadTextFile.h"

using records_test::TempFolder;
namespace fs = std::filesystem;

namespace {

TEST(FileHelpersTest, WriteTextFileReplacesOrAppends) {
    TempFolder dir;
    const std::string file = dir.File("temp.bmp");
    EXPECT_TRUE(WriteTextFile(file, std::string("a\0b", 3), false));
    EXPECT_EQ(ReadTextFile(file), std::string("a\0b", 3));
    EXPECT_TRUE(WriteTextFile(file, "cd", true));
    EXPECT_EQ(ReadTextFile(file), std::string("a\0bcd", 5));
    EXPECT_TRUE(WriteTextFile(file, "x", false));
    EXPECT_EQ(ReadTextFile(file), "x");
    EXPECT_TRUE(WriteTextFile(file, "", false));
    EXPECT_EQ(ReadTextFile(file), "");
    EXPECT_FALSE(WriteTextFile(dir.File("missing/folder/f"), "x", false));
    EXPECT_FALSE(WriteTextFile(dir.path.string(), "x", true));  // a folder
}

TEST(FileHelpersTest, MakeDirPathMakesEveryLevel) {
    TempFolder dir;
    EXPECT_TRUE(MakeDirPath(dir.File("JPG/a/b/")));
    EXPECT_TRUE(fs::is_directory(dir.File("JPG/a/b")));
    EXPECT_TRUE(MakeDirPath(dir.File("JPG")));  // exists already
    WriteTextFile(dir.File("file"), "x", false);
    EXPECT_FALSE(MakeDirPath(dir.File("file/sub")));
    EXPECT_FALSE(MakeDirPath(""));
}

TEST(FileHelpersTest, NamesMatchWithoutRegardToCase) {
    TempFolder dir;
    WriteTextFile(dir.File("ZP.bmp"), "upper", false);
    WriteTextFile(dir.File("tt.Bmp"), "tt", false);
    WriteTextFile(dir.File("TT.BMP"), "TT", false);
    WriteTextFile(dir.File("tt.bmpx"), "other", false);
    EXPECT_EQ(FindFileNoCase(dir.path.string(), "zp.bmp"), dir.File("ZP.bmp"));
    EXPECT_EQ(FindFileNoCase(dir.path.string(), "xp.wlt"), "");
    WriteTextFile(dir.File("zp.bmp"), "exact", false);
    EXPECT_EQ(FindFileNoCase(dir.path.string(), "zp.bmp"), dir.File("zp.bmp"));  // an exact match first

    RemoveFilesNoCase(dir.path.string(), "tt.bmp");
    EXPECT_FALSE(fs::exists(dir.File("tt.Bmp")));
    EXPECT_FALSE(fs::exists(dir.File("TT.BMP")));
    EXPECT_TRUE(fs::exists(dir.File("tt.bmpx")));
    EXPECT_EQ(FindFileNoCase(dir.File("missing"), "a"), "");
}

}  // namespace
