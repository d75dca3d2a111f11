/*
 * Tests the file-writing helpers and the readers against the fixture's scratch folder `dir`. Each
 * test plants files, links or folders there, calls a writer, then checks the bytes, the permission
 * bits through ModeOf, and `Entries` to show that no temporary file was left behind. Tests that
 * need process-wide changes, such as dropped capabilities, a file-size limit or reads that must
 * not hang the runner, do their work in `testsupport::RunInChild` and compare the report string it
 * returns. The sweep tests plant leftovers of killed writers next to look-alikes and check that
 * `RemoveLeftoverTemporaries` takes exactly the leftovers.
 */
#include "FileWrites.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

#include "FileReads.h"
#include "FilesTestSupport.h"
#include "DacCapabilities.h"
#include "SpecialNameCases.h"
#include "TmpfsMount.h"

using namespace platform;

TEST_F(FilesFixture, AtomicReplaceWritesWholeFilesAndKeepsTheMode) {
    // The length 7 keeps the embedded NUL, so the check fails if the writer stops at the first
    // zero byte.
    ASSERT_TRUE(AtomicReplaceFile(P("a.bin"), std::string("one\0two", 7)));
    EXPECT_EQ(ReadFile(P("a.bin")), std::string("one\0two", 7));

    // Setting 0600 before the second replace checks that the new file inherits the mode of the
    // file it replaces, not a fresh default from the umask.
    ASSERT_EQ(::chmod(P("a.bin").c_str(), 0600), 0);
    ASSERT_TRUE(AtomicReplaceFile(P("a.bin"), "second"));
    EXPECT_EQ(ReadFile(P("a.bin")), "second");
    struct stat st {};
    ASSERT_EQ(::stat(P("a.bin").c_str(), &st), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits of st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Entries(dir), 1u);  // no temporary file left beside it
}

