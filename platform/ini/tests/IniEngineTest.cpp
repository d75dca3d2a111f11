/*
 * Tests an INI engine through its in-memory IniDocument (Get, Set, Text, Section, Sections) and
 * its file functions IniRead, IniWrite, IniWriteAll and IniLoad. Most tests build a fresh document
 * from one fixed text for each case, so each Set is judged alone against the exact bytes Text
 * returns. File tests work inside a TempDir. The error test plants special names with the helpers
 * of SpecialNameCases.h, runs each write through testsupport::RunInChild and compares the errno it
 * reports as text.
 */
#include "IniEngine.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "SpecialNameCases.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// Reads in binary so line endings are compared byte for byte. A file that cannot be opened yields
// an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// A fresh folder for each test, named after the process id and the running test's name so tests
// and parallel runs do not share one. It must be built inside a running test, because
// current_test_info() is null outside one.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("ini_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(IniEngine, ReadSemantics) {
    const std::string text =
        "; leading comment\r\n"
        "orphan=ignored\r\n"
        "[FILE]\r\n"
        "  Path =  D:\\Pellory  \r\n"
        "quoted=\"  spaced  \"\r\n"
        "single='x'\r\n"
        "half=\"x\r\n"
        "empty=\r\n"
        "dup=first\r\n"
        "DUP=second\r\n"
        "# hash comment=not a key\r\n"
        "[file]\r\n"
        "other=in second section of the same name\r\n"
        "[ 软件名称 ]\r\n"
        "名称=值\r\n";
    // The cases show the read rules: lines starting with ';' or '#' are comments, and a key before
    // any header is ignored. Names match without regard to ASCII case, and spaces around names and
    // values are trimmed. One pair of matching quotes is stripped, while a lone quote stays. The
    // first of duplicate keys or sections wins.
    IniDocument doc(text);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"FILE", "path", "D:\\Pellory"},
        {"file", "PATH", "D:\\Pellory"},
        {"FILE", "quoted", "  spaced  "},
        {"FILE", "single", "x"},
        {"FILE", "half", "\"x"},
        {"FILE", "empty", ""},
        {"FILE", "dup", "first"},
        {"FILE", "other", std::nullopt},  // first matching section wins
        {"FILE", "# hash comment", std::nullopt},
        {"FILE", "orphan", std::nullopt},
        {"软件名称", "名称", "值"},
        {"missing", "x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(doc.Text(), text);  // unchanged document round-trips byte for byte
}

TEST(IniEngine, GbkSecondByteIsNotCaseFolded) {
    // "\xB0\x41" and "\xB0\x61" are two different GBK characters; folding the trail byte would merge them.
    IniDocument doc("[S]\n\xB0\x41=upper\n");
    EXPECT_EQ(doc.Get("S", "\xB0\x41"), "upper");
    EXPECT_EQ(doc.Get("S", "\xB0\x61"), std::nullopt);
    // a standalone ASCII letter after a GBK character still folds
    IniDocument doc2("[S]\n\xD5\xC5Key=v\n");
    EXPECT_EQ(doc2.Get("s", "\xD5\xC5kEY"), "v");
    // UTF-8 text folds its ASCII letters even right after a multi-byte character
    IniDocument doc3("[S]\n中a=v\n");
    EXPECT_EQ(doc3.Get("S", "中A"), "v");
}

TEST(IniEngine, WritePlacement) {
    const std::string text =
        "[A]\n"
        "k1=1\n"
        "; keep me\n"
        "\n"
        "[B]\n"
        "x = old \n"
        "junk line without equals\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {"a", "K1", "9", "[A]\nK1=9\n; keep me\n\n[B]\nx = old \njunk line without equals\n"},
        {"A", "k2", "2", "[A]\nk1=1\n; keep me\nk2=2\n\n[B]\nx = old \njunk line without equals\n"},
        {"B", "x", "new", "[A]\nk1=1\n; keep me\n\n[B]\nx=new\njunk line without equals\n"},
        {"C", "y", "z", text + "[C]\ny=z\n"},
        {"B", "y", "", "[A]\nk1=1\n; keep me\n\n[B]\nx = old \njunk line without equals\ny=\n"},
    };
    // A found key is rewritten as key=value with the caller's spelling and no padding, while the
    // header keeps its own. A new key goes straight after the section's last non-blank line, a
    // comment included, so the blank line before [B] stays. A missing section is appended at the
    // end, and an empty value still writes "y=".
    for (const auto& c : cases) {
        IniDocument doc(text);
        ASSERT_TRUE(doc.Set(c.section, c.key, c.value));
        EXPECT_EQ(doc.Text(), c.expected) << c.section << "/" << c.key;
    }
}

