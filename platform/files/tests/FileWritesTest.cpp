#include "FileWrites.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "FileReads.h"
#include "FilesTestSupport.h"
#include "SpecialNameCases.h"

using namespace platform;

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

namespace {

using testsupport::AtName;

// The fault each case of the shared list reads as.
ReadFault ReadFaultOf(AtName what) {
    switch (what) {
        case AtName::Missing:
        case AtName::DanglingLink:
            return ReadFault::Missing;
        case AtName::RegularFile:
        case AtName::LinkToOwnFile:
            return ReadFault::None;
        case AtName::Fifo:
        case AtName::LinkToDevZero:
        case AtName::Folder:
            return ReadFault::NotRegular;
        case AtName::Oversized:
            return ReadFault::TooLarge;
        case AtName::OtherOwner:
            return ReadFault::NotOwned;
    }
    return ReadFault::Failed;
}

}  // namespace

TEST_F(FilesFixture, TheWholeFileReaderTakesOnlyARegularFileOfTheUserWithinItsCap) {
    const std::string text = "[Sys]\nDbPass=secret\n";
    for (const auto& c : testsupport::NameCases()) {
        if (!testsupport::CanPlant(c.what)) continue;
        SCOPED_TRACE(c.label);
        const std::string path = P(std::string("case_") + std::to_string(static_cast<int>(c.what)));
        ASSERT_TRUE(testsupport::Plant(c.what, path, text, path + ".elsewhere"));
        const auto out = testsupport::RunInChild([&path] {
            const WholeFile file = ReadWholeFile(path, kSettingsFileMaxBytes);
            return std::to_string(static_cast<int>(file.fault)) + " " + std::to_string(file.error) + " " +
                   file.bytes;
        });
        ASSERT_TRUE(out.Finished()) << out.Describe();
        const ReadFault fault = ReadFaultOf(c.what);
        const int error = c.what == AtName::Folder ? EISDIR : ReadFaultErrno(fault);
        EXPECT_EQ(out.report, std::to_string(static_cast<int>(fault)) + " " + std::to_string(error) + " " +
                                  (fault == ReadFault::None ? text : ""));
        // the piecewise reader's open judges the name the same way, and tells the size
        const auto opened = testsupport::RunInChild([&path] {
            const ReadableFile file = OpenReadableFile(path, kSettingsFileMaxBytes);
            return std::to_string(static_cast<int>(file.Fault())) + " " + std::to_string(file.Error()) + " " +
                   std::to_string(file.Ok() ? file.Size() : 0);
        });
        ASSERT_TRUE(opened.Finished()) << opened.Describe();
        EXPECT_EQ(opened.report, std::to_string(static_cast<int>(fault)) + " " + std::to_string(error) + " " +
                                     std::to_string(fault == ReadFault::None ? text.size() : 0));
    }
    // the cap holds exactly, also for files whose size the kernel does not tell (/proc)
    Write(dir / "cap.bin", std::string(100, 'x'));
    EXPECT_TRUE(ReadWholeFile(P("cap.bin"), 100).Ok());
    EXPECT_EQ(ReadWholeFile(P("cap.bin"), 99).fault, ReadFault::TooLarge);
    EXPECT_EQ(ReadWholeFile("/proc/self/status", 10, FileOwner::Anyone).fault, ReadFault::TooLarge);
    EXPECT_NE(ReadWholeFile("/proc/self/status", 1 << 16, FileOwner::Anyone).bytes.find("Umask:"),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile("", 100).fault, ReadFault::Missing);
    EXPECT_EQ(OpenReadableFile(P("cap.bin"), 99).Fault(), ReadFault::TooLarge);
    ReadableFile open = OpenReadableFile(P("cap.bin"), 100);
    ASSERT_TRUE(open.Ok());
    ReadableFile moved = std::move(open);
    EXPECT_FALSE(open.Ok());
    const int fd = moved.Release();
    EXPECT_FALSE(moved.Ok());
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 1);  // still open: the caller closes it
    EXPECT_EQ(byte, 'x');
    ::close(fd);
}