TEST_F(FilesFixture, AtomicReplaceFailuresLeaveNothingBehind) {
    fs::create_directories(dir / "sub");
    Write(dir / "sub" / "keep.txt", "x");
    // These are three failures of different kinds: a missing parent folder, a folder standing at
    // the name, and an empty path.
    EXPECT_FALSE(AtomicReplaceFile(P("missing/a.bin"), "data"));
    EXPECT_FALSE(AtomicReplaceFile(P("sub"), "data"));  // a folder cannot be replaced by a file
    EXPECT_FALSE(AtomicReplaceFile("", "data"));
    // The only entry is "sub", so none of the failed calls left a temporary file in `dir`.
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
        // The temporary file sits in the target's own folder, because a rename can replace the
        // target only within one file system.
        EXPECT_EQ(fs::path(file.TempPath()).parent_path(), dir);
        ASSERT_EQ(::write(file.Fd(), "new ", 4), 4);
        // Writing through the descriptor and then through the path reach the same temporary file,
        // so the later path write decides what the target holds after Commit.
        Write(file.TempPath(), "whole new");  // a library that opens the path itself
        EXPECT_EQ(ReadFile(P("page.pdf")), "old");
        ASSERT_TRUE(file.Commit());
        // After Commit the object is spent: it is no longer Valid and a second Commit fails.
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
    // A folder at the name does not stop the temporary from being made, so the object is Valid;
    // only the rename in Commit fails.
    ReplacingFile overFolder(P("sub"));
    ASSERT_TRUE(overFolder.Valid());
    EXPECT_FALSE(overFolder.Commit());  // a folder cannot be replaced by a file
    // The count is two (page.pdf and sub) while overFolder is still alive, so the failed Commit
    // has already removed its temporary.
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
    // A dangling link counts as an existing name, so WriteNewFile reports Exists and creates
    // nothing at the link's target.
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
        // An rfind starting at position 0 is a starts-with test on the folder name.
        EXPECT_EQ(fs::path(a.Path()).filename().string().rfind("scratch_", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(a.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(a.File("zp.wlt"), a.Path() + "/zp.wlt");
        Write(a.File("zp.wlt"), "x");
        fs::create_directories(a.File("deeper"));
        first = a.Path();
    }
    // Files and nested folders inside the scratch folder go with it when the object is destroyed.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(Entries(dir), 0u);

    ::setenv("ORVANE_TEMP_DIR", P("missing").c_str(), 1);
    ScratchFolder none("scratch_");
    EXPECT_FALSE(none.Valid());
    EXPECT_TRUE(none.Path().empty());
    ::unsetenv("ORVANE_TEMP_DIR");
}

namespace {

// Uses lstat, so a link reports its own mode (0777 on Linux) and not its target's. A missing name
// gives 0, which the tables use to mean nothing there.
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
    // With mask 022, a default file gets 0644, so 0600 results below show that OwnerOnly does not
    // depend on the mask.
    const Umask mask(022);
    Write(dir / "old.bin", "old");
    ASSERT_EQ(::chmod(P("old.bin").c_str(), 0644), 0);

    ASSERT_TRUE(AtomicReplaceFile(P("new.bin"), "a", FileAccess::OwnerOnly));
    // old.bin was 0644, so owner-only must override the mode that a replace would otherwise carry
    // over.
    ASSERT_TRUE(AtomicReplaceFile(P("old.bin"), "b", FileAccess::OwnerOnly));
    EXPECT_EQ(WriteNewFile(P("fresh.bin"), "c", FileAccess::OwnerOnly), NewFileResult::Written);
    ASSERT_TRUE(CopyFileReplacing(P("old.bin"), P("copy.bin"), FileAccess::OwnerOnly));
    ASSERT_TRUE(AtomicReplaceFile(P("open.bin"), "d"));
    for (const char* name : {"new.bin", "old.bin", "fresh.bin", "copy.bin"})
        EXPECT_EQ(ModeOf(P(name)), 0600u) << name;
    EXPECT_EQ(ModeOf(P("open.bin")), 0644u);  // the default follows the mask
    EXPECT_EQ(ReadFile(P("copy.bin")), "b");
    // A failed copy from a missing source leaves the earlier copy.bin as it was.
    EXPECT_FALSE(CopyFileReplacing(P("missing.bin"), P("copy.bin"), FileAccess::OwnerOnly));
    EXPECT_EQ(ReadFile(P("copy.bin")), "b");

    fs::create_directories(dir / "kept");
    ASSERT_EQ(::chmod(P("kept").c_str(), 0755), 0);
    // Only the folders MakeFolders creates get 0700; `kept` already existed and stays at 0755.
    ASSERT_TRUE(MakeFolders(P("kept/JPG/deeper"), FileAccess::OwnerOnly));
    EXPECT_EQ(ModeOf(P("kept")), 0755u);  // folders that exist are left alone
    EXPECT_EQ(ModeOf(P("kept/JPG")), 0700u);
    EXPECT_EQ(ModeOf(P("kept/JPG/deeper")), 0700u);
    // The trailing slash is accepted, and the default mode 0755 is 0777 with the 022 mask removed.
    ASSERT_TRUE(MakeFolders(P("open/folder/"), FileAccess::Default));
    EXPECT_EQ(ModeOf(P("open/folder")), 0755u);
    // Creation fails when a part of the path is a regular file.
    EXPECT_FALSE(MakeFolders(P("old.bin/sub"), FileAccess::OwnerOnly));
    EXPECT_FALSE(MakeFolders("", FileAccess::OwnerOnly));

    // The missing parents are created owner-only as well, and the new file is empty.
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
        // Tightening removes the group and other bits and keeps the owner's: 0664 becomes 0600,
        // 0755 becomes 0700, 0244 becomes 0200. Links, folders and missing names return false and
        // stay unchanged.
        EXPECT_EQ(TightenToOwnerOnly(P(c.name)), c.result);
        EXPECT_EQ(ModeOf(P(c.name)), c.after);
    }
    EXPECT_EQ(ModeOf(P("target.ini")), 0644u);  // nothing reached through the link
    // EnsureOwnerOnlyFile also refuses a link, so the mode and bytes of its target stay as they
    // are.
    EXPECT_FALSE(EnsureOwnerOnlyFile(P("link.ini")));
    EXPECT_EQ(ModeOf(P("target.ini")), 0644u);
    EXPECT_EQ(ReadFile(P("target.ini")), "secret");
    ASSERT_EQ(::chmod(P("shared.ini").c_str(), 0644), 0);
    // An existing regular file is tightened in place and keeps its content.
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
        // The temporary is a real file, not one of the planted links, so nothing was opened
        // through a link.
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
    // Error keeps the errno of the failed creation; ENOENT here comes from the missing folders.
    EXPECT_EQ(missing.Error(), ENOENT);
    EXPECT_FALSE(missing.Commit());
}

TEST(CurrentUmask, ReadsTheMaskTheProcessHas) {
    // The zero mask is included so that a reader returning 0 for failure would still be caught by
    // the other values.
    for (mode_t m : {mode_t(022), mode_t(077), mode_t(0), mode_t(027)}) {
        const Umask mask(m);
        EXPECT_EQ(CurrentUmask(), m);
    }
}

namespace {

using testsupport::AtName;

// The fault each case of the shared list reads as.
ReadFault ReadFaultOf(AtName what) {
    // Maps each planted kind of name to the fault both readers must report for it.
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
    // The switch covers every enumerator, so this is reached only for a value outside them.
    return ReadFault::Failed;
}

}  // namespace

TEST_F(FilesFixture, TheWholeFileReaderTakesOnlyARegularFileOfTheUserWithinItsCap) {
    const std::string text = "[Sys]\nDbPass=secret\n";
    for (const auto& c : testsupport::NameCases()) {
        // Cases that cannot be planted in this environment are skipped rather than failed.
        if (!testsupport::CanPlant(c.what)) continue;
        SCOPED_TRACE(c.label);
        // Naming each file after the enum value gives every case its own path in the same folder.
        const std::string path = P(std::string("case_") + std::to_string(static_cast<int>(c.what)));
        ASSERT_TRUE(testsupport::Plant(c.what, path, text, path + ".elsewhere"));
        const auto out = testsupport::RunInChild([&path] {
            const WholeFile file = ReadWholeFile(path, kSettingsFileMaxBytes);
            return std::to_string(static_cast<int>(file.fault)) + " " + std::to_string(file.error) + " " +
                   file.bytes;
        });
        ASSERT_TRUE(out.Finished()) << out.Describe();
        const ReadFault fault = ReadFaultOf(c.what);
        // A folder reports EISDIR rather than the usual errno for NotRegular; every other case
        // uses ReadFaultErrno.
        const int error = c.what == AtName::Folder ? EISDIR : ReadFaultErrno(fault);
        // The bytes appear in the report only when there is no fault, so any partial read on a
        // rejected name shows up as a mismatch.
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
    // A cap equal to the size passes and one byte less fails: 100 bytes under cap 100 is Ok, under
    // 99 it is TooLarge.
    EXPECT_TRUE(ReadWholeFile(P("cap.bin"), 100).Ok());
    EXPECT_EQ(ReadWholeFile(P("cap.bin"), 99).fault, ReadFault::TooLarge);
    EXPECT_EQ(ReadWholeFile("/proc/self/status", 10, FileOwner::Anyone).fault, ReadFault::TooLarge);
    EXPECT_NE(ReadWholeFile("/proc/self/status", 1 << 16, FileOwner::Anyone).bytes.find("Umask:"),
              std::string::npos);
    // An empty path reads as Missing, not Failed.
    EXPECT_EQ(ReadWholeFile("", 100).fault, ReadFault::Missing);
    EXPECT_EQ(OpenReadableFile(P("cap.bin"), 99).Fault(), ReadFault::TooLarge);
    ReadableFile open = OpenReadableFile(P("cap.bin"), 100);
    ASSERT_TRUE(open.Ok());
    // Moving takes ownership, so the source is no longer Ok; Release then hands out the descriptor
    // and empties the object as well.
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
    // 06755 sets setuid and setgid; after the replace only 0755 remains.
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
    // Only root can give a file to another user, so this case is added only when running as root.
    if (::geteuid() == 0) {
        Write(dir / "theirs.ini", "theirs");
        ASSERT_EQ(::chmod(P("theirs.ini").c_str(), 0644), 0);
        ASSERT_EQ(::chown(P("theirs.ini").c_str(), testsupport::kOtherUid, testsupport::kOtherUid), 0);
        names.push_back("theirs.ini");
    }
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // For a link, a dangling link, a wide-open file and another user's file alike, the result
        // is a regular file of mode 0600 holding the new bytes.
        ASSERT_TRUE(AtomicReplaceFile(P(name), "password", FileAccess::OwnerOnly));
        EXPECT_EQ(testsupport::TypeAt(P(name)), fs::file_type::regular);
        EXPECT_EQ(ModeOf(P(name)), 0600u);
        EXPECT_EQ(ReadFile(P(name)), "password");
    }
    // The link's target keeps its bytes and mode, and the dangling link's target was never
    // created.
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
            // what the temporary name carries is the target's name, cut between characters, before our
            // mark and the random characters
            const std::string_view mark = ".orvane-tmp.";
            // The temporary name ends with the mark followed by six random characters.
            ASSERT_EQ(temp.substr(temp.size() - 6 - mark.size(), mark.size()), mark);
            // The carried part lies between the leading dot and the mark.
            const std::string carried = temp.substr(1, temp.size() - 1 - mark.size() - 6);
            EXPECT_EQ(name.compare(0, carried.size(), carried), 0);
            if (carried.size() < name.size()) {
                // The byte after the cut is not a UTF-8 continuation byte (10xxxxxx), so the cut
                // fell between characters.
                EXPECT_NE(static_cast<unsigned char>(name[carried.size()]) & 0xC0, 0x80);
            }
        }
        ASSERT_TRUE(AtomicReplaceFile(P(name), "photo"));
        EXPECT_EQ(ReadFile(P(name)), "photo");
        fs::remove(P(name));
        EXPECT_EQ(Entries(dir), 0u);
    }
}