TEST(IniEngine, WritesGoToTheFirstDuplicate) {
    // Reads take the first matching section and key, so writes must change exactly that line.
    const std::string text =
        "[S]\n"
        "k=1\n"
        "K=2\n"
        "[s]\n"
        "k=3\n"
        "only=4\n";
    struct Case {
        const char* key;
        std::string expected;
    } cases[] = {
        {"k", "[S]\nk=9\nK=2\n[s]\nk=3\nonly=4\n"},
        {"only", "[S]\nk=1\nK=2\nonly=9\n[s]\nk=3\nonly=4\n"},  // a key of the second section only
    };
    for (const auto& c : cases) {
        IniDocument doc(text);
        ASSERT_TRUE(doc.Set("s", c.key, "9"));
        EXPECT_EQ(doc.Text(), c.expected) << c.key;
        EXPECT_EQ(doc.Get("S", c.key), "9") << c.key;
    }
}

// The added key and the added header both get "\r\n", the ending of the document's first line.
TEST(IniEngine, CrlfFilesStayCrlf) {
    IniDocument doc("[A]\r\nk=1\r\n");
    ASSERT_TRUE(doc.Set("A", "n", "2"));
    ASSERT_TRUE(doc.Set("Z", "q", "3"));
    EXPECT_EQ(doc.Text(), "[A]\r\nk=1\r\nn=2\r\n[Z]\r\nq=3\r\n");
}

TEST(IniEngine, GbkSectionNamesEndingInABracketByte) {
    // 癩 is B0 5D in GBK: its second byte is ']'. Section names are read and written on whole characters.
    const std::string lai = "\xB0\x5D", laiX = "\xB0\x5DX";
    IniDocument doc("[" + lai + "]\nk=v\n[" + laiX + "]\nk=w\n[Plain]\nk=p\n");
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{lai, laiX, "Plain"}));
    EXPECT_EQ(doc.Get(lai, "k"), "v");
    EXPECT_EQ(doc.Get(laiX, "K"), "w");
    EXPECT_EQ(doc.Get("plain", "k"), "p");
    ASSERT_TRUE(doc.Set(lai, "n", "2"));
    ASSERT_TRUE(doc.Set(lai + "Y", "m", "3"));  // a new section
    EXPECT_EQ(doc.Text(),
              "[" + lai + "]\nk=v\nn=2\n[" + laiX + "]\nk=w\n[Plain]\nk=p\n[" + lai + "Y]\nm=3\n");
    // A ']' standing alone still ends a name and is refused in one; UTF-8 names are as before.
    EXPECT_FALSE(doc.Set("a]b", "k", "v"));
    EXPECT_FALSE(doc.Set("中]", "k", "v"));
    // A name ending in a lone GBK lead byte would swallow its header's ']': refused, and nothing added.
    const std::string textBefore = doc.Text();
    EXPECT_FALSE(doc.Set("[\xD6\xD0\xCE=\xC8", "Card4]", "x"));
    EXPECT_FALSE(doc.Set("A\xB0", "k", "v"));
    EXPECT_EQ(doc.Text(), textBefore);
    // In UTF-8 text a ']' after a multi-byte character still closes the name, and text after the
    // closing bracket is ignored, so "[x] trailing" opens section x.
    IniDocument utf8("[中文]\nk=v\n[x] trailing\nk=t\n");
    EXPECT_EQ(utf8.Get("中文", "k"), "v");
    EXPECT_EQ(utf8.Get("x", "k"), "t");

    // The second IniWrite adds its key to the section the first one created, rather than opening
    // another section.
    TempDir dir;
    const std::string path = (dir.path / "gbk.ini").string();
    ASSERT_TRUE(IniWrite(path, lai, "key", "value"));
    ASSERT_TRUE(IniWrite(path, lai, "other", "2"));
    EXPECT_EQ(IniRead(path, lai, "key"), "value");
    EXPECT_EQ(ReadFile(path), "[" + lai + "]\nkey=value\nother=2\n");
}

