/*
 * Tests the exporter that runs a records query from an InOutJob against a password-protected
 * records database and writes the rows as one rowset XML file, together with the INI helpers that
 * write, read and take such jobs. ExportFixture makes a temporary folder, opens a records database
 * in it and fills a job aimed at it; each test adds rows, calls Init(job) and then ExportPages
 * with a callback that gets the page index and the page count and may return false to cancel. Init
 * must succeed before ExportPages can succeed. The checks cover the Result, RowsWritten,
 * FailureReason, the XML text, file modes and whether a temporary file is left beside the output.
 */
#include "export/RecordExporter.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>

#include <libxml/parser.h>

#include "records/RecordQuery.h"
#include "settings/IniHelpers.h"
#include "settings/InOutJob.h"
#include "RecordsTestSupport.h"

using namespace records_test;

namespace {

// Reads in binary mode so bytes such as the replacement character in the output are compared
// exactly as written.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts non-overlapping matches: each search restarts just past the previous match, so "aaaa"
// holds "aa" twice.
size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

// xmllint's verdict on a file (0: well-formed).
int XmlLint(const std::string& path) {
    // Returns the shell's status for the command; any nonzero value fails the check, whether
    // xmllint rejected the file or could not run.
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str());
}

struct ExportFixture : ::testing::Test {
    TempFolder dir;
    RecordsDatabase rdb;
    InOutJob job;
    void SetUp() override {
        // The job names a database that rdb.Open creates in the temporary folder with the job's
        // password, so every test starts from an accepted job unless it changes a field.
        job.dbName = dir.File("idcardinfocard.mdb");
        job.dbPass = "583926";
        job.xmlName = dir.File("out.xml");
        job.strSql = kAllRecordsQuery;
        ASSERT_TRUE(rdb.Open(job.dbName, job.dbPass));
    }
    // Asks the exporter's own helper whether a temporary file for this output name is still
    // present.
    bool TempLeft() const { return ExportTempLeft(job.xmlName); }
};

}  // namespace

