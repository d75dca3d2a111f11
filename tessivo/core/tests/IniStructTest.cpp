#include "settings/IniStruct.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FileSizeLimit.h"
#include "settings/IniHelpers.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The executable's folder is a fresh temporary folder for each test.
class IniStructTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tessivo_inistruct_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("ORVANE_EXE_DIR", dir_.c_str(), 1);
        file_ = dir_ / "Quillet.ini";
    }
    void TearDown() override {
        ::unsetenv("ORVANE_EXE_DIR");
        fs::remove_all(dir_);
    }
    void WriteFile(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }

    fs::path dir_;
    fs::path file_;
};

}  // namespace

TEST_F(IniStructTest, FirstStartWritesTheStartValuesOnlyOnce) {
    IniStruct ini;
    EXPECT_EQ(ini.Path(), file_.string());
    ASSERT_TRUE(ini.Open(true, false, "60", true));
    EXPECT_EQ(ReadIniValue("Sys", "SaveReadInfo", file_), "1");
    EXPECT_EQ(ReadIniValue("Sys", "RemainMsg", file_), "0");
    EXPECT_EQ(ReadIniValue("Sys", "CycRead", file_), "1");
    EXPECT_EQ(ReadIniValue("Sys", "e_CycTime", file_), "60");
    EXPECT_EQ(ReadIniValue("Sys", "Left", file_), "50");
    EXPECT_EQ(ReadIniValue("Sys", "Top", file_), "50");
    ini.ReadSys();
    EXPECT_TRUE(ini.CycRead());
    EXPECT_FALSE(ini.RemainMsg());
    EXPECT_TRUE(ini.SaveReadInfo());
    EXPECT_EQ(ini.CycTime(), "60");
    EXPECT_EQ(ini.CycTimeSeconds(), 60);

    // A later start from another working folder, with other start values, changes nothing.
    const std::string before = Slurp(file_);
    const auto cwd = fs::current_path();
    fs::create_directories(dir_ / "elsewhere");
    fs::current_path(dir_ / "elsewhere");
    IniStruct again;
    EXPECT_FALSE(again.Open(false, true, "5", false));
    fs::current_path(cwd);
    EXPECT_EQ(Slurp(file_), before);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "Quillet.ini"));
}

TEST_F(IniStructTest, AnEmptyFileGetsTheStartValues) {
    // An empty file holds no settings: it is what a start that could not write them leaves behind (every
    // reader creates the file empty), so the next start writes them.
    WriteFile("");
    IniStruct ini;
    EXPECT_TRUE(ini.Open(false, false, "60", false));
    EXPECT_EQ(ReadIniValue("Sys", "Left", file_), "50");
    EXPECT_EQ(ReadIniValue("Sys", "CycRead", file_), "0");
    EXPECT_EQ(ini.ReadTop(), 50);
}