TEST(IniEngine, EveryLineKeepsItsOwnEnding) {
    struct Case {
        const char* label;
        std::string before, after;
    };
    // Traced for "LF first": the rewritten k keeps its own "\r\n", and the added n takes the "\n"
    // of "[A]". Without a final newline, the old last line j=2 is given the first line's ending so
    // that n can follow it, and n itself gets none.
    const Case cases[] = {
        {"mixed", "[A]\r\nk=1\nj=2\r\n[B]\nx=1\n", "[A]\r\nk=9\nj=2\r\nn=5\r\n[B]\nx=1\n"},
        {"LF first", "[A]\nk=1\r\n\r\n[B]\r\n", "[A]\nk=9\r\nn=5\n\r\n[B]\r\n"},
        {"no final newline", "[A]\r\nk=1\nj=2", "[A]\r\nk=9\nj=2\r\nn=5"},
    };
    for (const Case& c : cases) {
        IniDocument doc(c.before);
        ASSERT_TRUE(doc.Set("A", "k", "9")) << c.label;
        ASSERT_TRUE(doc.Set("A", "n", "5")) << c.label;
        // Lines added take the first line's ending.
        EXPECT_EQ(doc.Text(), c.after) << c.label;
    }
}

// Set refuses a line break or NUL in any part, a ']' in a section name, an '=' or a leading '[' in
// a key, and an empty key. Each time it returns false and leaves the text unchanged.
TEST(IniEngine, RefusesInjection) {
    IniDocument doc("[A]\nk=1\n");
    const std::string before = doc.Text();
    EXPECT_FALSE(doc.Set("A", "k", "1\n[Evil]\nx=y"));
    EXPECT_FALSE(doc.Set("A", "k", "a\rb"));
    EXPECT_FALSE(doc.Set("A", "k", std::string("a\0b", 3)));
    EXPECT_FALSE(doc.Set("A\n", "k", "v"));
    EXPECT_FALSE(doc.Set("A]", "k", "v"));
    EXPECT_FALSE(doc.Set("A", "k=x", "v"));
    EXPECT_FALSE(doc.Set("A", "[k", "v"));
    EXPECT_FALSE(doc.Set("A", "", "v"));
    EXPECT_EQ(doc.Text(), before);
}

TEST(IniEngine, FileWritesAreAtomicAndKeepMode) {
    TempDir t;
    const auto p = (t.path / "Sys.ini").string();
    EXPECT_EQ(IniRead(p, "A", "k"), std::nullopt);
    ASSERT_TRUE(IniWrite(p, "A", "k", "v"));  // creates the file
    EXPECT_EQ(IniRead(p, "a", "K"), "v");
    ::chmod(p.c_str(), 0600);
    // IniWriteAll rewrites k in place and appends section B in one write, and the file must keep
    // the 0600 mode set just before.
    ASSERT_TRUE(IniWriteAll(p, {{"A", "k", "2"}, {"B", "gbk", "\xD5\xC5\xC8\xFD"}}));
    EXPECT_EQ(ReadFile(p), "[A]\nk=2\n[B]\ngbk=\xD5\xC5\xC8\xFD\n");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // a refused entry leaves the file untouched: all or nothing
    EXPECT_FALSE(IniWriteAll(p, {{"A", "k", "3"}, {"A", "bad", "x\ny"}}));
    EXPECT_EQ(IniRead(p, "A", "k"), "2");
    // no temporary files are left behind
    int files = 0;
    // Every folder entry is counted, so a temporary file left by either write would make the count
    // 2.
    for (auto& e : fs::directory_iterator(t.path)) (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST(IniEngine, WriteReplacesTheFileRatherThanRewritingItInPlace) {
    // A second name for the old file still shows the old text after a write: the new text went to a new
    // file renamed onto the path, so a crash mid-write could never leave a truncated file behind.
    TempDir t;
    const auto p = (t.path / "Sys.ini").string();
    const auto keep = (t.path / "old-link").string();
    const std::string original = "[A]\r\nk=1\r\n; note\r\n";
    std::ofstream(p, std::ios::binary) << original;
    // The hard link shares the file's inode, so a write in place would change what keep reads as
    // well.
    ASSERT_EQ(::link(p.c_str(), keep.c_str()), 0);
    ASSERT_TRUE(IniWrite(p, "A", "k", "2"));
    EXPECT_EQ(ReadFile(p), "[A]\r\nk=2\r\n; note\r\n");
    EXPECT_EQ(ReadFile(keep), original);
    ASSERT_TRUE(IniWriteAll(p, {{"A", "k", "3"}, {"B", "n", "4"}}));
    EXPECT_EQ(ReadFile(keep), original);
}

TEST(IniEngine, UnwritableFolderFailsCleanly) {
    EXPECT_FALSE(IniWrite("/nonexistent-folder/x.ini", "A", "k", "v"));
}

// Section gives keys in file order, once under any spelling, so X=2 is hidden by the earlier x=1.
// Sections also lists B, which has no keys.
TEST(IniEngine, SectionListing) {
    IniDocument doc("[A]\nx=1\nX=2\ny=3\n[B]\n");
    auto s = doc.Section("a");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (std::pair<std::string, std::string>("x", "1")));
    EXPECT_EQ(s[1], (std::pair<std::string, std::string>("y", "3")));
    EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"A", "B"}));
}