TEST_F(ExportFixture, ThirtyOneRowsGoIntoOneDataElement) {
    AddRows(rdb.Connection(), 31);
    // Row 32 gets a name holding an apostrophe, angle brackets, an ampersand and a double quote,
    // to check escaping inside attributes.
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("O'Neil <&>\"", "x")).stored);  // row 32, text to escape
    // The five bytes are a, two control bytes, z and 0xFF; the expected output further down is
    // "az" followed by the UTF-8 replacement character, so control bytes are dropped and the
    // invalid byte is replaced.
    ASSERT_TRUE(rdb.Connection().Execute("UPDATE ReadHistory SET 追加地址4 = ? WHERE ID = 32",
                                         {SqlValue::Text(std::string("a\x01\x02z\xff", 5))}));
    // Deleting ID 5 leaves 31 rows with a gap, so the checks can prove rows follow ID order and
    // the deleted row is absent.
    ASSERT_TRUE(rdb.Connection().Execute("DELETE FROM ReadHistory WHERE ID = 5"));
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    std::vector<std::pair<int, int>> calls;
    EXPECT_EQ(ex.ExportPages([&](int p, int n) {
        calls.emplace_back(p, n);
        return true;
    }),
              RecordExporter::Result::Done);
    // 31 rows at 30 per page make 2 pages; the callback is seen with page indexes 0, 1 and 2, each
    // time with the count 2.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(ex.RowsWritten(), 31);
    EXPECT_FALSE(TempLeft());

    const std::string xml = ReadAll(job.xmlName);
    EXPECT_EQ(XmlLint(job.xmlName), 0) << xml.substr(0, 2000);
    // All rows sit in a single rs:data element, not one per page.
    EXPECT_EQ(CountOf(xml, "<z:row"), 31u);
    EXPECT_EQ(CountOf(xml, "<rs:data>"), 1u);
    EXPECT_EQ(CountOf(xml, "</rs:data>"), 1u);
    // The namespace declarations and schema header of the rowset format must all be present
    // verbatim.
    for (const char* ns : {"xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\"",
                           "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\"",
                           "xmlns:rs=\"urn:schemas-microsoft-com:rowset\"", "xmlns:z=\"#RowsetSchema\"",
                           "<s:Schema id=\"RowsetSchema\">", "<s:extends type=\"rs:rowbase\"/>"})
        EXPECT_NE(xml.find(ns), std::string::npos) << ns;
    // rows in ID order without the deleted one; dates, binary and NULLs in their forms
    EXPECT_NE(xml.find("<z:row ID=\"4\""), std::string::npos);
    EXPECT_EQ(xml.find("ID=\"5\""), std::string::npos);
    EXPECT_LT(xml.find("ID=\"30\""), xml.find("ID=\"31\""));
    EXPECT_LT(xml.find("ID=\"31\""), xml.find("ID=\"32\""));
    // Dates are written as dateTime with a T and seconds; binary columns as lower-case hex of
    // their bytes.
    EXPECT_NE(xml.find("读卡时间=\"2024-01-01T00:01:00\""), std::string::npos);
    EXPECT_NE(xml.find("出生日期=\"1990-01-02T00:00:00\""), std::string::npos);
    EXPECT_NE(xml.find("照片信息=\"0001feff\""), std::string::npos);
    // The five special characters become entities except the apostrophe, which can stay because
    // attributes are double-quoted.
    EXPECT_NE(xml.find("姓名=\"O'Neil &lt;&amp;&gt;&quot;\""), std::string::npos);
    EXPECT_NE(xml.find("追加地址4=\"az\xEF\xBF\xBD\""), std::string::npos);
    // Takes row 1's text and cuts it at its "/>", so the search for the sex attribute sees only
    // that row: a NULL column writes no attribute at all rather than an empty one.
    const auto row1 = xml.substr(xml.find("<z:row ID=\"1\""), 400);
    EXPECT_EQ(row1.substr(0, row1.find("/>")).find("性别="), std::string::npos);  // NULL: no attribute
    // The schema part names each column and gives its dt:type; text columns also carry a
    // maxLength.
    EXPECT_NE(xml.find("name=\"截止有效期\""), std::string::npos);
    EXPECT_NE(xml.find("dt:type=\"dateTime\""), std::string::npos);
    EXPECT_NE(xml.find("dt:type=\"bin.hex\""), std::string::npos);
    EXPECT_NE(xml.find("dt:type=\"string\" dt:maxLength=\"20\""), std::string::npos);
}