namespace {

// The names of the files the sweeps below look after: a program's own files by name, and the exports and
// photos of a folder by their ending (in any letter case).
const std::vector<std::string> kOwnFiles = {"Quillet.ini", "Sys.ini", "zp.bmp",
                                            std::string(250, 'n') + ".ini"};

// Only uppercase ASCII letters of `name` are folded, so `ending` must be given in lowercase.
bool EndsWithNoCase(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    for (size_t i = 0; i < ending.size(); ++i) {
        const char c = name[name.size() - ending.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != ending[i]) return false;
    }
    return true;
}

// Whether files in folder can carry extended attributes of the user namespace.
bool KeepsExtendedAttributes(const fs::path& folder) {
    const fs::path probe = folder / "xattr probe";
    Write(probe, "");
    const bool keeps = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return keeps;
}

// The sum of two sweeps, one by the list of own names and one by the .xml/.jpg endings, as two
// programs sharing the folder would run them.
int SweepAsThePrograms(const std::string& folder) {
    return RemoveLeftoverTemporaries(folder, kOwnFiles) +
           RemoveLeftoverTemporaries(folder, [](std::string_view name) {
               return EndsWithNoCase(name, ".xml") || EndsWithNoCase(name, ".jpg");
           });
}

}  // namespace

TEST_F(FilesFixture, OnlyTheLeftoversOfKilledWritesAreRemovedAndNoFileOfTheUsers) {
    // what writers that were killed half-way left
    std::vector<std::string> killed;
    for (const std::string& target : {kOwnFiles[0], kOwnFiles[3], std::string("zp.bmp"),
                                      std::string("Wang.jpg"), std::string("REPORT.XML")}) {
        // PlantLeftover returns the leftover's path, or an empty string if it could not plant one.
        killed.push_back(testsupport::PlantLeftover(dir.string(), target));
        ASSERT_FALSE(killed.back().empty()) << target;
    }
    // This writer is still open during the sweep, and its temporary file must survive it.
    ReplacingFile running(P("Quillet.ini"));  // a writer still at work holds its file
    ASSERT_TRUE(running.Valid());
    // The leftover's file name shows the form our temporaries take; the cases below vary only its
    // last six characters.
    const std::string ourForm = fs::path(killed[0]).filename().string();  // the form our names take

    // files that are not leftovers of ours, though they look like one
    fs::create_directories(dir / "elsewhere");
    Write(dir / "elsewhere" / "victim", "victim");
    struct Kept {
        std::string name;
        const char* what;
    };
    std::vector<Kept> kept = {
        {fs::path(running.TempPath()).filename().string(), "a temporary file still being written"},
        {".mine.xml.bak123", "the user's backup of an export"},
        {".notes.xml.backup", "the user's backup of an export"},
        {".REPORT.XML.q1w2e3", "the user's file of an export's name"},
        {".Sys.ini.backup", "the user's backup of the settings"},
        {".Wang.jpg.Ab12Cd", "another program's temporary file, which it does not lock"},
        {".Quillet.ini.a1B2c3", "another program's temporary file, which it does not lock"},
        {".Quillet.ini.bak", "a backup"},
        {"Quillet.ini.a1B2c3", "no leading dot"},
        {ourForm.substr(0, ourForm.size() - 6) + "a1B2-3", "our form but for the random characters"},
        {ourForm.substr(0, ourForm.size() - 6) + "L1nk00", "a link of our form"},
        {ourForm.substr(0, ourForm.size() - 6) + "F0lder", "a folder of our form"},
        {"elsewhere", "a folder"},
    };
    for (const Kept& k : kept) {
        // A name that already exists, such as the running writer's temporary, is left as it is and
        // not overwritten.
        if (fs::exists(fs::symlink_status(dir / k.name))) continue;
        if (k.name.ends_with("L1nk00"))
            fs::create_symlink(dir / "elsewhere" / "victim", dir / k.name);
        else if (k.name.ends_with("F0lder"))
            fs::create_directories(dir / k.name);
        else
            Write(dir / k.name, k.what);
    }
    // Only where extended attributes are kept can an unmarked file of our form be told apart from
    // a leftover; without them the name alone counts.
    if (KeepsExtendedAttributes(dir)) {
        const std::string copy = ourForm.substr(0, ourForm.size() - 6) + "C0py00";
        Write(dir / copy, "half a file");
        kept.push_back({copy, "our form without our mark: not made by our writer"});
    }
    // Only root can hand the planted leftover to another user, whose files a sweep must not take.
    if (::geteuid() == 0) {
        // another user's file of our form, marked as ours (as our writer run by that user marks it)
        const std::string theirs = testsupport::PlantLeftover(dir.string(), "Sys.ini");
        ASSERT_EQ(::chown(theirs.c_str(), testsupport::kOtherUid, testsupport::kOtherUid), 0);
        kept.push_back({fs::path(theirs).filename().string(), "another user's"});
    }

    // The sweep removes exactly the planted leftovers, so its count equals `killed.size()`.
    EXPECT_EQ(SweepAsThePrograms(dir.string()), int(killed.size()));
    for (const auto& path : killed) EXPECT_FALSE(fs::exists(path)) << path;
    for (const Kept& k : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / k.name))) << k.name << ": " << k.what;
    EXPECT_EQ(ReadFile(dir / "elsewhere" / "victim"), "victim");
    // Nothing beyond the kept entries remains, so no other file was created or left behind.
    EXPECT_EQ(Entries(dir), kept.size());
    ASSERT_EQ(::write(running.Fd(), "done", 4), 4);
    // The running writer can still commit after the sweep, because its temporary file was kept.
    EXPECT_TRUE(running.Commit());
    EXPECT_EQ(ReadFile(dir / "Quillet.ini"), "done");
    // A missing folder removes nothing and returns 0.
    EXPECT_EQ(RemoveLeftoverTemporaries(P("missing"), {"Quillet.ini"}), 0);
}

