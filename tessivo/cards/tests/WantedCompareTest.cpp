/*
 * Tests for the wanted-person list and the BlackData table. They cover StrSplit's comma splitting
 * and FindDataFromFile's search of the list by ID number, which fills a caller's buffer and a
 * details file. They also check that the details file is owner-only and is removed when it cannot
 * be written. WantedCompare stores a match as a BlackData row, and BlackPage reads it back and
 * deletes rows after asking. The fixture opens the database, writes the list file into the
 * executable folder and counts BlackData rows.
 */
#include "WantedCompare.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "BlackPage.h"
#include "CardsTestSupport.h"
#include "TextCodec.h"
#include "WantedList.h"

using namespace cardtest;

namespace {

// A list line of n values "v1".."vn" with the ID number as the seventh value, each followed by ",".
std::string Person(const std::string& id, const std::string& name = "v2", int n = 26) {
    std::string line;
    // For example, Person("X", "n", 8) gives "v1,n,v3,v4,v5,v6,X,v8,"; with n below 7 the ID is
    // left out.
    for (int k = 1; k <= n; ++k) line += (k == 7 ? id : k == 2 ? name : "v" + std::to_string(k)) + ",";
    return line;
}

class WantedTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        OpenDatabase();
    }
    // Replaces the whole list file with text.
    void List(const std::string& text) { WriteAll(exe_ / kWantedListFile, text); }
    long long BlackRows() { return Db().QueryValue("SELECT count(*) FROM BlackData")->AsInt(); }
    std::string Details() { return ReadAll(exe_ / kWantedDetailsFile); }
};

}  // namespace

// Only parts followed by a comma count, so a text without any comma gives no parts at all.
TEST(WantedList, StrSplitTakesThePartsBeforeEachComma) {
    struct Case {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,b,c,", {"a", "b", "c"}},
        {"a,b,c", {"a", "b"}},  // the part after the last "," is not taken
        {"", {}},
        {"abc", {}},
        {",,", {"", ""}},
        {"张三,,李四,", {"张三", "", "李四"}},
    };
    for (const auto& c : cases) EXPECT_EQ(StrSplit(c.text), c.parts) << c.text;
}

TEST_F(WantedTest, SearchFillsTheBufferAndTheDetailsFile) {
    // The list mixes a comment line, an empty line, CRLF and LF endings, and the same ID on two
    // lines with different names, the first in GBK.
    List("# wanted persons\r\n\r\n" + Person("110101199001021111") + "\r\n" +
         Person("11010119900102222X", "\xD5\xC5\xC8\xFD") + "\n" + Person("11010119900102222X", "second") +
         "\n");
    const std::string list = (exe_ / kWantedListFile).string(),
                      details = (exe_ / kWantedDetailsFile).string();
    // Filling the buffer with 'z' shows whether a miss clears all of it and whether a hit ends its
    // text with a NUL.
    std::vector<char> buffer(kWantedResultBytes, 'z');

    struct Case {
        const char* id;
        bool match;
        const char* name;
    } cases[] = {
        {"110101199001021111", true, "v2"},
        {"11010119900102222x", true, "\xD5\xC5\xC8\xFD"},  // x and X alike; the first matching line wins
        {" 11010119900102222X ", true, "\xD5\xC5\xC8\xFD"},
        {"110101199001023333", false, nullptr},
        {"v7", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Removed before each case so a miss can be checked to leave no details file behind.
        fs::remove(details);
        std::fill(buffer.begin(), buffer.end(), 'z');
        EXPECT_EQ(FindDataFromFile(list, c.id, buffer.data(), buffer.size(), details), c.match);
        if (c.match) {
            EXPECT_NE(buffer[0], '\0');
            const auto values = StrSplit(Details());
            ASSERT_EQ(values.size(), 26u);
            EXPECT_EQ(values[1], c.name);
            // On a match the buffer holds the same text as the details file.
            EXPECT_EQ(std::string(buffer.data()), values.empty() ? "" : Details());
        } else {
            // A miss zero-fills the whole buffer, not just its first byte.
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char b) { return b == '\0'; }));
            EXPECT_FALSE(fs::exists(details));
        }
    }

    // a small buffer holds the start of the line; a missing list matches nothing
    char small[8];
    // An 8-byte buffer takes the first 7 bytes of the line and a terminating NUL.
    EXPECT_TRUE(FindDataFromFile(list, "110101199001021111", small, sizeof small, details));
    EXPECT_STREQ(small, "v1,v2,v");
    EXPECT_FALSE(
        FindDataFromFile((exe_ / "none.txt").string(), "110101199001021111", small, sizeof small, details));
    // A missing list still clears the buffer.
    EXPECT_EQ(small[0], '\0');
}

