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

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets the process's file-mode mask for one scope.
struct Umask {
    mode_t old;
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
};

}  // namespace

TEST_F(FilesFixture, OwnerOnlyFilesAndFoldersAreMadeSoUnderAnOpenMask) {
    const Umask mask(022);
    Write(dir / "old.bin", "old");
    ASSERT_EQ(::chmod(P("old.bin").c_str(), 0644), 0);

    ASSERT_TRUE(AtomicReplaceFile(P("new.bin"), "a", FileAccess::OwnerOnly));
    ASSERT_TRUE(AtomicReplaceFile(P("old.bin"), "b", FileAccess::OwnerOnly));
    EXPECT_EQ(WriteNewFile(P("fresh.bin"), "c", FileAccess::OwnerOnly), NewFileResult::Written);
    ASSERT_TRUE(CopyFileReplacing(P("old.bin"), P("copy.bin"), FileAccess::OwnerOnly));
    ASSERT_TRUE(AtomicReplaceFile(P("open.bin"), "d"));
    for (const char* name : {"new.bin", "old.bin", "fresh.bin", "copy.bin"})
        EXPECT_EQ(ModeOf(P(name)), 0600u) << name;
    EXPECT_EQ(ModeOf(P("open.bin")), 0644u);  // the default follows the mask
    EXPECT_EQ(ReadFile(P("copy.bin")), "b");
    EXPECT_FALSE(CopyFileReplacing(P("missing.bin"), P("copy.bin"), FileAccess::OwnerOnly));
    EXPECT_EQ(ReadFile(P("copy.bin")), "b");

    fs::create_directories(dir / "kept");
    ASSERT_EQ(::chmod(P("kept").c_str(), 0755), 0);
    ASSERT_TRUE(MakeFolders(P("kept/JPG/deeper"), FileAccess::OwnerOnly));
    EXPECT_EQ(ModeOf(P("kept")), 0755u);  // folders that exist are left alone
    EXPECT_EQ(ModeOf(P("kept/JPG")), 0700u);
    EXPECT_EQ(ModeOf(P("kept/JPG/deeper")), 0700u);
    ASSERT_TRUE(MakeFolders(P("open/folder/"), FileAccess::Default));
    EXPECT_EQ(ModeOf(P("open/folder")), 0755u);
    EXPECT_FALSE(MakeFolders(P("old.bin/sub"), FileAccess::OwnerOnly));
    EXPECT_FALSE(MakeFolders("", FileAccess::OwnerOnly));

    ASSERT_TRUE(EnsureOwnerOnlyFile(P("made/for/Quillet.ini")));
    EXPECT_EQ(ModeOf(P("made/for/Quillet.ini")), 0600u);
    EXPECT_EQ(ModeOf(P("made")), 0700u);
    EXPECT_EQ(ModeOf(P("made/for")), 0700u);
    EXPECT_EQ(fs::file_size(P("made/for/Quillet.ini")), 0u);
}

TEST_F(FilesFixture, ExistingFilesOfTheUserAreTightenedButLinksAndFoldersAreNot) {
    const Umask mask(022);
    Write(dir / "target.ini", "secret");
    ASSERT_EQ(::chmod(P("target.ini").c_str(), 0644), 0);
    fs::create_symlink(dir / "target.ini", dir / "link.ini");
    Write(dir / "shared.ini", "[Sys]");
    ASSERT_EQ(::chmod(P("shared.ini").c_str(), 0664), 0);
    Write(dir / "tool", "#!");
    ASSERT_EQ(::chmod(P("tool").c_str(), 0755), 0);
    Write(dir / "unreadable", "x");
    ASSERT_EQ(::chmod(P("unreadable").c_str(), 0244), 0);
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::chmod(P("folder").c_str(), 0755), 0);

    struct Case {
        const char* name;
        bool result;
        mode_t after;
    } cases[] = {
        {"shared.ini", true, 0600}, {"tool", true, 0700},    {"unreadable", true, 0200},
        {"link.ini", false, 0777},  {"folder", false, 0755}, {"missing", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TightenToOwnerOnly(P(c.name)), c.result);
        EXPECT_EQ(ModeOf(P(c.name)), c.after);
    }
    EXPECT_EQ(ModeOf(P("target.ini")), 0644u);  // nothing reached through the link
    EXPECT_FALSE(EnsureOwnerOnlyFile(P("link.ini")));
    EXPECT_EQ(ModeOf(P("target.ini")), 0644u);
    EXPECT_EQ(ReadFile(P("target.ini")), "secret");
    ASSERT_EQ(::chmod(P("shared.ini").c_str(), 0644), 0);
    EXPECT_TRUE(EnsureOwnerOnlyFile(P("shared.ini")));
    EXPECT_EQ(ModeOf(P("shared.ini")), 0600u);
    EXPECT_EQ(ReadFile(P("shared.ini")), "[Sys]");
    EXPECT_FALSE(TightenToOwnerOnly(""));
    EXPECT_FALSE(EnsureOwnerOnlyFile(""));
}

TEST_F(FilesFixture, LinksPlantedAtTheNamesAReplaceCouldUseReceiveNothing) {
    fs::create_directories(dir / "elsewhere");
    const fs::path victim = dir / "elsewhere" / "victim";
    Write(victim, "victim");
    // links at the final name and at every name of the hidden temporary form that a guess could take
    fs::create_symlink(victim, dir / "out.xml");
    for (const char* name : {".out.xml.XXXXXX", ".out.xml.000000", "Tempout.xml"})
        fs::create_symlink(dir / "elsewhere" / name, dir / name);
    {
        ReplacingFile file(P("out.xml"), FileAccess::OwnerOnly);
        ASSERT_TRUE(file.Valid());
        EXPECT_FALSE(fs::is_symlink(file.TempPath()));
        ASSERT_EQ(::write(file.Fd(), "rows", 4), 4);
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(file.Error(), 0);
    }
    EXPECT_FALSE(fs::is_symlink(dir / "out.xml"));  // the link itself was replaced
    EXPECT_EQ(ReadFile(dir / "out.xml"), "rows");
    EXPECT_EQ(ModeOf(P("out.xml")), 0600u);
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_EQ(Entries(dir / "elsewhere"), 1u);

    ReplacingFile missing(P("no/such/folder/out.xml"));
    EXPECT_FALSE(missing.Valid());
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_FALSE(missing.Commit());
}

TEST(CurrentUmask, ReadsTheMaskTheProcessHas) {
    for (mode_t m : {mode_t(022), mode_t(077), mode_t(0), mode_t(027)}) {
        const Umask mask(m);
        EXPECT_EQ(CurrentUmask(), m);
    }
}