TEST_F(FilesFixture, ASweepWhileAnotherProgramWritesItsTemporaryFileLeavesThatFile) {
    // A file copier names its temporary file as "." + name + "." + six characters, takes no lock and
    // renames it when done.
    const std::string theirs = P(".report.xml.Xy12Ab");
    const int fd = ::open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "<xml first half", 15), 15);
    // Sweeping while the other program holds its file open without a lock removes nothing, and its
    // later writes and rename produce the whole file.
    EXPECT_EQ(SweepAsThePrograms(dir.string()), 0);
    ASSERT_EQ(::write(fd, " second half>", 13), 13);
    ::close(fd);
    ASSERT_EQ(::rename(theirs.c_str(), P("report.xml").c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "report.xml"), "<xml first half second half>");
}

TEST_F(FilesFixture, OnAFileSystemWithoutExtendedAttributesTheNameAloneMarksALeftover) {
    // ramfs keeps no extended attributes (mounting it needs root, as in CI)
    fs::create_directories(dir / "ramfs");
    // The mount is skipped, not failed, when ramfs cannot be mounted here.
    testsupport::TmpfsMount ramfs(P("ramfs"), "", false, "ramfs");
    if (!ramfs.ok()) GTEST_SKIP() << "ramfs cannot be mounted here: " << ramfs.why();
    const std::string folder = P("ramfs");
    const std::string killed = testsupport::PlantLeftover(folder, "Quillet.ini");
    ASSERT_FALSE(killed.empty());
    const std::string backup = testsupport::PlantUsersBackup(folder, "Quillet.ini");
    Write(fs::path(folder) / ".Quillet.ini.a1B2c3", "another program's");
    ReplacingFile running(folder + "/Sys.ini");
    ASSERT_TRUE(running.Valid());
    // Only the killed leftover goes; the backup, the other program's file and the running
    // temporary all stay.
    EXPECT_EQ(SweepAsThePrograms(folder), 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(fs::path(folder) / ".Quillet.ini.a1B2c3"));
    EXPECT_TRUE(fs::exists(running.TempPath()));
    ASSERT_EQ(::write(running.Fd(), "[Set]", 5), 5);
    EXPECT_TRUE(running.Commit());
    EXPECT_EQ(ReadFile(fs::path(folder) / "Sys.ini"), "[Set]");
    // The three entries are the backup, the other program's file and Sys.ini.
    EXPECT_EQ(Entries(folder), 3u);
}