TEST_F(WantedTest, TheMatchedPersonsDetailsAreReadableByTheUserAlone) {
    // personal data: owner-only whatever the file-mode mask lets others read, and also over an earlier
    // file that others could read
    List(Person("110101199001021111"));
    const fs::path details = exe_ / kWantedDetailsFile;
    // Both a fresh details file and an earlier 0644 one must end up 0600 under a 022 mask.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier file" : "a new file");
        fs::remove(details);
        if (earlier) {
            std::ofstream(details) << "old,";
            fs::permissions(details, fs::perms(0644));
        }
        const mode_t mask = ::umask(022);
        std::vector<char> buffer(kWantedResultBytes);
        EXPECT_TRUE(FindDataFromFile((exe_ / kWantedListFile).string(), "110101199001021111", buffer.data(),
                                     buffer.size(), details.string()));
        ::umask(mask);
        struct stat st {};
        ASSERT_EQ(::stat(details.c_str(), &st), 0);
        // Only the permission bits are compared; 07777 drops the file-type bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

TEST_F(WantedTest, DetailsThatCannotBeWrittenAreRemoved) {
    List(Person("110101199001021111"));
    const fs::path details = exe_ / kWantedDetailsFile;
    fs::create_directories(details);  // an empty folder: no file can be renamed over it, but it can go
    std::vector<char> buffer(kWantedResultBytes);
    // The search still reports the match although its details could not be saved.
    EXPECT_TRUE(FindDataFromFile((exe_ / kWantedListFile).string(), "110101199001021111", buffer.data(),
                                 buffer.size(), details.string()));
    EXPECT_FALSE(fs::exists(details));
}

// Compare does not check for an earlier row with the same ID: each round adds one row.
TEST_F(WantedTest, ComparingTheSameCardTwiceStoresTwoRows) {
    List(Person("110101199001021111", "\xD5\xC5\xC8\xFD"));  // 张三 in GBK
    WantedCompare compare(Db());
    for (int round = 1; round <= 2; ++round) {
        const auto out = compare.Compare("110101199001021111");
        EXPECT_TRUE(out.searched && out.matched && out.stored);
        EXPECT_EQ(out.status, WantedCompare::kFound);
        EXPECT_EQ(BlackRows(), round);
    }
    // SplitList holds the values of the last match.
    ASSERT_EQ(compare.SplitList().size(), 26u);
    EXPECT_EQ(compare.SplitList()[1], "\xD5\xC5\xC8\xFD");
    BlackPage page(Db());
    ASSERT_TRUE(page.Open());
    ASSERT_EQ(page.Rows().rows.size(), 2u);
    const auto& row = page.Rows().rows[1];
    // BlackPage returns the GBK name as UTF-8.
    EXPECT_EQ(row[page.Rows().ColumnIndex("姓名")].AsText(), "张三");  // stored as UTF-8
    EXPECT_EQ(row[page.Rows().ColumnIndex("身份证号")].AsText(), "110101199001021111");
    // The 26th value lands in 联系方式, the last stored column.
    EXPECT_EQ(row[page.Rows().ColumnIndex("联系方式")].AsText(), "v26");
}

TEST_F(WantedTest, CompareOutcomes) {
    List(Person("110101199001021111", "many", 30) + "\n" + Person("110101199001022222", "few", 8) + "\n");
    WantedCompare compare(Db());

    // An empty ID means no search at all, so there is no status text either.
    auto out = compare.Compare("");  // no card on screen
    EXPECT_FALSE(out.searched);
    EXPECT_TRUE(out.status.empty());

    out = compare.Compare("110101199001029999");
    EXPECT_TRUE(out.searched);
    EXPECT_FALSE(out.matched);
    EXPECT_EQ(out.status, WantedCompare::kNotFound);
    EXPECT_EQ(BlackRows(), 0);

    // more values than BlackData has columns: the first 26 are stored
    out = compare.Compare("110101199001021111");
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(compare.SplitList().size(), 30u);
    // fewer: the rest of the row stays empty
    out = compare.Compare("110101199001022222");
    EXPECT_TRUE(out.stored);
    auto rows = Db().Query("SELECT 姓名, 联系方式, 待定1 FROM BlackData ORDER BY ID");
    ASSERT_TRUE(rows && rows->rows.size() == 2u);
    EXPECT_EQ(rows->rows[0][0].AsText(), "many");
    EXPECT_EQ(rows->rows[0][1].AsText(), "v26");
    EXPECT_EQ(rows->rows[1][0].AsText(), "few");
    // The 8-value line leaves 联系方式 NULL.
    EXPECT_TRUE(rows->rows[1][1].IsNull());

    // a matched line that starts with a NUL byte (a damaged list) is still a match
    List(std::string(1, '\0') + Person("110101199001023333", "nul") + "\n");
    out = compare.Compare("110101199001023333");
    EXPECT_TRUE(out.matched && out.stored);
    EXPECT_EQ(out.status, WantedCompare::kFound);
    ASSERT_EQ(compare.SplitList().size(), 26u);
    EXPECT_EQ(compare.SplitList()[1], "nul");
    // Removing the NUL row keeps the BlackData count at 2 for the last case.
    ASSERT_TRUE(Db().Execute("DELETE FROM BlackData WHERE 姓名 = 'nul'"));
    List(Person("110101199001021111", "many", 30) + "\n");

    // a match whose details file cannot be read stores nothing and shows an empty result
    fs::remove(exe_ / kWantedDetailsFile);
    // Unlike the empty folder above, a folder with a subfolder in it stays, so the details cannot
    // be read back.
    fs::create_directories(exe_ / kWantedDetailsFile);  // a folder where the file should be
    fs::create_directories(exe_ / kWantedDetailsFile / "x");
    out = compare.Compare("110101199001021111");
    EXPECT_TRUE(out.matched);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.status, WantedCompare::kFound);
    // Nothing to split, so SplitList is empty and no row is added.
    EXPECT_TRUE(compare.SplitList().empty());
    EXPECT_EQ(BlackRows(), 2);
}

