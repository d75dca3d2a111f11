// The table of what may stand at the name of Orvane's Sys.ini (platform/testsupport's case list),
// against Orvane's start as far as its settings go: the start-up clean-up, binding the record to Sys.ini
// and loading it (which saves it). Each case runs in a child process under the mask 022, ended when it
// hangs or swells.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CSystemInfo.h"
#include "FileWrites.h"
#include "ProgramStart.h"
#include "SpecialNameCases.h"
#include "TestDir.h"

using namespace testsupport;
namespace fs = std::filesystem;

// For each name case it can plant, the test builds a fresh folder tree and points the environment
// at it. It plants the case at the user's Sys.ini, along with a leftover temporary file and a
// user's backup. It then runs the start-up, bind and load in a child and checks the report and
// what is left on disk.
TEST(SysIniNames, OrvaneTakesOnlyARegularFileOfTheUserAndNeverWritesThroughALink) {
    const std::string text = "[FILE]\nPREFIX=ABC\n";
    for (const NameCase& c : NameCases()) {
        // Cases for which CanPlant returns false are skipped, not failed.
        if (!CanPlant(c.what)) continue;
        SCOPED_TRACE(std::string("Sys.ini: ") + c.label);
        TestDir dir;
        // Each folder the start-up may consult is pointed into this case's own TestDir, so no case
        // sees another case's files.
        for (const char* env :
             {"ORVANE_DRIVE_D", "ORVANE_DRIVE_C", "ORVANE_COMMON_APPDATA", "ORVANE_EXE_DIR"}) {
            fs::create_directories(dir / env);
            ::setenv(env, (dir / env).c_str(), 1);
        }
        fs::create_directories(dir / "user");
        fs::create_directories(dir / "elsewhere");
        ::setenv("ORVANE_USER_APPDATA", (dir / "user").c_str(), 1);
        // Plant may put a link at path that points to elsewhere; later checks use elsewhere to
        // tell whether anything was made or written through that link.
        const std::string path = dir / "user/Sys.ini";
        const std::string elsewhere = dir / "elsewhere/Sys.ini";
        ASSERT_TRUE(Plant(c.what, path, text, elsewhere));
        const std::string leftover = PlantLeftover(dir / "user", "Sys.ini");
        ASSERT_FALSE(leftover.empty());
        const std::string backup = PlantUsersBackup(dir / "user", "Sys.ini");
        // The type and bytes are recorded before the run so the refused cases can be checked as
        // unchanged. Bytes are read only for a regular file, since reading a fifo at path would
        // wait for a writer.
        const auto typeBefore = TypeAt(path);
        const std::string bytesBefore = typeBefore == fs::file_type::regular ? ReadBytes(path) : "";

        // The report is "loaded " or "not loaded " followed by the record's prefix. Because of the
        // &&, Load runs only when EnsureFile succeeds, so "not loaded IMG" means the defaults
        // stayed and "loaded ABC" means the planted text was read.
        const ChildOutcome out = RunInChild([] {
            PrepareOrvaneStart();
            CSystemInfo settings;
            const bool loaded = settings.EnsureFile(SysIniPath()) && settings.Load();
            return std::string(loaded ? "loaded " : "not loaded ") + settings.prefix;
        });
        ::unsetenv("ORVANE_USER_APPDATA");
        // A child that did not finish fails only this case; continue goes on to the next case so
        // the remaining cases still run.
        if (!out.Finished()) {
            ADD_FAILURE() << out.Describe();
            continue;
        }
        EXPECT_FALSE(fs::exists(leftover)) << "a killed run's temporary file stays";
        EXPECT_TRUE(fs::exists(backup)) << "the user's backup was removed as a leftover";
        // These five kinds are refused. Each refused kind must leave the defaults in place and
        // leave the thing at path with the same type and bytes.
        switch (c.what) {
            case AtName::Fifo:
            case AtName::LinkToDevZero:
            case AtName::Folder:
            case AtName::Oversized:
            case AtName::OtherOwner:
                // the defaults, and what is there is not saved over
                EXPECT_EQ(out.report, "not loaded IMG");
                EXPECT_EQ(TypeAt(path), typeBefore);
                // Bytes are compared only for a regular file, matching how bytesBefore was taken.
                if (typeBefore == fs::file_type::regular) {
                    EXPECT_TRUE(ReadBytes(path) == bytesBefore);
                }
                break;
            default: {
                // Only a regular file or a link to the user's own file holds the PREFIX=ABC text.
                // The other accepted cases, such as a dangling link, load the defaults but still
                // report "loaded".
                const bool hasText = c.what == AtName::RegularFile || c.what == AtName::LinkToOwnFile;
                EXPECT_EQ(out.report, hasText ? "loaded ABC" : "loaded IMG");
                // saved as a regular file of its own (a link replaced, never written through), with the
                // replaced file's mode less 07000, else the mask's
                EXPECT_EQ(TypeAt(path), fs::file_type::regular);
                EXPECT_NE(ReadBytes(path).find("PREFIX="), std::string::npos);
                // A planted regular file keeps its own mode, expected to be 0755. Every other
                // accepted case gets a new file, and 0644 is what the mask 022 leaves of 0666.
                EXPECT_EQ(ModeAt(path), c.what == AtName::RegularFile ? 0755 : 0644)
                    << std::oct << ModeAt(path);
                // The link's target must still hold exactly the planted text, which shows the save
                // replaced the link instead of writing through it.
                if (c.what == AtName::LinkToOwnFile) {
                    EXPECT_EQ(ReadBytes(elsewhere), text);
                }
                // Nothing may exist at the dangling link's target afterwards.
                if (c.what == AtName::DanglingLink) {
                    EXPECT_FALSE(fs::exists(elsewhere)) << "a file was made through the link";
                }
            }
        }
    }
}

