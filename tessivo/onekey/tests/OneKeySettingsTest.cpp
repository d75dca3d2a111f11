/*
 * Tests the one-key input settings: item names and kinds, splitting and joining "|" lists, the
 * default sex and nation lists, reading and writing numbered INI sections stored as GBK, where the
 * items file lives, and writing hot-key texts into Quillet.ini. The fixture tests build file names
 * with Path() under the folder the fixture provides. Input files are written with WriteGbkIni, so
 * the reader sees GBK text with CRLF line ends.
 */
#include "OneKeySettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "OneKeyTestSupport.h"
#include "Paths.h"
#include "settings/IniHelpers.h"

using namespace onekeytest;

namespace {
class OneKeySettingsTest : public testsupport::TestFolder {
protected:
    OneKeySettingsTest() : TestFolder("onekeyset_") {}
};

// Reads the whole file in binary mode, so GBK bytes and CRLFs come back unchanged for byte-level
// checks. A file that cannot be opened gives "".
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
}  // namespace

TEST(OneKeySettings, ItemNamesListsAndSequences) {
    EXPECT_EQ(OneKeyItemNames()[0], "姓名");
    EXPECT_EQ(OneKeyItemNames()[9], "有效期限");
    EXPECT_EQ(OneKeyItemNames()[15], "↓键");
    EXPECT_EQ(OneKeyItemKindOf("Enter键"), kItemEnter);
    // Kind lookup is case-sensitive: "enter键" differs from "Enter键" only in case and gives -1, as
    // the empty name does.
    EXPECT_EQ(OneKeyItemKindOf("enter键"), -1);
    EXPECT_EQ(OneKeyItemKindOf(""), -1);

    EXPECT_EQ(SplitList("男|女"), (std::vector<std::string>{"男", "女"}));
    // Empty fields are kept: a trailing "|" adds a final "", and an empty text gives one empty
    // element rather than none.
    EXPECT_EQ(SplitList("a|b|"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(SplitList(""), (std::vector<std::string>{""}));
    // Fields that are not item names are dropped ("x", the empty field and " 住址"), leaving three
    // kinds in their original order.
    EXPECT_EQ(ParseItemSequence("姓名|Tab键|x|| 住址|有效期限|"),
              (std::vector<int>{kItemName, kItemTab, kItemValidity}));
    // Every name, the last one included, is followed by "|". An empty list joins to "".
    EXPECT_EQ(JoinItemText({"姓名", "Tab键"}), "姓名|Tab键|");
    EXPECT_EQ(JoinItemText({}), "");

    EXPECT_EQ(DefaultSexList(), "男|女");
    const std::vector<std::string> nations = SplitList(DefaultNationList());
    ASSERT_EQ(nations.size(), 59u);  // 58 names, each followed by "|"
    EXPECT_EQ(nations[0], "汉族");
    EXPECT_EQ(nations[7], "壮族");
    EXPECT_EQ(nations[56], "其他");
    EXPECT_EQ(nations[57], "外国血统");
    EXPECT_EQ(nations[58], "");
}

TEST_F(OneKeySettingsTest, ItemSectionsReadAndWrittenAsGbk) {
    const std::string file = Path("OneKeyInput.ini");
    // NationType=x is not a number, and LimitChar has spaces around its value, so the numeric
    // accessors are tested on bad and padded input.
    WriteGbkIni(file,
                "[1]\nName=录入一\nKey=Ctrl+1\nEnable=1\nSexType=1\nNationType=x\nDateType=4\nLimitChar= 2 \n"
                "ItemText=姓名|Tab键|\nSexList=男|女\nNationList=汉族|回族|\n");
    const OneKeyItemSettings s = ReadOneKeyItem(1, file);
    EXPECT_EQ(s.name, "录入一");
    EXPECT_EQ(s.key, "Ctrl+1");
    EXPECT_TRUE(s.Enabled());
    EXPECT_EQ(s.SexTypeValue(), 1);
    EXPECT_EQ(s.NationTypeValue(), 0);  // not a number
    EXPECT_EQ(s.DateTypeValue(), 4);
    // The spaces around " 2 " are ignored, so it reads as 2.
    EXPECT_EQ(s.LimitCharValue(), 2);
    EXPECT_EQ(s.itemText, "姓名|Tab键|");
    EXPECT_EQ(s.nationList, "汉族|回族|");

    // a section that is not there reads empty and is not enabled
    const OneKeyItemSettings missing = ReadOneKeyItem(2, file);
    EXPECT_FALSE(missing.Enabled());
    EXPECT_EQ(missing.itemText, "");

    // Section 2 is not in the file yet, so writing to it adds it. The search below looks for the
    // GBK bytes, which proves the value is stored as GBK and not as UTF-8.
    ASSERT_TRUE(WriteOneKeyItemValue(2, onekeyini::kName, "自定义二", file));
    EXPECT_NE(FileBytes(file).find(platform::Utf8ToGbk("Name=自定义二")), std::string::npos);
    EXPECT_EQ(ReadOneKeyItem(2, file).name, "自定义二");
}

TEST_F(OneKeySettingsTest, TheItemsFileLivesBesideTheExecutable) {
    ::setenv("ORVANE_EXE_DIR", dir_.c_str(), 1);
    // OneKeyInputPath resolves against ORVANE_EXE_DIR. The variable is unset straight after, so
    // later code sees it unset.
    EXPECT_EQ(OneKeyInputPath(), Path("OneKeyInput.ini"));
    ::unsetenv("ORVANE_EXE_DIR");
    // reading a missing file creates it empty
    const std::string file = Path("sub/OneKeyInput.ini");
    // The "sub" folder does not exist yet. Reading still yields an empty key, and it leaves the
    // file created on disk.
    EXPECT_EQ(ReadOneKeyItem(3, file).key, "");
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(OneKeySettingsTest, TheHotKeysLeaveQuilletIniPrivateWhateverStoodAtItsName) {
    // Quillet.ini holds the database password: a link to an open file is replaced by a private one
    const std::string open = Path("open.ini");
    std::ofstream(open) << "[Sys]\nDbPass=secret\n";
    ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
    const std::string quillet = Path("Quillet.ini");
    // Quillet.ini starts as a symlink to a 0644 file. umask 022 alone would give new files 0644,
    // so a 0600 result shows the writer sets the mode itself.
    ASSERT_EQ(::symlink(open.c_str(), quillet.c_str()), 0);
    const mode_t old = ::umask(022);
    // Only the first of the nine hot-key texts is set; the rest stay empty.
    std::array<std::string, 9> texts;
    texts[0] = "Ctrl+F1";
    const bool written = WriteHotKeyEditTexts(texts, quillet);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    // lstat looks at Quillet.ini itself, not at a link target. It must now be a regular 0600 file,
    // and the file it used to point to must keep its bytes.
    ASSERT_EQ(::lstat(quillet.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FileBytes(open), "[Sys]\nDbPass=secret\n");
}