TEST_F(FilesFixture, AReplacedFileLosesTheSetIdBitsAndOwnerOnlyTravelsWithTheWrite) {
    const Umask mask(022);
    Write(dir / "tool.ini", "old");
    ASSERT_EQ(::chmod(P("tool.ini").c_str(), 06755), 0);
    ASSERT_TRUE(AtomicReplaceFile(P("tool.ini"), "new"));
    EXPECT_EQ(ModeOf(P("tool.ini")), 0755u);

    // What stands at the name never decides an owner-only file's mode, and a link is replaced.
    fs::create_directories(dir / "elsewhere");
    Write(dir / "elsewhere" / "open.ini", "open");
    ASSERT_EQ(::chmod(P("elsewhere/open.ini").c_str(), 0644), 0);
    fs::create_symlink(dir / "elsewhere" / "open.ini", dir / "linked.ini");
    fs::create_symlink(dir / "elsewhere" / "nothing.ini", dir / "dangling.ini");
    Write(dir / "wide.ini", "wide");
    ASSERT_EQ(::chmod(P("wide.ini").c_str(), 0666), 0);
    std::vector<std::string> names = {"linked.ini", "dangling.ini", "wide.ini"};
    if (::geteuid() == 0) {
        Write(dir / "theirs.ini", "theirs");
        ASSERT_EQ(::chmod(P("theirs.ini").c_str(), 0644), 0);
        ASSERT_EQ(::chown(P("theirs.ini").c_str(), testsupport::kOtherUid, testsupport::kOtherUid), 0);
        names.push_back("theirs.ini");
    }
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(AtomicReplaceFile(P(name), "password", FileAccess::OwnerOnly));
        EXPECT_EQ(testsupport::TypeAt(P(name)), fs::file_type::regular);
        EXPECT_EQ(ModeOf(P(name)), 0600u);
        EXPECT_EQ(ReadFile(P(name)), "password");
    }
    EXPECT_EQ(ReadFile(dir / "elsewhere" / "open.ini"), "open");
    EXPECT_EQ(ModeOf(P("elsewhere/open.ini")), 0644u);
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "nothing.ini"));
}

TEST_F(FilesFixture, NamesTooLongForTheTemporaryFormAreWrittenThroughAShortenedOne) {
    // 3-byte characters, then ASCII to reach each length from 240 to NAME_MAX (255) bytes: a cut at
    // any byte of the temporary form's room lands on every position inside a character once.
    for (size_t length = 240; length <= 255; ++length) {
        SCOPED_TRACE(length);
        std::string name;
        while (name.size() + 3 <= length - 4) name += "张";
        name += std::string(length - 4 - name.size(), 'x') + ".jpg";
        ASSERT_EQ(name.size(), length);
        {
            ReplacingFile file(P(name));
            ASSERT_TRUE(file.Valid()) << std::strerror(file.Error());
            const std::string temp = fs::path(file.TempPath()).filename().string();
            EXPECT_LE(temp.size(), 255u);
            ASSERT_EQ(temp.front(), '.');
            // what the temporary name carries is the target's name, cut between characters
            const std::string carried = temp.substr(1, temp.size() - 8);
            EXPECT_EQ(name.compare(0, carried.size(), carried), 0);
            if (carried.size() < name.size()) {
                EXPECT_NE(static_cast<unsigned char>(name[carried.size()]) & 0xC0, 0x80);
            }
        }
        ASSERT_TRUE(AtomicReplaceFile(P(name), "photo"));
        EXPECT_EQ(ReadFile(P(name)), "photo");
        fs::remove(P(name));
        EXPECT_EQ(Entries(dir), 0u);
    }
}

