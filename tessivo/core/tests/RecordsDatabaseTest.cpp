/*
 * Tests RecordsDatabase, which opens or creates the encrypted records file and widens
 * ReadHistory's valid-to column to VARCHAR(20) on a later open. It also appends card reads and SAM
 * numbers, and reports an open state and errno when it cannot read or write. The tests check
 * results through second SqlDatabase connections, raw file bytes, and copies of the main file
 * without its -wal and -shm. That way they see what reached the disk rather than what one
 * connection holds. Helpers read declared column types, count rows in such copies, build files
 * with rows and read whole files as bytes.
 */
#include "records/RecordsDatabase.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>

#include "records/DateText.h"
#include "road/CardRoad.h"
#include "RecordsTestSupport.h"

using namespace records_test;

namespace {

std::string DeclaredType(SqlDatabase& db, const std::string& table, const std::string& column) {
    auto info = db.Query("PRAGMA table_info(" + table + ")");
    if (!info) return "?";
    for (const auto& row : info->rows)
        if (row[1].AsText() == column) return row[2].AsText();
    return "";
}

// Rows of ReadHistory in a copy of the records file alone (without its -wal and -shm), as a user who
// backs the file up gets them; -1 when the copy does not open.
long long RowsInACopyOfTheFileAlone(const std::string& path, const std::string& password) {
    const std::string copy = path + ".copy";
    std::error_code ec;
    // The copy and any side files from an earlier call are removed first. copy_file refuses an
    // existing target by default, and a stale -wal beside the copy could add rows that are not in
    // the file.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy + suffix, ec);
    fs::copy_file(path, copy, ec);
    if (ec) return -1;
    SqlDatabase db;
    if (!db.Open(copy, password, SqlDatabase::Mode::ReadOnly)) return -1;
    const auto n = db.QueryValue("SELECT count(*) FROM ReadHistory");
    return n ? n->AsInt() : -1;
}

}  // namespace

TEST(RecordsDatabase, NewFileIsEncryptedAndHasTheThreeTables) {
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(path, RecordsDatabase::kDefaultPassword));
    // The connection is closed so that the header read next is the one on disk.
    rdb.Connection().Close();

    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    ASSERT_EQ(in.gcount(), 16);
    // An unencrypted SQLite file begins with the 15 characters SQLite format 3, so a different
    // head shows the file is encrypted.
    EXPECT_NE(std::string(head, 15), "SQLite format 3");

    SqlDatabase wrong;
    // Both a wrong and an empty password fail to open the file.
    EXPECT_FALSE(wrong.Open(path, "123456", SqlDatabase::Mode::ReadWrite));
    EXPECT_FALSE(wrong.Open(path, "", SqlDatabase::Mode::ReadOnly));

    SqlDatabase db;
    ASSERT_TRUE(db.Open(path, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadOnly));
    auto tables = db.Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    ASSERT_TRUE(tables);
    std::vector<std::string> names;
    for (const auto& r : tables->rows) names.push_back(r[0].AsText());
    // sqlite_sequence exists because a table uses AUTOINCREMENT; it keeps the ID counter checked
    // in the next test.
    EXPECT_EQ(names, (std::vector<std::string>{"BlackData", "ReadHistory", "ReadSAMID", "sqlite_sequence"}));
    auto cols = db.Query("SELECT * FROM ReadHistory");
    ASSERT_TRUE(cols);
    EXPECT_EQ(cols->columns,
              (std::vector<std::string>{"ID", "读卡时间", "身份证号码", "姓名", "性别", "民族", "出生日期",
                                        "家庭住址", "签发机关", "开始有效期", "截止有效期", "附加信息",
                                        "照片信息", "追加地址1", "追加地址2", "追加地址3", "追加地址4"}));
    auto black = db.Query("SELECT * FROM BlackData");
    ASSERT_TRUE(black);
    // BlackData has 27 columns; only the first data column and the last are checked by name.
    EXPECT_EQ(black->columns.size(), 27u);
    EXPECT_EQ(black->columns[1], "在逃人员编号");
    EXPECT_EQ(black->columns[26], "联系方式");
    // A new file keeps the narrow valid-to column until the next start widens it.
    EXPECT_EQ(DeclaredType(db, "ReadHistory", "截止有效期"), "VARCHAR(15)");
}