// Under umask 022 a newly created file would normally get mode 0644; the export must still end up
// 0600.
TEST_F(ExportFixture, TheExportIsReadableByItsOwnerOnlyUnderAnOpenMask) {
    // the file holds the records' personal data, as private as the records
    AddRows(rdb.Connection(), 31);
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    // The mask is process-wide, so it is put back right after the export for the tests that
    // follow.
    const mode_t old = ::umask(022);
    const auto result = ex.ExportPages([](int, int) { return true; });
    ::umask(old);
    ASSERT_EQ(result, RecordExporter::Result::Done) << ex.FailureReason();
    struct stat st {};
    ASSERT_EQ(::stat(job.xmlName.c_str(), &st), 0);
    // Masking with 07777 keeps only permission bits, including setuid, setgid and sticky, and
    // drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The search for one name matches exactly 30 of the 70 rows, which fill one page, and none of the
// other name's rows may appear.
TEST_F(ExportFixture, ThirtyRowsAreOnePageAndASearchExportsItsRows) {
    AddRows(rdb.Connection(), 30, "甲");
    AddRows(rdb.Connection(), 40, "乙");
    RecordSearch s;
    s.name = "甲";
    job.strSql = BuildSearchQuery(s);
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    int lastPages = -1;
    bool sawTemp = false;
    EXPECT_EQ(ex.ExportPages([&](int, int n) {
        lastPages = n;
        // Records whether the temporary file existed during any callback; together with TempLeft
        // being false at the end, this shows rows go to a temporary file that is then moved into
        // place.
        sawTemp = sawTemp || TempLeft();
        return true;
    }),
              RecordExporter::Result::Done);
    EXPECT_EQ(lastPages, 1);
    EXPECT_TRUE(sawTemp);  // the rows go to the temporary file first
    EXPECT_FALSE(TempLeft());
    const std::string xml = ReadAll(job.xmlName);
    EXPECT_EQ(CountOf(xml, "<z:row"), 30u);
    EXPECT_EQ(CountOf(xml, "乙"), 0u);
}

TEST_F(ExportFixture, TheWorkOfAnExportGrowsWithItsRowsNotTheirSquare) {
    // The database's own measure of work (instructions run), not time: four times the rows may take
    // about four times the work (the sort adds a little), never the sixteen times of reading the query
    // again for every page. Both the plain query and a search (its own ORDER BY is kept) are measured.
    RecordSearch named;
    named.name = "人";
    // Both the plain query and a generated search query are measured, and the search keeps its own
    // ORDER BY.
    for (const std::string& query : {std::string(kAllRecordsQuery), BuildSearchQuery(named)}) {
        SCOPED_TRACE(query);
        uint64_t work[2] = {};
        for (int round = 0; round < 2; ++round) {
            // 600 rows, then 2400: four times the rows.
            const int rows = round == 0 ? 600 : 2400;
            // The table is emptied each round, so the row count written equals the rows added.
            ASSERT_TRUE(rdb.Connection().Execute("DELETE FROM ReadHistory"));
            AddRows(rdb.Connection(), rows);
            job.strSql = query;
            RecordExporter ex;
            ASSERT_TRUE(ex.Init(job));
            // WorkDone is the database's own counter; the difference taken before and after
            // ExportPages isolates this export's work.
            const uint64_t before = ex.WorkDone();
            ASSERT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Done);
            EXPECT_EQ(ex.RowsWritten(), rows);
            EXPECT_EQ(CountOf(ReadAll(job.xmlName), "<z:row"), static_cast<size_t>(rows));
            work[round] = ex.WorkDone() - before;
        }
        EXPECT_GT(work[0], 0u);
        // A bound of six times allows linear growth plus sort overhead while excluding quadratic
        // growth: with 1000 units for 600 rows, linear is about 4000, quadratic about 16000, and
        // the limit is 6000.
        EXPECT_LT(work[1], work[0] * 6) << work[0] << " then " << work[1];
    }
}

TEST_F(ExportFixture, CancelOnPageThreeOfFiveLeavesNoFile) {
    AddRows(rdb.Connection(), 140);
    { std::ofstream(job.xmlName) << "old export"; }
    // 140 rows at 30 per page make ceil(140/30) = 5 pages; the callback returns false at page
    // index 3, which yields Cancelled.
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    int last = 0;
    EXPECT_EQ(ex.ExportPages([&](int p, int n) {
        EXPECT_EQ(n, 5);
        last = p;
        return p < 3;
    }),
              RecordExporter::Result::Cancelled);
    EXPECT_EQ(last, 3);
    EXPECT_FALSE(TempLeft());
    // The previous file at the output name survives untouched, because rows only ever went to the
    // temporary file, and that file is removed.
    EXPECT_EQ(ReadAll(job.xmlName), "old export");  // the window deletes the output when the user leaves
}

// An empty result is Done, yet no output file is created at all.
TEST_F(ExportFixture, NoRowsWritesNothing) {
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Done);
    EXPECT_FALSE(fs::exists(job.xmlName));
    EXPECT_FALSE(TempLeft());
}

TEST_F(ExportFixture, AnUnwritableOutputFailsWithoutLeftovers) {
    AddRows(rdb.Connection(), 3);
    // The parent folders do not exist, so the export fails and creates nothing at the output name.
    job.xmlName = dir.File("missing/folder/out.xml");
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Failed);
    EXPECT_FALSE(fs::exists(job.xmlName));
    // Output replaced by a folder: the finished temporary file cannot take its place.
    job.xmlName = dir.File("taken.xml");
    // A directory with a child occupies the output name; the same exporter is initialised again
    // with the new job and the finished temporary file cannot replace the directory.
    fs::create_directories(fs::path(job.xmlName) / "child");
    ASSERT_TRUE(ex.Init(job));
    EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Failed);
    EXPECT_FALSE(TempLeft());
}