TEST_F(IniStructTest, StartValuesThatCannotBeWrittenAreWrittenWholeOrNotAtAllAndSayWhy) {
    {
        // the file may not grow (as on a full disk)
        testsupport::FileSizeLimit full(8);
        ASSERT_TRUE(full.ok());
        IniStruct ini;
        EXPECT_FALSE(ini.Open(true, false, "60", true));
        EXPECT_EQ(ini.StartValuesError(), EFBIG);
        ini.ReadSys();  // the missing-key values
        EXPECT_TRUE(ini.CycRead());
    }
    // nothing was written, not even a part: at most the empty file the reads make
    EXPECT_EQ(Slurp(file_), "");
    // the next start, with room on the disk, writes them all
    IniStruct next;
    EXPECT_TRUE(next.Open(true, false, "60", true));
    EXPECT_EQ(next.StartValuesError(), 0);
    EXPECT_EQ(ReadIniValue("Sys", "e_CycTime", file_), "60");
    EXPECT_EQ(ReadIniValue("Sys", "Top", file_), "50");
    // a file with settings is never written over with start values, nor cut short
    const std::string before = Slurp(file_);
    {
        testsupport::FileSizeLimit full(8);
        IniStruct later;
        EXPECT_FALSE(later.Open(false, true, "5", false));
        EXPECT_EQ(later.StartValuesError(), 0);
        EXPECT_FALSE(later.WriteSys(false, true, "5", false));
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(Slurp(file_), before);
}

TEST_F(IniStructTest, AFolderThatCannotHoldTheFileReportsNoFirstStart) {
    ::setenv("ORVANE_EXE_DIR", "/proc/no/such/folder", 1);
    IniStruct ini;
    EXPECT_FALSE(ini.Open(true, false, "60", true));
    ini.ReadSys();  // every read falls back to its missing-key value
    EXPECT_TRUE(ini.CycRead());
    EXPECT_TRUE(ini.RemainMsg());
    EXPECT_EQ(ini.CycTime(), "0");
    EXPECT_FALSE(ini.WritePortNum(1003));
    EXPECT_EQ(ini.ReadPortNum(), 1);
}

TEST_F(IniStructTest, ReadSysDefaultsAndBooleanReading) {
    struct Case {
        const char* text;
        bool cyc, remain, save;
        const char* keep;
    } cases[] = {
        {"", true, true, true, "0"},  // every key missing
        {"[Sys]\nCycRead=0\nRemainMsg=0\nSaveReadInfo=0\ne_CycTime= 15 \n", false, false, false, "15"},
        {"[sys]\ncycread=2\nremainmsg=-1\nsavereadinfo=0x10\n", true, true, true, "0"},  // any non-zero
        {"[Sys]\nCycRead=yes\nRemainMsg=\nSaveReadInfo=0\n", true, true, false, "0"},    // not a number: true
        {"[Sys]\nRemainMsg=0\nSaveReadInfo=0\ne_CycTime=abc\n", true, false, false, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(c.text);
        IniStruct ini;
        ini.ReadSys();
        EXPECT_EQ(ini.CycRead(), c.cyc);
        EXPECT_EQ(ini.RemainMsg(), c.remain);
        EXPECT_EQ(ini.SaveReadInfo(), c.save);
        EXPECT_EQ(ini.CycTime(), c.keep);
    }
    IniStruct ini;
    ini.ReadSys();
    EXPECT_EQ(ini.CycTimeSeconds(), 0);  // "abc" is no number of seconds
}

TEST_F(IniStructTest, WriteSysRoundTripsAndKeepsOtherKeys) {
    WriteFile("[Sys]\r\nTitle=\xD6\xA4\xBC\xFE\r\nLeft=12\r\n[HotKey]\r\nIdKey=F2\r\n");
    IniStruct ini;
    ini.WriteSys(false, true, "30", false);
    EXPECT_FALSE(ini.SaveReadInfo());
    EXPECT_TRUE(ini.RemainMsg());
    EXPECT_EQ(ini.CycTime(), "30");
    EXPECT_FALSE(ini.CycRead());
    IniStruct fresh;
    fresh.ReadSys();
    EXPECT_FALSE(fresh.SaveReadInfo());
    EXPECT_TRUE(fresh.RemainMsg());
    EXPECT_EQ(fresh.CycTime(), "30");
    EXPECT_FALSE(fresh.CycRead());
    EXPECT_EQ(ReadIniValue("Sys", "RemainMsg", file_), "1");
    EXPECT_EQ(ReadIniValue("Sys", "CycRead", file_), "0");
    EXPECT_EQ(fresh.ReadTitle(), "\xD6\xA4\xBC\xFE");  // GBK bytes pass through
    EXPECT_EQ(fresh.ReadLeft(), 12);
    EXPECT_EQ(ReadIniValue("HotKey", "IdKey", file_), "F2");
}

TEST_F(IniStructTest, PortNumberDefaultsToOne) {
    IniStruct ini;
    EXPECT_EQ(ini.ReadPortNum(), 1);  // and reading created the file empty
    EXPECT_TRUE(fs::exists(file_));
    EXPECT_TRUE(ini.WritePortNum(1003));
    EXPECT_EQ(IniStruct().ReadPortNum(), 1003);
    WriteFile("[Sys]\nPortNum=COM2\n");
    EXPECT_EQ(ini.ReadPortNum(), 1);
    EXPECT_EQ(ini.PortNum(), 1);
}

TEST_F(IniStructTest, PrintSettingsDefaults) {
    IniStruct ini;
    EXPECT_EQ(ini.ReadFace(), 0);  // both sides, as the print settings dialog shows
    EXPECT_EQ(ini.ReadProportion(), 100);
    EXPECT_EQ(ini.ReadProportionText(), "");
    EXPECT_EQ(ini.ReadAotoJPG(), 0);
    EXPECT_EQ(ini.ReadTitle(), "");
    EXPECT_EQ(ini.ReadPrintTitleFlag(), "");
    EXPECT_TRUE(ini.ReadCaptionBelow());
    EXPECT_FALSE(ini.ReadLeft().has_value());

    WriteFile("[print]\nFace=x\nproportion=half\nAotoJPG=1\n[Sys]\nPostion=down\nPrintTitleFlag=0\nTop=-7\n");
    EXPECT_EQ(ini.ReadFace(), 0);
    EXPECT_EQ(ini.ReadProportion(), 100);
    EXPECT_EQ(ini.ReadProportionText(), "half");
    EXPECT_EQ(ini.ReadAotoJPG(), 1);
    EXPECT_TRUE(ini.ReadCaptionBelow());  // only "UP" puts the band above
    EXPECT_EQ(ini.ReadPrintTitleFlag(), "0");
    EXPECT_EQ(ini.ReadTop(), -7);

    WriteFile("[print]\nFace=3\nproportion=80\n[Sys]\nPostion=UP\n");
    EXPECT_EQ(ini.ReadFace(), 3);
    EXPECT_FALSE(ini.ReadCaptionBelow());
    EXPECT_EQ(ini.ReadProportion(), 80);
}

TEST_F(IniStructTest, DatabasePasswordIsASettingWithTheFormerValueAsDefault) {
    IniStruct ini;
    EXPECT_EQ(ini.ReadDbPass(), "583926");
    WriteFile("[Sys]\nDbPass=\n");
    EXPECT_EQ(ini.ReadDbPass(), "583926");
    WriteFile("[Sys]\nDbPass= s3cret \n");
    EXPECT_EQ(ini.ReadDbPass(), "s3cret");
    WriteFile("[Sys]\nDbPass=\xC3\xDC\xC2\xEB\n");  // 密码 in GBK
    EXPECT_EQ(ini.ReadDbPass(), "密码");
}

TEST(IniStructToInt, Table) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"", -99},
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+5", 5},
        {"$1F", 31},
        {"0x1f", 31},
        {"0X10", 16},
        {"12a", -99},
        {"a12", -99},
        {"-", -99},
        {"0x", -99},
        {" 7", -99},
        {"2147483647", 2147483647},
        {"2147483648", -99},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999", -99},
    };
    for (const auto& c : cases) EXPECT_EQ(IniStruct::ToInt(c.text, -99), c.expected) << c.text;
}

TEST_F(IniStructTest, TheFileIsTheOwnersAloneUnderAnOpenMask) {
    // Quillet.ini may hold the database password.
    const mode_t old = ::umask(022);
    auto mode = [&] { return fs::status(file_).permissions(); };
    IniStruct first;
    ASSERT_TRUE(first.Open(true, false, "60", true));
    EXPECT_EQ(mode(), fs::perms(0600));

    // One that others can read (made before, or by hand) is tightened when the program opens it.
    fs::permissions(file_, fs::perms(0644));
    IniStruct again;
    EXPECT_FALSE(again.Open(true, false, "60", true));
    EXPECT_EQ(mode(), fs::perms(0600));

    // Written anew (the reader thread's port) after the file went away: made owner-only again.
    fs::remove(file_);
    EXPECT_TRUE(again.WritePortNum(1003));
    EXPECT_EQ(mode(), fs::perms(0600));
    ::umask(old);
}