TEST(RecordsDatabase, SecondStartWidensValidToAndKeepsRowsAndCounter) {
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    {
        RecordsDatabase rdb;
        ASSERT_TRUE(rdb.Open(path, "pw"));
        AddRows(rdb.Connection(), 5);
        // Deleting the highest ID leaves the AUTOINCREMENT counter at 5, which the reopen must
        // keep.
        ASSERT_TRUE(rdb.Connection().Execute("DELETE FROM ReadHistory WHERE ID = 5"));
    }
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(path, "pw"));
    SqlDatabase& db = rdb.Connection();
    // The reopen widens the column from VARCHAR(15) and keeps the four rows with their text and
    // 4-byte photos.
    EXPECT_EQ(DeclaredType(db, "ReadHistory", "截止有效期"), "VARCHAR(20)");
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 4);
    EXPECT_EQ(db.QueryValue("SELECT 姓名 FROM ReadHistory WHERE ID = 3")->AsText(), "人3");
    EXPECT_EQ(db.QueryValue("SELECT length(照片信息) FROM ReadHistory WHERE ID = 3")->AsInt(), 4);
    // The deleted ID 5 is not handed out again.
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("新", "1")).stored);
    EXPECT_EQ(db.LastInsertId(), 6);
    // A third start has nothing to do.
    EXPECT_TRUE(RecordsDatabase::AlterReadHistory(db));
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 5);
}

TEST(RecordsDatabase, WideningTheValidToColumnRewritesNoRow) {
    // A records file that took many reads before its first widening: every row carries its photo.
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    {
        RecordsDatabase rdb;
        ASSERT_TRUE(rdb.Open(path, "pw"));
        SqlDatabase& db = rdb.Connection();
        ASSERT_TRUE(db.Execute("BEGIN"));
        // The 1000 inserts run in one transaction. Each row gets a distinct 18-digit number, 长期 as
        // valid-to and a 1024-byte photo filled with the low byte of i.
        for (int i = 1; i <= 1000; ++i)
            ASSERT_TRUE(
                db.Execute("INSERT INTO ReadHistory (身份证号码, 截止有效期, 照片信息) VALUES (?, ?, ?)",
                           {SqlValue::Text(std::to_string(110101199001011000LL + i)), SqlValue::Text("长期"),
                            SqlValue::Blob(std::string(1024, char(i)))}));
        ASSERT_TRUE(db.Execute("COMMIT"));
    }
    // The size is taken after the writing connection has closed.
    const auto sizeBefore = fs::file_size(path);
    // A program that has the file open meanwhile (the export program, say) sees the new width too.
    SqlDatabase other;
    ASSERT_TRUE(other.Open(path, "pw", SqlDatabase::Mode::ReadOnly));
    // This connection, opened before the widening, reads VARCHAR(15) now and must read VARCHAR(20)
    // later without reopening.
    ASSERT_EQ(DeclaredType(other, "ReadHistory", "截止有效期"), "VARCHAR(15)");

    // Reads schema_version through a fresh read-only connection, or -1 when it cannot open. SQLite
    // raises schema_version at each schema change, so an equal value means no change.
    auto schemaVersion = [&] {
        SqlDatabase db;
        return db.Open(path, "pw", SqlDatabase::Mode::ReadOnly)
                   ? db.QueryValue("PRAGMA schema_version")->AsInt()
                   : -1;
    };
    {
        RecordsDatabase rdb;
        ASSERT_TRUE(rdb.Open(path, "pw"));
        SqlDatabase& db = rdb.Connection();
        EXPECT_EQ(DeclaredType(db, "ReadHistory", "截止有效期"), "VARCHAR(20)");
        // no page was copied: nothing freed, nothing added
        EXPECT_EQ(db.QueryValue("PRAGMA freelist_count")->AsInt(), 0);
        EXPECT_EQ(db.QueryValue("PRAGMA page_count")->AsInt() * db.QueryValue("PRAGMA page_size")->AsInt(),
                  static_cast<long long>(sizeBefore));
        // All 1000 photos and the last row's valid-to survive, and the counter continues at 1001.
        EXPECT_EQ(db.QueryValue("SELECT count(*) FROM ReadHistory WHERE length(照片信息) = 1024")->AsInt(),
                  1000);
        EXPECT_EQ(db.QueryValue("SELECT 截止有效期 FROM ReadHistory WHERE ID = 1000")->AsText(), "长期");
        EXPECT_EQ(DeclaredType(other, "ReadHistory", "截止有效期"), "VARCHAR(20)");
        ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("新", "1")).stored);
        EXPECT_EQ(db.LastInsertId(), 1001);
        EXPECT_TRUE(db.QueryValue("PRAGMA integrity_check")->AsText() == "ok");
    }
    other.Close();
    // Once every connection has closed, the file may have grown by at most 8192 bytes over its
    // size before the widening.
    EXPECT_LE(fs::file_size(path), sizeBefore + 8192);
    // Later starts find the column wide enough and change nothing.
    const auto version = schemaVersion();
    RecordsDatabase again;
    ASSERT_TRUE(again.Open(path, "pw"));
    // The fourth open leaves schema_version as it was.
    EXPECT_EQ(schemaVersion(), version);
}