// Each bad job field makes Init return false, leaves the database and output untouched, and leaves
// the exporter unable to export.
TEST_F(ExportFixture, InitRefusesBadJobsAndChangesNothing) {
    AddRows(rdb.Connection(), 3);
    RecordExporter ex;
    // Copies the fixture's valid job, applies one change and runs Init on the same exporter, so
    // each refusal follows the earlier calls' state.
    auto with = [&](auto change) {
        InOutJob j = job;
        change(j);
        return ex.Init(j);
    };
    EXPECT_TRUE(with([](InOutJob&) {}));
    EXPECT_FALSE(ex.InitFailed());
    // After a refused Init, InitFailed reports true.
    EXPECT_FALSE(with([](InOutJob& j) { j.strSql = ""; }));
    EXPECT_TRUE(ex.InitFailed());
    EXPECT_FALSE(with([](InOutJob& j) { j.xmlName = ""; }));
    EXPECT_FALSE(with([](InOutJob& j) { j.dbName = ""; }));
    // A missing database file is refused and is not created by the attempt.
    EXPECT_FALSE(with([&](InOutJob& j) { j.dbName = dir.File("none.mdb"); }));
    EXPECT_FALSE(fs::exists(dir.File("none.mdb")));
    EXPECT_FALSE(with([](InOutJob& j) { j.dbPass = "wrong"; }));
    // A non-SELECT statement and a SELECT followed by a second statement are both refused.
    EXPECT_FALSE(with([](InOutJob& j) { j.strSql = "DELETE FROM ReadHistory"; }));
    EXPECT_FALSE(with([](InOutJob& j) { j.strSql = "select * from ReadHistory; DELETE FROM ReadHistory"; }));
    EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Failed);
    // The row count is still 3, so neither DELETE ran.
    EXPECT_EQ(rdb.Connection().QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 3);
    EXPECT_FALSE(fs::exists(job.xmlName));
}

// The job is written to the INI file as GBK with mode 0600 and read back field for field; the
// output name holds a space and Chinese characters, and the password keeps its surrounding spaces
// and quotes.
TEST(InOutJob, RoundTripsAsGbkAndStaysPrivate) {
    TempFolder dir;
    const auto file = dir.File("InOut.ini");
    // Fields in order: query, output name, database name, password.
    InOutJob job{"select * from ReadHistory where  ([姓名] like '%张%') order by id", dir.File("导出 .xml"),
                 dir.File("idcardinfocard.mdb"), " 'pw' "};
    ::umask(022);
    ASSERT_TRUE(WriteExportJob(file, job));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string raw = ReadAll(file);
    EXPECT_NE(raw.find("[sys]"), std::string::npos);
    // The file holds the GBK bytes of the query, not its UTF-8 form.
    EXPECT_NE(raw.find(platform::Utf8ToGbk("[姓名] like '%张%'")), std::string::npos);  // GBK in the file
    const InOutJob back = ReadExportJob(file);
    EXPECT_EQ(back.strSql, job.strSql);
    EXPECT_EQ(back.xmlName, job.xmlName);
    EXPECT_EQ(back.dbName, job.dbName);
    EXPECT_EQ(back.dbPass, job.dbPass);

    // An import job adds TableName and MainWnd, with the third argument stored in MainWnd, while
    // the export keys written earlier stay readable.
    ASSERT_TRUE(WriteImportJob(file, job, "Tessivo"));
    // The file's section is written "[sys]", yet lookups with "SYS" here and "Sys" or "sys" below
    // find it, so section names match regardless of case.
    EXPECT_EQ(ReadIniValue("SYS", "TableName", file), "ReadHistory");
    EXPECT_EQ(ReadIniValue("SYS", "MainWnd", file), "Tessivo");
    EXPECT_EQ(ReadExportJob(file).strSql, job.strSql);  // the export keys stay
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A job file made by someone else is tightened on reading; a missing one is created empty and private.
    ::chmod(file.c_str(), 0644);
    // Reading a job file with mode 0644 sets it back to 0600.
    ReadExportJob(file);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A job file in a folder that does not exist yet is created empty with mode 0600, and the job
    // read from it is empty.
    const auto fresh = dir.File("sub/InOut.ini");
    EXPECT_TRUE(ReadExportJob(fresh).strSql.empty());
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ExportFixture, ExportsWhileTessivoIsClosedOrWriting) {
    AddRows(rdb.Connection(), 40);
    // The database file is closed first, so the export reads a file no other connection holds
    // open.
    rdb.Connection().Close();  // no WAL files beside the database any more
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Done);
    EXPECT_EQ(CountOf(ReadAll(job.xmlName), "<z:row"), 40u);

    // Rows stored during an export are not half in it: the export sees the rows of its start.
    RecordsDatabase tessivo;
    // A second connection to the same file writes during the export, inserting a row and deleting
    // ID 35 from the page 1 callback.
    ASSERT_TRUE(tessivo.Open(job.dbName, job.dbPass));
    ASSERT_TRUE(ex.Init(job));
    EXPECT_EQ(ex.ExportPages([&](int page, int) {
        if (page == 1) {
            EXPECT_TRUE(tessivo.AppendReadHistory(MakeCard("late", "1")).stored);
            EXPECT_TRUE(tessivo.Connection().Execute("DELETE FROM ReadHistory WHERE ID = 35"));
        }
        return true;
    }),
              RecordExporter::Result::Done);
    const std::string xml = ReadAll(job.xmlName);
    // The output still has the 40 rows from when the export started: ID 35 is present and the late
    // row is absent, so the export reads one consistent snapshot.
    EXPECT_EQ(CountOf(xml, "<z:row"), 40u);
    EXPECT_NE(xml.find("ID=\"35\""), std::string::npos);
    EXPECT_EQ(xml.find("late"), std::string::npos);
}

