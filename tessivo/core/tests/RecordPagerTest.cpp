/*
 * Tests the record list layer. BuildSearchQuery turns a RecordSearch into SQL text. RecordPager
 * runs a query on the connection of a RecordsDatabase and serves pages, labels, navigation
 * messages, deletes and print rows. IsAcceptedRecordQuery judges query text on a restricted
 * read-only connection. Each fixture test fills a fresh file with AddRows, sets rows per page and
 * then calls ShowAll or Search. Navigation and delete calls return an empty string on success and
 * a message constant otherwise.
 */
#include "records/RecordPager.h"

#include "records/RecordQuery.h"
#include "RecordsTestSupport.h"

using namespace records_test;

namespace {

// Collects the ID column of a result in row order, so page contents compare as plain ID lists.
std::vector<int64_t> Ids(const SqlTable& t) {
    std::vector<int64_t> ids;
    const int c = t.ColumnIndex("ID");
    for (const auto& r : t.rows) ids.push_back(r[c].AsInt());
    return ids;
}

// Inclusive range: Range(1, 3) gives {1, 2, 3}, and the vector is empty when from > to.
std::vector<int64_t> Range(int64_t from, int64_t to) {
    std::vector<int64_t> v;
    for (int64_t i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// Each test gets its own temporary folder and a records file opened with a test password, so no
// test sees the rows of another.
struct PagerFixture : ::testing::Test {
    TempFolder dir;
    RecordsDatabase rdb;
    void SetUp() override { ASSERT_TRUE(rdb.Open(dir.File("r.mdb"), "pw")); }
    SqlDatabase& db() { return rdb.Connection(); }
};

}  // namespace

TEST(RecordQuery, QuotingAndSearchText) {
    // SqlQuote wraps text in single quotes and doubles each quote inside it: O'Brien becomes
    // 'O''Brien', and two quotes become six characters.
    EXPECT_EQ(SqlQuote("O'Brien"), "'O''Brien'");
    EXPECT_EQ(SqlQuote("''"), "''''''");
    EXPECT_EQ(SqlQuote("a\\'b"), "'a\\''b'");  // a backslash escapes nothing
    EXPECT_EQ(BuildSearchQuery({}), "select * from ReadHistory order by id");
    RecordSearch s;
    s.startDate = "2024-01-01";
    s.endDate = "2024-01-31";
    s.name = "O'B";
    s.idNumber = "";  // checked but empty: no condition
    s.sex = "";       // checked: used even when empty
    // The end date gets 23:59:59 appended so the whole end day counts. The name becomes a quoted
    // like pattern with % on both sides, and the conditions are joined by and before order by id.
    EXPECT_EQ(
        BuildSearchQuery(s),
        "select * from ReadHistory where  ([读卡时间]>='2024-01-01') and  ([读卡时间]<='2024-01-31 23:59:59')"
        " and ([姓名] like '%O''B%') and ([性别] like '%%') order by id");
    RecordSearch bad;
    bad.startDate = "2024-01-01') or (1=1";  // not a date: dropped
    EXPECT_EQ(BuildSearchQuery(bad), "select * from ReadHistory order by id");
    // Page count is ceiling division: 45 rows at 20 a page need 3 pages, 40 rows fill exactly 2,
    // and no rows give 0 pages.
    EXPECT_EQ(PageCount(45, 20), 3);
    EXPECT_EQ(PageCount(40, 20), 2);
    EXPECT_EQ(PageCount(0, 20), 0);
}

TEST_F(PagerFixture, FortyFiveRowsAtTwentyAPageGiveThreePages) {
    AddRows(db(), 45);
    RecordPager pager(db());
    pager.SetRowsPerPage(20);
    pager.ShowAll();
    EXPECT_EQ(pager.Query(), kAllRecordsQuery);
    EXPECT_EQ(pager.PageCount(), 3);
    EXPECT_EQ(pager.CountLabel(), "共有记录45条");
    EXPECT_EQ(pager.PageLabel(), "页次：1/3");
    EXPECT_EQ(Ids(pager.Rows()), Range(1, 20));
    // Prior on the first page stays there and returns kFirstPage. Next returns an empty string
    // when it moves.
    EXPECT_EQ(pager.Prior(), RecordPager::kFirstPage);
    EXPECT_EQ(pager.Next(), "");
    EXPECT_EQ(Ids(pager.Rows()), Range(21, 40));
    EXPECT_EQ(pager.Next(), "");
    EXPECT_EQ(pager.PageLabel(), "页次：3/3");
    EXPECT_EQ(pager.PageEdit(), "3");
    EXPECT_EQ(Ids(pager.Rows()), Range(41, 45));
    // Next on the last page returns kLastPage without moving, so the Prior that follows lands on
    // page 2.
    EXPECT_EQ(pager.Next(), RecordPager::kLastPage);
    EXPECT_EQ(pager.Prior(), "");
    EXPECT_EQ(pager.Page(), 2);

    // Page text outside 1..3, including a number too large for 64 bits, returns kOutOfRange. Empty
    // text returns an empty string. In every case the page stays 2.
    EXPECT_EQ(pager.GoToPage("4"), RecordPager::kOutOfRange);
    EXPECT_EQ(pager.GoToPage("0"), RecordPager::kOutOfRange);
    EXPECT_EQ(pager.GoToPage("99999999999999999999"), RecordPager::kOutOfRange);
    EXPECT_EQ(pager.GoToPage(""), "");
    EXPECT_EQ(pager.Page(), 2);
    EXPECT_EQ(pager.GoToPage("3"), "");
    EXPECT_EQ(Ids(pager.Rows()), Range(41, 45));
    // PageKeyAllowed admits digits and code 13 (carriage return) and refuses letters and the minus
    // sign.
    EXPECT_TRUE(RecordPager::PageKeyAllowed('7'));
    EXPECT_TRUE(RecordPager::PageKeyAllowed(13));
    EXPECT_FALSE(RecordPager::PageKeyAllowed('a'));
    EXPECT_FALSE(RecordPager::PageKeyAllowed('-'));
}

TEST_F(PagerFixture, LaterPagesFollowIdOrderAfterGaps) {
    AddRows(db(), 45);
    // Deleting IDs 3, 22 and 41 leaves 42 rows, still three pages of 20, so page 3 is found by
    // position in ID order, not by ID value.
    ASSERT_TRUE(db().Execute("DELETE FROM ReadHistory WHERE ID IN (3, 22, 41)"));
    RecordPager pager(db());
    pager.SetRowsPerPage(20);
    pager.Search({});
    ASSERT_TRUE(pager.GoToPage("3").empty());
    // pages 1 and 2 hold 1, 2, 4..21 and 23..40, 42, 43
    EXPECT_EQ(Ids(pager.Rows()), (std::vector<int64_t>{44, 45}));
    EXPECT_EQ(pager.CountLabel(), "共有记录42条");
}

TEST_F(PagerFixture, SearchWithAQuoteFindsTheName) {
    AddRows(db(), 3);
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("O'Neil", "9")).stored);
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("ONeil", "8")).stored);
    RecordPager pager(db());
    RecordSearch s;
    s.name = "'N";
    pager.Search(s);
    // The stored name O'Neil matches the pattern '%''N%'. ONeil does not, so exactly one row comes
    // back.
    ASSERT_EQ(pager.Rows().rows.size(), 1u);
    EXPECT_EQ(pager.Rows().rows[0][pager.Rows().ColumnIndex("姓名")].AsText(), "O'Neil");
    // A text that would end the literal early finds nothing and harms nothing.
    s.name = "x') or 1=1 or ('";
    pager.Search(s);
    // The search runs and matches nothing: the count label switches to kNoRecords and the page
    // label shows page 1 of 0, while the table keeps all five rows.
    EXPECT_EQ(pager.RowCount(), 0);
    EXPECT_EQ(pager.CountLabel(), RecordPager::kNoRecords);
    EXPECT_EQ(pager.PageLabel(), "页次：1/0");
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 5);
}