TEST(RecordsDatabase, WideningFindsTheColumnAsOtherProgramsDeclareIt) {
    struct Case {
        const char* declaration;  // of 截止有效期, among the table's other columns
        bool widened;
        const char* typeAfter;
    };
    // Each case declares the column differently: bare, bracketed, double-quoted with spacing and
    // constraints, or backticked TEXT. All end as VARCHAR(20), and an already wide column also
    // returns true.
    const Case cases[] = {
        {"截止有效期 VARCHAR(15)", true, "VARCHAR(20)"},
        {"[截止有效期] varchar(15)", true, "VARCHAR(20)"},
        {"\"截止有效期\"  VARCHAR (15) NOT NULL DEFAULT '长期'", true, "VARCHAR(20)"},
        {"`截止有效期` TEXT", true, "VARCHAR(20)"},
        {"截止有效期 VARCHAR(20)", true, "VARCHAR(20)"},
        {"截止有效期 INTEGER", false, "INTEGER"},  // not a text column: left alone
    };
    for (const Case& c : cases) {
        TempFolder dir;
        SqlDatabase db;
        ASSERT_TRUE(db.Open(dir.File("x.mdb"), "pw", SqlDatabase::Mode::ReadWriteCreate));
        ASSERT_TRUE(
            db.Execute(std::string("CREATE TABLE ReadHistory (ID INTEGER PRIMARY KEY, 姓名 VARCHAR(15), ") +
                       c.declaration + ", 截止有效期2 VARCHAR(15))"));
        ASSERT_TRUE(
            db.Execute("INSERT INTO ReadHistory (ID, 姓名, 截止有效期) VALUES (1, '张三', '20300101')"));
        EXPECT_EQ(RecordsDatabase::AlterReadHistory(db), c.widened) << c.declaration;
        db.Close();
        // Reopened so that the type is read from the schema stored in the file.
        ASSERT_TRUE(db.Open(dir.File("x.mdb"), "pw", SqlDatabase::Mode::ReadWrite));
        EXPECT_EQ(DeclaredType(db, "ReadHistory", "截止有效期"), c.typeAfter) << c.declaration;
        EXPECT_EQ(DeclaredType(db, "ReadHistory", "姓名"), "VARCHAR(15)") << c.declaration;
        EXPECT_EQ(DeclaredType(db, "ReadHistory", "截止有效期2"), "VARCHAR(15)") << c.declaration;
        // The row's text survives each rewrite of the declaration.
        EXPECT_EQ(db.QueryValue("SELECT 截止有效期 FROM ReadHistory")->AsText(), "20300101") << c.declaration;
        EXPECT_EQ(db.QueryValue("PRAGMA integrity_check")->AsText(), "ok") << c.declaration;
    }
}