namespace {

// libxml2's verdict: true when the file parses as well-formed XML (namespaces included).
bool WellFormedXml(const std::string& path) {
    // XML_PARSE_NONET stops the parser from fetching anything over the network, and the two quiet
    // flags keep errors off the test output; any parse failure yields a null document and false.
    xmlDocPtr doc =
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
}

}  // namespace

// Only queries on ReadHistory alone, using its own columns and plain conditions with ORDER BY, are
// accepted; every accepted query must match rows and produce well-formed XML.
TEST_F(ExportFixture, OnlyTessivosRecordQueriesAreExportedAndEachExportIsWellFormed) {
    AddRows(rdb.Connection(), 35, "甲");
    // Every row gets the values the full search filters on, so BuildSearchQuery(all) matches rows
    // and RowsWritten stays above zero.
    ASSERT_TRUE(rdb.Connection().Execute(
        "UPDATE ReadHistory SET 性别 = '男', 家庭住址 = '北京路1号', 追加地址4 = '北京市'"));
    // Every search field is set, with sex left empty and the city padded with spaces, to exercise
    // the longest generated query.
    RecordSearch all;
    all.startDate = "2024-01-01";
    all.endDate = "2024-12-31";
    all.idNumber = "1101";
    all.name = "甲";
    all.sex = "";
    all.address = "路";
    all.city = " 市 ";
    struct Case {
        std::string sql;
        bool accepted;
    };
    const Case cases[] = {
        // The forms Tessivo writes, and the same in other spellings.
        {kAllRecordsQuery, true},
        {BuildSearchQuery(RecordSearch{}), true},
        {BuildSearchQuery(all), true},
        {"SELECT * FROM readhistory WHERE ([姓名] like '%甲%') or \"性别\" = '男' ORDER BY 读卡时间 desc, id",
         true},
        {"select * from ReadHistory where not (ID <= 3) and 性别 is not null order by ID asc", true},
        // Anything else: other tables or the same one twice, aliases, sub-selects, unions, functions,
        // columns ReadHistory does not have, comments, limits.
        {"select * from ReadHistory, (select 1 as [x y])", false},
        {"select * from ReadHistory a, ReadHistory b", false},
        {"select * from ReadHistory join ReadHistory using (ID)", false},
        {"select * from ReadHistory natural join ReadHistory", false},
        {"select * from ReadHistory as r", false},
        {"select * from ReadHistory r where r.ID > 0", false},
        {"select * from ReadHistory union select * from ReadHistory", false},
        {"select * from ReadHistory where ID in (select ID from ReadHistory)", false},
        {"select * from ReadHistory where ID = (select max(ID) from ReadHistory)", false},
        {"select * from ReadHistory where upper(姓名) = 'A'", false},
        {"select * from ReadHistory where [x y] = 1", false},
        {"select * from ReadHistory where rowid > 0", false},
        {"select * from ReadHistory where ID > 0 -- note", false},
        {"select * from ReadHistory /* note */", false},
        {"select * from ReadHistory order by 1", false},
        {"select * from ReadHistory limit 5", false},
        {"select * from ReadHistory;", false},
        {"select *, 1 as [x y] from ReadHistory", false},
        {"select * from ReadHistory where 姓名 = '甲", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The previous case's output is removed, so WellFormedXml checks only this case's file.
        std::remove(job.xmlName.c_str());
        job.strSql = c.sql;
        RecordExporter ex;
        const bool accepted = ex.Init(job);
        EXPECT_EQ(accepted, c.accepted);
        if (!accepted) continue;
        EXPECT_EQ(ex.ExportPages({}), RecordExporter::Result::Done);
        // Each accepted query here is built to match at least one of the 35 rows.
        EXPECT_GT(ex.RowsWritten(), 0);
        EXPECT_TRUE(WellFormedXml(job.xmlName)) << ReadAll(job.xmlName).substr(0, 3000);
    }
}

// A column named "x y" cannot serve as an attribute name, so the export fails before writing
// anything.
TEST_F(ExportFixture, ColumnsOutsideTheRecordTableAreNotWritten) {
    // A records file whose ReadHistory has gained a column this program does not know (its name no
    // attribute name at that): the export fails before writing, rather than writing broken XML.
    AddRows(rdb.Connection(), 3);
    ASSERT_TRUE(rdb.Connection().Execute("ALTER TABLE ReadHistory ADD COLUMN [x y] TEXT"));
    ASSERT_TRUE(rdb.Connection().Execute("UPDATE ReadHistory SET [x y] = 'v'"));
    { std::ofstream(job.xmlName) << "old export"; }
    RecordExporter ex;
    // Init may accept or refuse this file; either way the old output must survive and no temporary
    // file may remain, and if Init accepts, the export fails with zero rows written.
    if (ex.Init(job)) {
        EXPECT_EQ(ex.ExportPages({}), RecordExporter::Result::Failed);
        EXPECT_EQ(ex.RowsWritten(), 0);
    }
    EXPECT_EQ(ReadAll(job.xmlName), "old export");
    EXPECT_FALSE(TempLeft());
}

// The output folder holds symbolic links at the output name and at five possible temporary names;
// the export must write through none of them.
TEST_F(ExportFixture, LinksPlantedInTheOutputFolderReceiveNothing) {
    // A folder others can write to, holding links at the output's name and at the names a temporary
    // file beside it could be given: the export goes through none of them.
    AddRows(rdb.Connection(), 31);
    const fs::path shared = dir.File("shared"), victims = dir.File("victims");
    fs::create_directories(shared);
    fs::create_directories(victims);
    { std::ofstream(victims / "existing") << "victim"; }
    // This link points at an existing file whose text must stay "victim".
    fs::create_symlink(victims / "existing", shared / "out.xml");
    // These links point at names that do not exist in the victims folder, so following any of them
    // would create a second file there.
    for (const char* name : {"Tempout.xml", ".out.xml.XXXXXX", ".out.xml.tmp", "out.xml.tmp", "out.xml~"})
        fs::create_symlink(victims / name, shared / name);
    job.xmlName = (shared / "out.xml").string();
    RecordExporter ex;
    ASSERT_TRUE(ex.Init(job));
    EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Done);

    // After the export the output name is a regular file, so the link was replaced rather than
    // followed.
    EXPECT_FALSE(fs::is_symlink(job.xmlName));  // the link at the output's name is replaced, not followed
    EXPECT_EQ(CountOf(ReadAll(job.xmlName), "<z:row"), 31u);
    EXPECT_EQ(ReadAll((victims / "existing").string()), "victim");
    size_t victimFiles = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(victims)) ++victimFiles;
    // Only "existing" remains in the victims folder, so no link was written through.
    EXPECT_EQ(victimFiles, 1u);
    size_t sharedEntries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(shared)) ++sharedEntries;
    // Six entries: the output plus the five links, so no temporary file was left under another
    // name.
    EXPECT_EQ(sharedEntries, 6u);  // the output and the five links left alone
}

