#include "FileWrites.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Write(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

size_t Entries(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

struct FilesFixture : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        const char* root = std::getenv("SUITE_TEST_TMP");
        const fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
        dir = base / ("files_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace

TEST_F(FilesFixture, AtomicReplaceWritesWholeFilesAndKeepsTheMode) {
    ASSERT_TRUE(AtomicReplaceFile(P("a.bin"), std::string("one\0two", 7)));
    EXPECT_EQ(ReadFile(P("a.bin")), std::string("one\0two", 7));

    ASSERT_EQ(::chmod(P("a.bin").c_str(), 0600), 0);
    ASSERT_TRUE(AtomicReplaceFile(P("a.bin"), "second"));
    EXPECT_EQ(ReadFile(P("a.bin")), "second");
    struct stat st {};
    ASSERT_EQ(::stat(P("a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(dir), 1u);  // no temporary file left beside it
}

TEST_F(FilesFixture, AtomicReplaceFailuresLeaveNothingBehind) {
    fs::create_directories(dir / "sub");
    Write(dir / "sub" / "keep.txt", "x");
    EXPECT_FALSE(AtomicReplaceFile(P("missing/a.bin"), "data"));
    EXPECT_FALSE(AtomicReplaceFile(P("sub"), "data"));  // a folder cannot be replaced by a file
    EXPECT_FALSE(AtomicReplaceFile("", "data"));
    EXPECT_EQ(Entries(dir), 1u);
    EXPECT_EQ(Entries(dir / "sub"), 1u);
    EXPECT_EQ(ReadFile(dir / "sub" / "keep.txt"), "x");
}

TEST_F(FilesFixture, ReplacingFileTakesTheTargetsPlaceOnlyOnCommit) {
    Write(dir / "page.pdf", "old");
    ASSERT_EQ(::chmod(P("page.pdf").c_str(), 0640), 0);
    {
        ReplacingFile file(P("page.pdf"));
        ASSERT_TRUE(file.Valid());
        EXPECT_EQ(fs::path(file.TempPath()).parent_path(), dir);
        ASSERT_EQ(::write(file.Fd(), "new ", 4), 4);
        Write(file.TempPath(), "whole new");  // a library that opens the path itself
        EXPECT_EQ(ReadFile(P("page.pdf")), "old");
        ASSERT_TRUE(file.Commit());
        EXPECT_FALSE(file.Valid());
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(ReadFile(P("page.pdf")), "whole new");
    struct stat st {};
    ASSERT_EQ(::stat(P("page.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir), 1u);

    {
        ReplacingFile abandoned(P("page.pdf"));  // a writer that failed half-way: no Commit()
        ASSERT_TRUE(abandoned.Valid());
        ASSERT_EQ(::write(abandoned.Fd(), "part", 4), 4);
    }
    EXPECT_EQ(ReadFile(P("page.pdf")), "whole new");
    EXPECT_EQ(Entries(dir), 1u);

    fs::create_directories(dir / "sub");
    ReplacingFile overFolder(P("sub"));
    ASSERT_TRUE(overFolder.Valid());
    EXPECT_FALSE(overFolder.Commit());  // a folder cannot be replaced by a file
    EXPECT_EQ(Entries(dir), 2u);
    EXPECT_FALSE(ReplacingFile(P("missing/a.pdf")).Valid());
    EXPECT_FALSE(ReplacingFile("").Valid());
}

TEST_F(FilesFixture, WriteNewFileNeverTouchesWhatExists) {
    Write(dir / "old.jpg", "old");
    fs::create_symlink(dir / "target.jpg", dir / "link.jpg");  // dangling: must not create its target
    struct Case {
        const char* name;
        NewFileResult expected;
        const char* contentAfter;  // nullptr: nothing under that name afterwards
    } cases[] = {
        {"new.jpg", NewFileResult::Written, "data"},
        {"old.jpg", NewFileResult::Exists, "old"},
        {"link.jpg", NewFileResult::Exists, nullptr},
        {"missing/x.jpg", NewFileResult::Failed, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteNewFile(P(c.name), "data"), c.expected);
        if (c.contentAfter)
            EXPECT_EQ(ReadFile(P(c.name)), c.contentAfter);
        else
            EXPECT_FALSE(fs::exists(P(c.name)));
    }
    EXPECT_FALSE(fs::exists(dir / "target.jpg"));
    EXPECT_EQ(WriteNewFile("", "data"), NewFileResult::Failed);
}

TEST_F(FilesFixture, ScratchFoldersArePrivateUniqueAndRemovedWithTheirFiles) {
    ::setenv("ORVANE_TEMP_DIR", dir.c_str(), 1);
    std::string first;
    {
        ScratchFolder a("scratch_"), b("scratch_");
        ASSERT_TRUE(a.Valid());
        ASSERT_TRUE(b.Valid());
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(fs::path(a.Path()).parent_path(), dir);
        EXPECT_EQ(fs::path(a.Path()).filename().string().rfind("scratch_", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(a.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(a.File("zp.wlt"), a.Path() + "/zp.wlt");
        Write(a.File("zp.wlt"), "x");
        fs::create_directories(a.File("deeper"));
        first = a.Path();
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(Entries(dir), 0u);

    ::setenv("ORVANE_TEMP_DIR", P("missing").c_str(), 1);
    ScratchFolder none("scratch_");
    EXPECT_FALSE(none.Valid());
    EXPECT_TRUE(none.Path().empty());
    ::unsetenv("ORVANE_TEMP_DIR");
}