TEST(RecordsDatabase, CreateDatabaseFileLeavesAnExistingFileAlone) {
    TempFolder dir;
    const auto path = dir.File("x.mdb");
    { std::ofstream(path) << "not a database"; }
    // CreateDatabaseFile refuses a path that already exists and leaves its 14 bytes as they were.
    // A path in a missing folder fails too.
    EXPECT_FALSE(RecordsDatabase::CreateDatabaseFile(path, "pw"));
    EXPECT_EQ(fs::file_size(path), 14u);
    RecordsDatabase rdb;
    EXPECT_FALSE(rdb.Open(path, "pw"));  // the record page stays empty, nothing crashes
    // An append after the failed open stores nothing.
    EXPECT_FALSE(rdb.AppendReadHistory(MakeCard("a", "1")).stored);
    EXPECT_FALSE(RecordsDatabase::CreateDatabaseFile(dir.File("no/such/folder/x.mdb"), "pw"));
}

std::string Bytes(const std::string& path) {
    // Returns the whole file as one string, or an empty string when the file cannot be opened.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A records file beside the test with `rows` rows; the connection that wrote them is handed to `open`
// (when given) before it closes.
std::string FileWithRows(const TempFolder& dir, int rows, const std::function<void()>& open = {}) {
    const auto path = dir.File(RecordsDatabase::kFileName);
    RecordsDatabase writer;
    EXPECT_TRUE(writer.Open(path, "pw"));
    AddRows(writer.Connection(), rows);
    // The writer closes when it goes out of scope on return.
    if (open) open();
    return path;
}

long long Rows(RecordsDatabase& rdb) {
    const auto n = rdb.Connection().QueryValue("SELECT count(*) FROM ReadHistory");
    return n ? n->AsInt() : -1;
}

TEST(RecordsDatabase, AFileThatCannotBeOpenedWithThePasswordIsNotWritten) {
    TempFolder dir;
    // Left as by a program that ended without closing it: the last rows only in the journal.
    const std::string crashed = dir.File(std::string("crashed/") + RecordsDatabase::kFileName);
    FileWithRows(dir, 3, [&] {
        fs::create_directories(dir.path / "crashed");
        for (const char* suffix : {"", "-wal"})
            fs::copy_file(dir.File(RecordsDatabase::kFileName) + suffix, crashed + suffix);
    });
    const std::string file = Bytes(crashed), journal = Bytes(crashed + "-wal");
    // The journal is not empty, so any recovery or checkpoint during an open would change the
    // bytes compared below.
    ASSERT_FALSE(journal.empty());

    RecordsDatabase rdb;
    // A wrong password gives NotReadable, refuses the append and changes the bytes of neither the
    // file nor its journal.
    EXPECT_FALSE(rdb.Open(crashed, "wrong"));
    EXPECT_EQ(rdb.OpenState(), RecordsDatabase::State::NotReadable);
    EXPECT_FALSE(rdb.AppendReadHistory(MakeCard("a", "1")).stored);
    EXPECT_TRUE(Bytes(crashed) == file);  // (no dump of the bytes when they differ)
    EXPECT_TRUE(Bytes(crashed + "-wal") == journal);
    // With its password every row is there.
    ASSERT_TRUE(rdb.Open(crashed, "pw"));
    EXPECT_EQ(rdb.OpenState(), RecordsDatabase::State::ReadWrite);
    EXPECT_EQ(Rows(rdb), 3);

    // A file that is no database.
    const std::string text = dir.File("text.mdb");
    { std::ofstream(text) << "some notes, not records"; }
    // A text file is NotReadable too and keeps its contents.
    EXPECT_FALSE(rdb.Open(text, "pw"));
    EXPECT_EQ(rdb.OpenState(), RecordsDatabase::State::NotReadable);
    EXPECT_EQ(Bytes(text), "some notes, not records");
}

TEST(RecordsDatabase, InAFolderThatCannotBeWrittenTheRecordsAreReadOnly) {
    TempFolder dir;
    const std::string path = FileWithRows(dir, 3);
    const std::string file = Bytes(path);
    {
        ReadOnlyFolder readOnly(dir.path);
        RecordsDatabase rdb;
        // In a folder that cannot be written, the open still succeeds, but read-only: rows can be
        // read, while appends and SaveSAMID are refused.
        ASSERT_TRUE(rdb.Open(path, "pw"));
        EXPECT_EQ(rdb.OpenState(), RecordsDatabase::State::ReadOnly);
        EXPECT_FALSE(rdb.IsWritable());
        EXPECT_EQ(Rows(rdb), 3);
        EXPECT_FALSE(rdb.AppendReadHistory(MakeCard("a", "1")).stored);
        EXPECT_FALSE(rdb.SaveSAMID("05.01"));

        RecordsDatabase wrong;
        EXPECT_FALSE(wrong.Open(path, "wrong"));
        EXPECT_EQ(wrong.OpenState(), RecordsDatabase::State::NotReadable);

        // A missing file there gives NotCreated rather than NotReadable.
        RecordsDatabase missing;
        EXPECT_FALSE(missing.Open(dir.File("new.mdb"), "pw"));
        EXPECT_EQ(missing.OpenState(), RecordsDatabase::State::NotCreated);
    }
    // Afterwards the file is unchanged, and neither the new file nor a -wal was made.
    EXPECT_TRUE(Bytes(path) == file);
    EXPECT_FALSE(fs::exists(dir.File("new.mdb")));
    EXPECT_FALSE(fs::exists(path + "-wal"));
}

TEST(RecordsDatabase, AppendStoresEveryFieldOfTheRead) {
    TempFolder dir;
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(dir.File("r.mdb"), "pw"));
    CardDataRecord card = MakeCard("张三", "110101199001021234");
    SetCardFieldText(card.text.reserve, "R1");
    // The extra address is given as GBK bytes and must come back as UTF-8 text.
    SetCardFieldText(card.text.extraAddress, platform::Utf8ToGbk("新地址"));
    // The times taken around the append bracket the stored read time. The texts compare correctly
    // because the format runs from year down to second.
    const std::string before = DateTimeText(std::time(nullptr));
    const AppendResult r = rdb.AppendReadHistory(card);
    const std::string after = DateTimeText(std::time(nullptr));
    ASSERT_TRUE(r.stored) << r.error;
    EXPECT_TRUE(r.replaced.empty());

    auto t = rdb.Connection().Query("SELECT * FROM ReadHistory");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 1u);
    auto get = [&](const char* c) { return t->rows[0][t->ColumnIndex(c)]; };
    EXPECT_GE(get("读卡时间").AsText(), before);
    EXPECT_LE(get("读卡时间").AsText(), after);
    EXPECT_EQ(get("身份证号码").AsText(), "110101199001021234");
    EXPECT_EQ(get("姓名").AsText(), "张三");
    EXPECT_EQ(get("性别").AsText(), "男");
    EXPECT_EQ(get("民族").AsText(), "汉");
    EXPECT_EQ(get("出生日期").AsText(), "1990-01-02");  // eight digits become the date
    EXPECT_EQ(get("家庭住址").AsText(), "北京市东城区1号");
    EXPECT_EQ(get("签发机关").AsText(), "东城分局");
    EXPECT_EQ(get("开始有效期").AsText(), "2010-01-01");
    EXPECT_EQ(get("截止有效期").AsText(), "2030-01-01");
    EXPECT_EQ(get("附加信息").AsText(), "R1");
    EXPECT_EQ(get("追加地址1").AsText(), "新地址");
    // Only the first extra address was set, so the fourth is NULL rather than empty text.
    EXPECT_TRUE(get("追加地址4").IsNull());
    const SqlValue photo = get("照片信息");
    ASSERT_EQ(photo.type, SqlValue::Type::Blob);
    // The photo goes in as a blob equal to the card's 1024 photo bytes.
    EXPECT_EQ(photo.bytes, std::string(reinterpret_cast<const char*>(card.photo), 1024));
}