TEST_F(FilesFixture, AFolderTheUserMayWriteButNotReadTakesEveryWriteWhole) {
    // A drop box (mode 0300): files can be made and renamed there, but the folder cannot be opened to
    // flush it. Root meets the mode bits too once its capabilities that pass them are out.
    const fs::path drop = dir / "drop";
    fs::create_directories(drop);
    Write(drop / "out.xml", "earlier export");
    Write(dir / "zp.bmp", "photo");
    ASSERT_EQ(::chmod(drop.c_str(), 0300), 0);
    struct Case {
        const char* what;
        const char* name;
        const char* content;
        std::function<bool(const std::string& path)> write;
    };
    const std::vector<Case> cases = {
        {"WriteNewFile", "new.jpg", "new photo",
         [](const std::string& path) { return WriteNewFile(path, "new photo") == NewFileResult::Written; }},
        {"WriteNewFile owner-only", "card.bmp", "card",
         [](const std::string& path) {
             return WriteNewFile(path, "card", FileAccess::OwnerOnly) == NewFileResult::Written;
         }},
        {"AtomicReplaceFile", "out.xml", "rows",
         [](const std::string& path) { return AtomicReplaceFile(path, "rows"); }},
        {"ReplacingFile", "page.pdf", "page",
         [](const std::string& path) {
             ReplacingFile file(path);
             return file.Valid() && ::write(file.Fd(), "page", 4) == 4 && file.Commit();
         }},
        {"CopyFileReplacing", "photo.bmp", "photo",
         [this](const std::string& path) { return CopyFileReplacing(P("zp.bmp"), path); }},
    };
    const auto out = testsupport::RunInChild([&] {
        // Drops the capabilities that let root ignore the mode bits, so the 0300 folder applies to
        // the child too.
        testsupport::SetDacCapabilities(false);
        const int probe = ::open(drop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // If the folder can be opened anyway, this report makes the comparison below fail instead
        // of passing without a drop box.
        if (probe >= 0 || errno != EACCES) return std::string("the folder could be opened: no drop box");
        std::string report;
        for (const Case& c : cases) {
            errno = 0;
            const bool ok = c.write((drop / c.name).string());
            report += std::string(c.what) +
                      (ok ? " written; " : std::string(" failed: ") + std::strerror(errno) + "; ");
        }
        return report;
    });
    // The mode is restored before any ASSERT can end the test early, so the folder can still be
    // read and cleaned up afterwards.
    ASSERT_EQ(::chmod(drop.c_str(), 0700), 0);
    ASSERT_TRUE(out.Finished()) << out.Describe();
    std::string expected;
    for (const Case& c : cases) expected += std::string(c.what) + " written; ";
    EXPECT_EQ(out.report, expected);
    for (const Case& c : cases) EXPECT_EQ(ReadFile(drop / c.name), c.content) << c.what;
    // Each case leaves exactly one file and no temporary beside it.
    EXPECT_EQ(Entries(drop), cases.size());  // no temporary file left
}

TEST_F(FilesFixture, PastTheFileSizeLimitEveryWriteFailsWithEfbigAndLeavesNothingHalfWritten) {
    Write(dir / "big.bin", "old");
    const std::string photo(150000, 'p');
    Write(dir / "zp.bmp", photo);
    const auto out = testsupport::RunInChild([this] {
        // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which by default ends the process; the
        // expected EFBIG results need the child to survive that signal.
        IgnoreFileSizeSignal();
        // The 100000-byte limit is below both the 200000-byte data and the 150000-byte photo, so
        // every writer crosses it.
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
            // The first write stops at the limit and returns a short count (100000 of 200000);
            // only the next write fails with -1 and EFBIG.
            note("stream", ::write(file.Fd(), big.data(), big.size()) < static_cast<ssize_t>(big.size()) &&
                               ::write(file.Fd(), big.data(), big.size()) < 0);
        }
        errno = 0;
        note("copy", !CopyFileReplacing(P("zp.bmp"), P("photo.bmp")));
        return report;
    });
    ASSERT_TRUE(out.Finished()) << out.Describe();
    EXPECT_EQ(out.report, "replace EFBIG;new EFBIG;stream EFBIG;copy EFBIG;");
    // The replace failed, so the earlier bytes of big.bin remain.
    EXPECT_EQ(ReadFile(dir / "big.bin"), "old");
    EXPECT_TRUE(ReadFile(dir / "zp.bmp") == photo);
    // Only big.bin and zp.bmp remain: no temporary file and nothing under the new names.
    EXPECT_EQ(Entries(dir), 2u);  // no temporary file, nothing under the new names
}