TEST_F(WantedTest, BlackPageDeletesAfterTheQuestion) {
    WantedCompare compare(Db());
    // An empty value list stores nothing.
    EXPECT_FALSE(compare.InsertBlackDB({}));
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(compare.InsertBlackDB({"no", name}));
    BlackPage page(Db());
    ASSERT_TRUE(page.Open());
    ASSERT_EQ(page.Rows().rows.size(), 3u);
    EXPECT_EQ(page.Rows().columns.size(), 27u);  // ID and the 26 columns
    for (int c = 0; c < BlackPage::kColumnCount; ++c)
        EXPECT_EQ(page.Rows().columns[c + 1], BlackPage::kColumns[c]);

    std::vector<std::string> asked;
    auto answer = [&](bool ok) {
        return [&asked, ok](const std::string& q) {
            asked.push_back(q);
            return ok;
        };
    };
    // RowId maps a row index to its ID; an index past the rows gives -1.
    const long long second = page.RowId(1);
    EXPECT_EQ(page.RowId(3), -1);
    // A "no" answer still asks the question but keeps the row.
    EXPECT_FALSE(page.DeleteRow(second, answer(false)));
    EXPECT_EQ(page.Rows().rows.size(), 3u);
    EXPECT_TRUE(page.DeleteRow(second, answer(true)));
    ASSERT_EQ(page.Rows().rows.size(), 2u);
    EXPECT_NE(page.RowId(0), second);
    EXPECT_NE(page.RowId(1), second);
    EXPECT_FALSE(page.DeleteAll(answer(false)));
    EXPECT_EQ(page.Rows().rows.size(), 2u);
    EXPECT_TRUE(page.DeleteAll(answer(true)));
    EXPECT_TRUE(page.Rows().rows.empty());
    // Each delete call asks exactly once, with two leading spaces in the question.
    EXPECT_EQ(asked, (std::vector<std::string>{"  你确定要删除该记录吗?", "  你确定要删除该记录吗?",
                                               "  你确定要删除所有记录吗?", "  你确定要删除所有记录吗?"}));
    // nothing to delete: no question
    EXPECT_FALSE(page.DeleteAll(answer(true)));
    EXPECT_FALSE(page.DeleteRow(1, answer(true)));
    EXPECT_EQ(asked.size(), 4u);
}