TEST_F(FilesFixture, AtStartOnlyTheLeftoversOfKilledWritesOfTheProgramsOwnFilesAreRemoved) {
    const std::string longName = std::string(250, 'n') + ".ini";
    auto leftoverOf = [this](const std::string& target) {
        std::string name;
        {
            ReplacingFile writer(P(target));  // the name a writer of target takes; it goes again
            name = fs::path(writer.TempPath()).filename().string();
        }
        Write(dir / name, "half");
        return name;
    };
    const std::string killed = leftoverOf("Quillet.ini");
    const std::string killedLong = leftoverOf(longName);
    Write(dir / ".zp.bmp.a1B2c3", "half");
    Write(dir / ".Wang.jpg.a1B2c3", "half");
    ReplacingFile running(P("Quillet.ini"));  // a writer still at work holds its file
    ASSERT_TRUE(running.Valid());
    const std::string live = fs::path(running.TempPath()).filename().string();
    // not leftovers of ours
    fs::create_directories(dir / "elsewhere");
    Write(dir / "elsewhere" / "victim", "victim");
    fs::create_symlink(dir / "elsewhere" / "victim", dir / ".Quillet.ini.L1nk00");
    fs::create_directories(dir / ".Quillet.ini.F0lder");
    Write(dir / ".Other.ini.a1B2c3", "someone else's");
    Write(dir / ".Quillet.ini.bak", "a backup");
    Write(dir / "Quillet.ini.a1B2c3", "no dot");
    Write(dir / ".Quillet.ini.a1B2-3", "not the random form");
    std::vector<std::string> kept = {live,
                                     ".Quillet.ini.L1nk00",
                                     ".Quillet.ini.F0lder",
                                     ".Other.ini.a1B2c3",
                                     ".Quillet.ini.bak",
                                     "Quillet.ini.a1B2c3",
                                     ".Quillet.ini.a1B2-3",
                                     "elsewhere"};
    if (::geteuid() == 0) {
        Write(dir / ".Quillet.ini.Th31rs", "another user's");
        ASSERT_EQ(::chown(P(".Quillet.ini.Th31rs").c_str(), testsupport::kOtherUid, testsupport::kOtherUid),
                  0);
        kept.push_back(".Quillet.ini.Th31rs");
    }

    EXPECT_EQ(RemoveLeftoverTemporaries(dir.string(), {"Quillet.ini", "zp.bmp", longName}), 3);
    EXPECT_EQ(
        RemoveLeftoverTemporaries(dir.string(), [](std::string_view name) { return name.ends_with(".jpg"); }),
        1);
    for (const auto& name :
         {killed, killedLong, std::string(".zp.bmp.a1B2c3"), std::string(".Wang.jpg.a1B2c3")})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(ReadFile(dir / "elsewhere" / "victim"), "victim");
    EXPECT_EQ(Entries(dir), kept.size());
    ASSERT_EQ(::write(running.Fd(), "done", 4), 4);
    EXPECT_TRUE(running.Commit());
    EXPECT_EQ(ReadFile(dir / "Quillet.ini"), "done");
    EXPECT_EQ(RemoveLeftoverTemporaries(P("missing"), {"Quillet.ini"}), 0);
}

TEST_F(FilesFixture, PastTheFileSizeLimitEveryWriteFailsWithEfbigAndLeavesNothingHalfWritten) {
    Write(dir / "big.bin", "old");
    const std::string photo(150000, 'p');
    Write(dir / "zp.bmp", photo);
    const auto out = testsupport::RunInChild([this] {
        IgnoreFileSizeSignal();
        const rlimit limit{100000, 100000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        const std::string big(200000, 'b');
        std::string report;
        auto note = [&report](const char* what, bool failed) {
            report += std::string(what) + (failed && errno == EFBIG ? " EFBIG;" : " wrong;");
        };
        errno = 0;
        note("replace", !AtomicReplaceFile(P("big.bin"), big));
        errno = 0;
        note("new", WriteNewFile(P("new.bin"), big) == NewFileResult::Failed);
        {
            ReplacingFile file(P("stream.bin"));
            errno = 0;
            note("stream", ::write(file.Fd(), big.data(), big.size()) < static_cast<ssize_t>(big.size()) &&
                               ::write(file.Fd(), big.data(), big.size()) < 0);
        }
        errno = 0;
        note("copy", !CopyFileReplacing(P("zp.bmp"), P("photo.bmp")));
        return report;
    });
    ASSERT_TRUE(out.Finished()) << out.Describe();
    EXPECT_EQ(out.report, "replace EFBIG;new EFBIG;stream EFBIG;copy EFBIG;");
    EXPECT_EQ(ReadFile(dir / "big.bin"), "old");
    EXPECT_TRUE(ReadFile(dir / "zp.bmp") == photo);
    EXPECT_EQ(Entries(dir), 2u);  // no temporary file, nothing under the new names
}