// Each refusal or failure sets a specific reason text, and a later successful Init clears it.
TEST_F(ExportFixture, EachFailureNamesItsReason) {
    AddRows(rdb.Connection(), 3);
    { std::ofstream(dir.File("notes.mdb")) << "these are no records, only a few words of text"; }
    { std::ofstream(dir.File("empty.mdb")); }
    {
        // A database with the right password but only a Notes table gives the "no ReadHistory
        // table" reason.
        SqlDatabase other;
        ASSERT_TRUE(other.Open(dir.File("other.mdb"), job.dbPass, SqlDatabase::Mode::ReadWriteCreate));
        ASSERT_TRUE(other.Execute("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Text TEXT)"));
    }
    const std::string db = job.dbName;
    struct InitCase {
        std::function<void(InOutJob&)> change;
        std::string reason;
    };
    // Clearing two keys at once gives one reason listing both missing keys, in order.
    const InitCase inits[] = {
        {[](InOutJob& j) { j.strSql.clear(); }, "导出任务不完整：InOut.ini 中没有 StrSql。"},
        {[](InOutJob& j) { j.xmlName.clear(), j.dbName.clear(); },
         "导出任务不完整：InOut.ini 中没有 XmlName、DbName。"},
        {[&](InOutJob& j) { j.dbName = dir.File("none.mdb"); },
         "数据库文件 " + dir.File("none.mdb") + " 不存在。"},
        {[](InOutJob& j) { j.dbPass = "wrong"; },
         "无法打开数据库 " + db + "：密码错误，或不是读卡记录数据库。"},
        {[&](InOutJob& j) { j.dbName = dir.File("notes.mdb"); },
         "无法打开数据库 " + dir.File("notes.mdb") + "：密码错误，或不是读卡记录数据库。"},
        {[&](InOutJob& j) { j.dbName = dir.File("empty.mdb"); },
         "数据库文件 " + dir.File("empty.mdb") + " 是空的，其中没有读卡记录。"},
        {[&](InOutJob& j) { j.dbName = dir.File("other.mdb"); },
         "数据库 " + dir.File("other.mdb") + " 中没有读卡记录表 ReadHistory。"},
        {[](InOutJob& j) { j.strSql = "DELETE FROM ReadHistory"; },
         "导出的查询不是读卡记录的查询：DELETE FROM ReadHistory"},
    };
    // One exporter is reused across all cases, so each case also checks that the reason is
    // replaced, not appended.
    RecordExporter ex;
    for (const auto& c : inits) {
        InOutJob j = job;
        c.change(j);
        EXPECT_FALSE(ex.Init(j));
        EXPECT_EQ(ex.FailureReason(), c.reason);
    }
    // A successful Init leaves the reason empty.
    ASSERT_TRUE(ex.Init(job));
    EXPECT_TRUE(ex.FailureReason().empty());

    // The folder is made read-only with 0555 and set back to 0755 after the loop, so it is
    // writable again.
    const fs::path readOnly = dir.File("read-only");
    fs::create_directories(readOnly);
    fs::create_directories(dir.File("taken.xml/child"));
    ::chmod(readOnly.c_str(), 0555);
    // Root ignores permission bits, so the read-only case is skipped when running as root.
    const bool root = ::geteuid() == 0;  // root writes anywhere
    struct ExportCase {
        std::string xmlName;
        std::string reason;
        bool skip = false;
    };
    // Missing folder, unwritable folder and a directory already at the output name each produce
    // their own reason.
    const ExportCase exports[] = {
        {dir.File("missing/folder/out.xml"), "文件夹 " + dir.File("missing/folder") + " 不存在。"},
        {(readOnly / "out.xml").string(), "无法在文件夹 " + readOnly.string() + " 中创建文件：没有写入权限。",
         root},
        {dir.File("taken.xml"), "无法保存 " + dir.File("taken.xml") + "：同名的文件夹已存在。"},
    };
    for (const auto& c : exports) {
        if (c.skip) continue;
        SCOPED_TRACE(c.xmlName);
        job.xmlName = c.xmlName;
        ASSERT_TRUE(ex.Init(job));
        EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Failed);
        EXPECT_EQ(ex.FailureReason(), c.reason);
        EXPECT_FALSE(TempLeft());
    }
    ::chmod(readOnly.c_str(), 0755);

    // The query fails when the table went away after the job was accepted.
    job.xmlName = dir.File("out.xml");
    ASSERT_TRUE(ex.Init(job));
    // Init succeeded while the table existed; dropping it afterwards makes the query fail during
    // ExportPages, and no output is written.
    ASSERT_TRUE(rdb.Connection().Execute("DROP TABLE ReadHistory"));
    EXPECT_EQ(ex.ExportPages(nullptr), RecordExporter::Result::Failed);
    EXPECT_EQ(ex.FailureReason(), "查询读卡记录失败：数据库出错。");
    EXPECT_FALSE(fs::exists(job.xmlName));
}