TEST_F(PagerFixture, DateBoundsTakeWholeDays) {
    AddRows(db(), 3 * 1440);  // one row a minute over three days
    RecordPager pager(db());
    RecordSearch s;
    s.startDate = "2024-01-02";
    s.endDate = "2024-01-02";
    pager.Search(s);
    // A start and end on the same day give exactly that day's 1440 rows, because the end bound
    // reaches 23:59:59.
    EXPECT_EQ(pager.RowCount(), 1440);
}

TEST_F(PagerFixture, DeleteAllUnderASearchDeletesOnlyTheMatches) {
    AddRows(db(), 10, "甲");
    AddRows(db(), 5, "乙");
    RecordPager pager(db());
    pager.SetRowsPerPage(4);
    RecordSearch s;
    s.name = "乙";
    pager.Search(s);
    EXPECT_EQ(pager.RowCount(), 5);
    std::string asked;
    // DeleteAll first hands kAskDeleteAll to the callback. A false answer deletes nothing and
    // still returns an empty string.
    EXPECT_EQ(pager.DeleteAll([&](const std::string& q) {
        asked = q;
        return false;
    }),
              "");
    EXPECT_EQ(asked, RecordPager::kAskDeleteAll);
    EXPECT_EQ(pager.RowCount(), 5);
    // Once confirmed, it deletes only the five search matches and leaves the ten other rows in the
    // table.
    EXPECT_EQ(pager.DeleteAll([](const std::string&) { return true; }), "");
    EXPECT_EQ(pager.RowCount(), 0);
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 10);
    // With the search result now empty, both DeleteAll and DeleteRecord return kNothingToDelete.
    EXPECT_EQ(pager.DeleteAll([](const std::string&) { return true; }), RecordPager::kNothingToDelete);
    EXPECT_EQ(pager.DeleteRecord(1, [](const std::string&) { return true; }), RecordPager::kNothingToDelete);
}