// Eight threads each write 20 distinct keys to one file, one IniWrite call per key, so 8 × 20 =
// 160 keys must all be there. A write that read the file before another write replaced it, and
// then stored its older copy, would drop keys.
TEST(IniEngine, ConcurrentWritersOfOneFileLoseNoKey) {
    TempDir t;
    const auto p = (t.path / "Quillet.ini").string();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k)
                IniWrite(p, "Sys", "k" + std::to_string(i) + "_" + std::to_string(k), "v");
        });
    for (auto& th : threads) th.join();
    auto doc = IniLoad(p);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Section("Sys").size(), 160u);
}

TEST(IniEngine, AFailedWriteLeavesErrnoSetToItsCauseAndTouchesNothing) {
    using testsupport::AtName;
    TempDir dir;
    const std::string text = "[Sys]\nDbPass=secret\n";
    struct Case {
        AtName what;
        int error;  // 0: the write succeeds
    } cases[] = {
        {AtName::Missing, 0},       {AtName::RegularFile, 0},   {AtName::DanglingLink, 0},
        {AtName::LinkToOwnFile, 0}, {AtName::Fifo, ENXIO},      {AtName::LinkToDevZero, ENXIO},
        {AtName::Folder, EISDIR},   {AtName::Oversized, EFBIG}, {AtName::OtherOwner, EPERM},
    };
    // Kinds of name that CanPlant rules out are skipped. For the others, the result is compared
    // with the expected errno, and a failed write must leave the same kind of thing at the path.
    for (const Case& c : cases) {
        if (!testsupport::CanPlant(c.what)) continue;
        const std::string path = (dir.path / ("case_" + std::to_string(static_cast<int>(c.what)))).string();
        SCOPED_TRACE(path);
        ASSERT_TRUE(testsupport::Plant(c.what, path, text, path + ".elsewhere"));
        const auto type = testsupport::TypeAt(path);
        const auto out = testsupport::RunInChild([&path] {
            errno = 0;
            const bool written = IniWrite(path, "Sys", "Port", "1001");
            // "0" stands for a written file and the errno text for a failure, so one string
            // comparison checks both.
            return std::to_string(written ? 0 : errno);
        });
        ASSERT_TRUE(out.Finished()) << out.Describe();
        EXPECT_EQ(out.report, std::to_string(c.error));
        if (c.error != 0) {
            EXPECT_EQ(testsupport::TypeAt(path), type);
        }
    }
    // A value with a line break is refused with EINVAL, and a write into a missing folder fails
    // with ENOENT.
    errno = 0;
    EXPECT_FALSE(IniWrite((dir.path / "x.ini").string(), "Sys", "Key", "two\nlines"));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_FALSE(IniWrite((dir.path / "missing/x.ini").string(), "Sys", "Key", "v"));
    EXPECT_EQ(errno, ENOENT);

    // past the file-size limit (with SIGXFSZ ignored, as the programs have it)
    const std::string grown = (dir.path / "grown.ini").string();
    std::string big = "[Sys]\n";
    while (big.size() < 99000) big += "; a settings file that has grown over the years\n";
    std::ofstream(grown, std::ios::binary) << big;
    const auto limited = testsupport::RunInChild([&grown] {
        // Without this, a write past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the
        // process. With the signal ignored, the write fails with EFBIG instead.
        IgnoreFileSizeSignal();
        const rlimit limit{100000, 100000};
        // Reporting "no limit" fails the comparison below instead of running without the limit.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        errno = 0;
        const bool written = IniWrite(grown, "Sys", "Title", std::string(2000, 't'));
        return std::to_string(written ? 0 : errno);
    });
    ASSERT_TRUE(limited.Finished()) << limited.Describe();
    EXPECT_EQ(limited.report, std::to_string(EFBIG));
    EXPECT_EQ(ReadFile(grown), big);
    // Any entry whose name starts with a dot counts as a leftover temporary file.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string().front(), '.') << "a temporary file stays: " << e.path();
}