TEST(RecordsDatabase, AppendKeepsTheReadWhenFieldsAreOdd) {
    TempFolder dir;
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(dir.File("r.mdb"), "pw"));
    // A long-term validity is kept as its text; a birth date that does not exist goes in as NULL;
    // a broken GBK byte becomes U+FFFD. The row is stored all the same, and the changes are reported.
    CardDataRecord card = MakeCard("李四", "2", "19901340", "长期");
    // The nation field becomes a single 0x81 byte, a GBK lead byte with nothing after it.
    std::memset(card.text.nation, 0, sizeof card.text.nation);
    card.text.nation[0] = '\x81';
    const AppendResult r = rdb.AppendReadHistory(card);
    ASSERT_TRUE(r.stored) << r.error;
    // replaced names the changed columns, nation first and birth date second.
    EXPECT_EQ(r.replaced, (std::vector<std::string>{"民族", "出生日期"}));
    auto t = rdb.Connection().Query("SELECT 出生日期, 截止有效期, 民族, typeof(出生日期) FROM ReadHistory");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 1u);
    EXPECT_TRUE(t->rows[0][0].IsNull());
    EXPECT_EQ(t->rows[0][1].AsText(), "长期");
    EXPECT_EQ(t->rows[0][2].AsText(), "\xEF\xBF\xBD");
    // An eight-digit valid-to that is no date is kept as text too, never turned into a number.
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("王五", "3", "19900101", "20301399")).stored);
    EXPECT_EQ(rdb.Connection()
                  .QueryValue("SELECT typeof(截止有效期) || ':' || 截止有效期 FROM ReadHistory WHERE ID = 2")
                  ->AsText(),
              "text:20301399");
}