// In a child limited to 100000 bytes per file, saving a Sys.ini that has grown close to that limit
// must fail and leave the file as it was. A 200000-byte capture must also fail with EFBIG, and the
// process must not be ended.
TEST(SysIniNames, PastTheFileSizeLimitOrvanesWritesFailInsteadOfEndingIt) {
    TestDir dir;
    for (const char* env :
         {"ORVANE_DRIVE_D", "ORVANE_DRIVE_C", "ORVANE_COMMON_APPDATA", "ORVANE_EXE_DIR", "user"})
        fs::create_directories(dir / env);
    // The loop stops at 99000 bytes or at most 47 more, still under the limit. Adding 2000 bytes
    // of markText then pushes the saved file past it.
    std::string grown = "[FILE]\nPREFIX=ABC\n";
    while (grown.size() < 99000) grown += "; a settings file that has grown over the years\n";
    // The file is written in the parent, before any limit is set.
    ASSERT_TRUE(WriteBytes(dir / "user/Sys.ini", grown, 0644));
    ::setenv("ORVANE_USER_APPDATA", (dir / "user").c_str(), 1);
    // The capture lies outside the user folder, so the final loop over that folder only has
    // Sys.ini to find.
    const std::string capture = dir / "IMG00001.bmp";
    const ChildOutcome out = RunInChild([&capture] {
        PrepareOrvaneStart();
        const rlimit limit{100000, 100000};
        // The limit is set in the child only. If setting it fails, the lambda returns "no limit"
        // so the expectation at 119 fails instead of passing without a limit.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        CSystemInfo settings;
        if (!settings.EnsureFile(SysIniPath())) return std::string("not bound");
        settings.markText = std::string(2000, 'w');  // the settings grow past the limit
        std::string report = settings.Save() ? "saved;" : "not saved;";
        // errno is cleared so that EFBIG, if seen afterwards, can only come from this write.
        errno = 0;
        const bool written = platform::AtomicReplaceFile(capture, std::string(200000, 'c'));
        report += written ? "capture written" : errno == EFBIG ? "capture EFBIG" : "capture failed";
        return report;
    });
    ::unsetenv("ORVANE_USER_APPDATA");
    // ASSERT, because without a finished child the report is empty and the checks below would say
    // nothing.
    ASSERT_TRUE(out.Finished()) << out.Describe();
    EXPECT_EQ(out.report, "not saved;capture EFBIG");
    EXPECT_EQ(ReadBytes(dir / "user/Sys.ini"), grown);
    EXPECT_FALSE(fs::exists(capture));
    // Each entry left in the user folder must be Sys.ini itself; a temporary file from the failed
    // save would show up here.
    for (const auto& e : fs::directory_iterator(dir / "user"))
        EXPECT_EQ(e.path().filename().string(), "Sys.ini") << "a temporary file stays";
}