TEST_F(PagerFixture, DeleteOneShowsTheSamePageOrTheNewLastOne) {
    AddRows(db(), 9);
    RecordPager pager(db());
    pager.SetRowsPerPage(4);
    pager.ShowAll();
    std::string asked;
    auto yes = [&](const std::string& q) {
        asked = q;
        return true;
    };
    // Deleting ID 2 from page 1 refills the page from the following rows, so 5 moves up.
    EXPECT_EQ(pager.DeleteRecord(2, yes), "");
    EXPECT_EQ(asked, RecordPager::kAskDeleteOne);
    EXPECT_EQ(Ids(pager.Rows()), (std::vector<int64_t>{1, 3, 4, 5}));
    ASSERT_EQ(pager.GoToPage("2"), "");
    EXPECT_EQ(Ids(pager.Rows()), (std::vector<int64_t>{6, 7, 8, 9}));
    EXPECT_EQ(pager.DeleteRecord(9, yes), "");
    EXPECT_EQ(pager.PageCount(), 2);
    EXPECT_EQ(pager.DeleteRecord(8, yes), "");
    EXPECT_EQ(pager.DeleteRecord(7, yes), "");
    EXPECT_EQ(pager.DeleteRecord(6, yes), "");
    // page 2 is gone: the last page shows
    EXPECT_EQ(pager.Page(), 1);
    EXPECT_EQ(pager.PageLabel(), "页次：1/1");
    EXPECT_EQ(Ids(pager.Rows()), (std::vector<int64_t>{1, 3, 4, 5}));
}

TEST_F(PagerFixture, PrintTakesEveryRowOfTheQuery) {
    RecordPager pager(db());
    pager.ShowAll();
    std::string message;
    // With no rows, PrintRows returns an empty table and sets the message to kNothingToPrint.
    EXPECT_TRUE(pager.PrintRows(message).rows.empty());
    EXPECT_EQ(message, RecordPager::kNothingToPrint);
    AddRows(db(), 7);
    pager.SetRowsPerPage(3);
    pager.ShowAll();
    // PrintRows ignores paging: at 3 rows a page it still returns all 7 rows of the query.
    EXPECT_EQ(Ids(pager.PrintRows(message)), Range(1, 7));
    EXPECT_EQ(message, "");
}

TEST_F(PagerFixture, OutsideQueriesAreRefused) {
    AddRows(db(), 3);
    SqlDatabase ro;
    ASSERT_TRUE(ro.Open(dir.File("r.mdb"), "pw", SqlDatabase::Mode::ReadOnly));
    RestrictRecordReading(ro);
    RecordSearch s;
    s.name = "x'y";
    s.startDate = "2024-01-01";
    // Accepted: the fixed query, built searches, other case and spacing of keywords and table
    // name, and a quote-doubled literal that only contains another table's name.
    for (const std::string& ok : {std::string(kAllRecordsQuery), BuildSearchQuery({}), BuildSearchQuery(s),
                                  std::string("SELECT *  FROM readhistory WHERE ID > 1"),
                                  std::string("select * from ReadHistory where 姓名 like '%BlackData''s%'")})
        EXPECT_TRUE(IsAcceptedRecordQuery(ro, ok)) << ok;
    const char* refused[] = {
        "delete from ReadHistory",
        "select * from ReadHistory; delete from ReadHistory",
        "select * from ReadHistory where ID in (select ID from ReadHistory); drop table ReadHistory",
        "select * from ReadHistory, BlackData",
        "select * from ReadHistory where ID in (select ID from BlackData)",
        "select * from ReadHistory where 1 = (select count(*) from sqlite_master)",
        "select * from ReadHistory where 0 < (select count(*) from \"BlackData\")",
        "select * from ReadHistory where 0 < (select count(*) from [readsamid])",
        "select * from ReadHistory where ID = :id",
        "select * from ReadHistory where randomblob(10) is not null",
        "select * from ReadHistoryX",
        "select 姓名 from ReadHistory",
        "attach database 'x' as y",
        "pragma key = 'x'",
        "",
    };
    for (const char* bad : refused) EXPECT_FALSE(IsAcceptedRecordQuery(ro, bad)) << bad;
    // None of the refused texts changed the table, so the three rows are still there.
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 3);
}