TEST(RecordsDatabase, SaveSamIdKeepsOneRowPerNumber) {
    TempFolder dir;
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(dir.File("r.mdb"), "pw"));
    EXPECT_TRUE(rdb.SaveSAMID("05.01-20101231-0001"));
    // A second save of the same number adds no row.
    EXPECT_TRUE(rdb.SaveSAMID("05.01-20101231-0001"));
    EXPECT_TRUE(rdb.SaveSAMID("O'Brien"));  // bound, not spliced into the statement
    // Empty text stores nothing: two rows remain, and the digit-led number sorts before O'Brien.
    EXPECT_TRUE(rdb.SaveSAMID(""));
    auto t = rdb.Connection().Query("SELECT SAMID FROM ReadSAMID ORDER BY SAMID");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[0][0].AsText(), "05.01-20101231-0001");
    EXPECT_EQ(t->rows[1][0].AsText(), "O'Brien");
}

TEST(RecordsDatabase, TwoConnectionsShareTheFile) {
    TempFolder dir;
    const auto path = dir.File("r.mdb");
    RecordsDatabase writer;
    ASSERT_TRUE(writer.Open(path, "pw"));
    SqlDatabase reader;
    ASSERT_TRUE(reader.Open(path, "pw", SqlDatabase::Mode::ReadOnly));
    // The reader's BEGIN and first read fix its snapshot at zero rows.
    ASSERT_TRUE(reader.Execute("BEGIN"));
    EXPECT_EQ(reader.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 0);
    // The writer is not blocked by the open read, and the reader keeps its snapshot until it ends.
    ASSERT_TRUE(writer.AppendReadHistory(MakeCard("a", "1")).stored);
    EXPECT_EQ(reader.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 0);
    ASSERT_TRUE(reader.Execute("COMMIT"));
    EXPECT_EQ(reader.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 1);
    // A read-only connection cannot delete.
    EXPECT_FALSE(reader.Execute("DELETE FROM ReadHistory"));
}

TEST(RecordsDatabase, TheRecordsAreTheOwnersAloneUnderAnOpenMask) {
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    auto mode = [](const std::string& p) { return fs::status(p).permissions(); };
    // With umask 022 a new file would be readable by group and others, yet the records file, -wal
    // and -shm must all be 0600.
    const mode_t old = ::umask(022);
    {
        RecordsDatabase rdb;
        ASSERT_TRUE(rdb.Open(path, RecordsDatabase::kDefaultPassword));
        AddRows(rdb.Connection(), 2);
        EXPECT_EQ(mode(path), fs::perms(0600));
        // the journal files beside it while it is open
        for (const char* suffix : {"-wal", "-shm"}) {
            ASSERT_TRUE(fs::exists(path + suffix)) << suffix;
            EXPECT_EQ(mode(path + suffix), fs::perms(0600)) << suffix;
        }
    }
    // A file others can read (made before this rule) is tightened when the program opens it.
    fs::permissions(path, fs::perms(0644));
    {
        RecordsDatabase rdb;
        ASSERT_TRUE(rdb.Open(path, RecordsDatabase::kDefaultPassword));
        // Reopening tightens an existing 0644 file to 0600 and keeps its rows.
        EXPECT_EQ(mode(path), fs::perms(0600));
        EXPECT_EQ(rdb.Connection().QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 2);
    }
    ::umask(old);
}