// TakeExportJob returns Taken only for a job marked as fresh by WriteExportJob, and it clears that
// mark, so a second call returns NoFreshJob.
TEST(InOutJob, OnlyTheExportCommandLeavesAJobToTakeAndItIsTakenOnce) {
    TempFolder dir;
    const auto file = dir.File("InOut.ini");
    const InOutJob job{kAllRecordsQuery, dir.File("out.xml"), dir.File("idcardinfocard.mdb"), "583926"};
    InOutJob taken;
    // A missing job file gives NoFreshJob and is created with size zero.
    EXPECT_EQ(TakeExportJob(file, taken), ExportJobTake::NoFreshJob);  // a missing file: created empty
    EXPECT_EQ(fs::file_size(file), 0u);

    // WriteExportJob also writes a non-empty ExportJob mark.
    ASSERT_TRUE(WriteExportJob(file, job));
    EXPECT_FALSE(ReadIniValue("Sys", "ExportJob", file).empty());
    EXPECT_EQ(TakeExportJob(file, taken), ExportJobTake::Taken);
    EXPECT_EQ(taken.strSql, job.strSql);
    EXPECT_EQ(taken.xmlName, job.xmlName);
    EXPECT_EQ(taken.dbName, job.dbName);
    EXPECT_EQ(taken.dbPass, job.dbPass);
    // The second take finds no mark; the keys remain and taken keeps the values from the first
    // take.
    EXPECT_EQ(TakeExportJob(file, taken), ExportJobTake::NoFreshJob);
    EXPECT_EQ(taken.xmlName, job.xmlName);  // the keys stay; only the mark is gone

    // An export job not yet taken is dropped by an import command, whose keys are written as ever.
    ASSERT_TRUE(WriteExportJob(file, job));
    // An import job written over an untaken export job removes the mark while writing its own
    // keys.
    ASSERT_TRUE(WriteImportJob(file, {{}, dir.File("in.xml"), job.dbName, job.dbPass}, "rozuvavadoza"));
    EXPECT_EQ(TakeExportJob(file, taken), ExportJobTake::NoFreshJob);
    EXPECT_EQ(ReadIniValue("sys", "XmlName", file), dir.File("in.xml"));
    EXPECT_EQ(ReadIniValue("sys", "DbName", file), job.dbName);
    EXPECT_EQ(ReadIniValue("sys", "DbPass", file), "583926");
    EXPECT_EQ(ReadIniValue("sys", "TableName", file), "ReadHistory");
    EXPECT_EQ(ReadIniValue("sys", "MainWnd", file), "rozuvavadoza");
    // The rewrite keeps one [sys] section and one ExportJob= line, so keys are replaced rather
    // than duplicated.
    const std::string raw = ReadAll(file);
    EXPECT_EQ(CountOf(raw, "[sys]"), 1u);
    EXPECT_EQ(CountOf(raw, "ExportJob="), 1u);

    // A job with a value the file cannot hold is not written at all: no mark without the whole job.
    ASSERT_TRUE(WriteExportJob(file, job));
    // The fresh job is taken first, so no mark remains before the bad write is tried.
    ASSERT_EQ(TakeExportJob(file, taken), ExportJobTake::Taken);
    InOutJob bad = job;
    // A newline in the output name cannot be stored in one INI value, so WriteExportJob returns
    // false.
    bad.xmlName = dir.File("two\nlines.xml");
    EXPECT_FALSE(WriteExportJob(file, bad));
    // No mark was written for the refused job, and taken still holds the earlier output name.
    EXPECT_EQ(TakeExportJob(file, taken), ExportJobTake::NoFreshJob);
    EXPECT_EQ(taken.xmlName, job.xmlName);
}