TEST(RecordsDatabase, TheRecordsFileAloneHoldsEveryStoredRead) {
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(path, "pw"));
    // Each commit reaches the disk before it is reported.
    EXPECT_EQ(rdb.Connection().QueryValue("PRAGMA synchronous")->AsInt(), 2);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("a", std::to_string(i))).stored);
        // After each append, a copy of the main file alone already holds i rows, so each store is
        // checkpointed before it returns.
        EXPECT_EQ(RowsInACopyOfTheFileAlone(path, "pw"), i);
    }
    // Nothing is left waiting in the WAL after the fifth store.
    EXPECT_FALSE(rdb.Connection().CheckpointPending());
    // Other writes (deleting) reach the file too.
    ASSERT_TRUE(rdb.Connection().Execute("DELETE FROM ReadHistory WHERE 身份证号码 = '1'"));
    EXPECT_EQ(RowsInACopyOfTheFileAlone(path, "pw"), 4);
}

TEST(RecordsDatabase, AReaderOfAnOlderStateHoldsTheFileBackOnlyUntilItEnds) {
    // An export reads all its pages in one read transaction; the reads stored meanwhile wait in the WAL
    // and reach the file at the first checkpoint after it ends.
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(path, "pw"));
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("a", "1")).stored);
    SqlDatabase exporter;
    ASSERT_TRUE(exporter.Open(path, "pw", SqlDatabase::Mode::ReadOnly));
    ASSERT_TRUE(exporter.Execute("BEGIN"));
    // The exporter's open read transaction pins a state with one row.
    ASSERT_EQ(exporter.QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 1);
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("b", "2")).stored);  // not held up by the reader
    EXPECT_TRUE(rdb.Connection().CheckpointPending());
    // While the reader still needs older pages, Checkpoint returns false at once.
    EXPECT_FALSE(rdb.Connection().Checkpoint());  // never waits for the reader
    ASSERT_TRUE(exporter.Execute("COMMIT"));
    // Once the reader commits, the checkpoint completes and a copy of the file holds both rows.
    EXPECT_TRUE(rdb.Connection().Checkpoint());
    EXPECT_FALSE(rdb.Connection().CheckpointPending());
    EXPECT_EQ(RowsInACopyOfTheFileAlone(path, "pw"), 2);
}

TEST(RecordsDatabase, AProgramThatDiesAfterStoringLosesNothingAndLeavesTheRowsInTheFile) {
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    // The child stores three reads and ends through _exit, which skips destructors, so no close or
    // final checkpoint runs.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordsDatabase rdb;
        bool ok = rdb.Open(path, "pw");
        for (int i = 1; i <= 3 && ok; ++i)
            ok = rdb.AppendReadHistory(MakeCard("a", std::to_string(i))).stored;
        ::_exit(ok ? 0 : 1);  // no clean close: the process just ends
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent checks that the main file alone holds all three rows and that a new open finds
    // them too.
    EXPECT_EQ(RowsInACopyOfTheFileAlone(path, "pw"), 3);
    RecordsDatabase again;
    ASSERT_TRUE(again.Open(path, "pw"));
    EXPECT_EQ(again.Connection().QueryValue("SELECT count(*) FROM ReadHistory")->AsInt(), 3);
}

TEST(RecordsDatabase, AFileThatCannotBeMadeOrWrittenTellsWhy) {
    using Cause = UnwritableFolder::Cause;
    const struct {
        Cause cause;
        int error;
    } cases[] = {{Cause::SizeLimit, EFBIG}, {Cause::NoPermission, EACCES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(UnwritableFolder::Words(c.cause));
        TempFolder dir;
        const auto path = dir.File(RecordsDatabase::kFileName);
        {
            UnwritableFolder unwritable(c.cause, dir.path);
            int error = 0;
            // CreateDatabaseFile reports the errno through its out parameter. Open then gives
            // NotCreated with the same errno in OpenError, and no file is left behind.
            EXPECT_FALSE(RecordsDatabase::CreateDatabaseFile(path, "pw", &error));
            EXPECT_EQ(error, c.error);
            RecordsDatabase rdb;
            EXPECT_FALSE(rdb.Open(path, "pw"));
            EXPECT_EQ(rdb.OpenState(), RecordsDatabase::State::NotCreated);
            EXPECT_EQ(rdb.OpenError(), c.error);
        }
        EXPECT_FALSE(fs::exists(path));
    }
    // A disk that fills up while the program runs.
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(path, "pw"));
    EXPECT_EQ(rdb.OpenError(), 0);
    AppendResult result;
    {
        UnwritableFolder limited(UnwritableFolder::Cause::SizeLimit, dir.path);
        result = rdb.AppendReadHistory(MakeCard("a", "1"));
    }
    EXPECT_FALSE(result.stored);
    // Under the size limit the append fails with systemError EFBIG. Once the limit ends, the next
    // append is stored.
    EXPECT_EQ(result.systemError, EFBIG);
    ASSERT_TRUE(rdb.AppendReadHistory(MakeCard("a", "1")).stored);
}

TEST(RecordsDatabase, AStoreKeptOutByAnotherProgramsLockNamesTheLock) {
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    RecordsDatabase rdb;
    ASSERT_TRUE(rdb.Open(path, "pw"));
    // a failure the file system caused comes first: its errno must not be taken for the lock's
    {
        UnwritableFolder limited(UnwritableFolder::Cause::SizeLimit, dir.path);
        EXPECT_EQ(rdb.AppendReadHistory(MakeCard("a", "1")).systemError, EFBIG);
    }
    SqlDatabase other;
    ASSERT_TRUE(other.Open(path, "pw", SqlDatabase::Mode::ReadWrite));
    // The other connection holds an exclusive lock, so the append waits briefly and then fails
    // with EBUSY, and the status text names the lock.
    ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
    const AppendResult locked = rdb.AppendReadHistory(MakeCard("a", "2"));  // after the store's short wait
    ASSERT_TRUE(other.Execute("ROLLBACK"));
    EXPECT_FALSE(locked.stored);
    EXPECT_EQ(locked.systemError, EBUSY) << std::strerror(locked.systemError) << ": " << locked.error;
    EXPECT_EQ(CardRoad::StoreWaitingStatus(), "...读卡记录等待保存(被另一程序锁定)...");
    // Nothing of it went in: stored later, it is there once, with the time it was read.
    std::tm noon{};
    // mktime counts months from 0, so 5 matches the -06- in the stored text. tm_isdst -1 lets it
    // decide on daylight time, which gives local noon.
    noon.tm_year = 2024 - 1900;
    noon.tm_mon = 5;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    // The read time is passed as the second argument. The row then appears exactly once with that
    // local time, so the locked attempt left nothing.
    EXPECT_TRUE(rdb.AppendReadHistory(MakeCard("a", "2"), std::mktime(&noon)).stored);
    const auto rows = rdb.Connection().Query("SELECT 读卡时间 FROM ReadHistory WHERE 身份证号码 = '2'");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->rows.size(), 1u);
    EXPECT_EQ(rows->rows[0][0].AsText(), "2024-06-15 12:00:00");
}

TEST(RecordsDatabase, ARecordsFileThatMayNotGrowIsNotCalledReadOnly) {
    TempFolder dir;
    const auto path = dir.File(RecordsDatabase::kFileName);
    {
        RecordsDatabase made;
        ASSERT_TRUE(made.Open(path, "pw"));
        ASSERT_TRUE(made.AppendReadHistory(MakeCard("a", "1")).stored);
    }
    // The side files are removed after the writer closed, so the next open has to make them.
    for (const char* side : {"-wal", "-shm"}) fs::remove(path + side);
    RecordsDatabase rdb;
    {
        // the side files cannot be made past the file-size limit
        UnwritableFolder limited(UnwritableFolder::Cause::SizeLimit, dir.path);
        ASSERT_TRUE(rdb.Open(path, "pw"));
    }
    // The open still succeeds with state ReadOnly, and OpenError keeps EFBIG as its cause.
    EXPECT_EQ(rdb.OpenState(), RecordsDatabase::State::ReadOnly);
    EXPECT_EQ(rdb.OpenError(), EFBIG) << std::strerror(rdb.OpenError());
    // (a read-only folder is still called read-only: MainFormTest)
}
