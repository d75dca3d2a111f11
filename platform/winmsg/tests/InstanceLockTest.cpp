#include "InstanceLock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DacCapabilities.h"
#include "PrivateBusFolder.h"
#include "ScopedEnvironment.h"
#include "SpecialNameCases.h"

namespace fs = std::filesystem;
using platform::winmsg::InstanceLock;
using State = InstanceLock::State;

namespace {

struct Folders {
    fs::path root = fs::temp_directory_path() / ("instance_lock_" + std::to_string(::getpid()));
    Folders() {
        fs::remove_all(root);
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        fs::create_directory_symlink(root / "a", root / "link_to_a");
    }
    ~Folders() { fs::remove_all(root); }
    std::string operator()(const char* name) const { return (root / name).string(); }
};

TEST(InstanceLock, OneInstancePerFolderWhateverItsSpelling) {
    Folders folder;
    {
        InstanceLock first(folder("a"));
        ASSERT_EQ(first.state(), State::Held) << first.Problem();
        EXPECT_EQ(InstanceLock(folder("a")).state(), State::HeldElsewhere);
        // the same folder through a link, and spelt with a trailing "/."
        EXPECT_EQ(InstanceLock(folder("link_to_a")).state(), State::HeldElsewhere);
        EXPECT_EQ(InstanceLock(folder("a") + "/.").state(), State::HeldElsewhere);
        // another folder
        EXPECT_EQ(InstanceLock(folder("b")).state(), State::Held);
    }
    // released with its holder
    EXPECT_EQ(InstanceLock(folder("a")).state(), State::Held);
}

// Started once from a desktop session and once from a shell without its variables (su, ssh), or with
// another temporary folder: still one instance.
TEST(InstanceLock, TheEnvironmentDoesNotMatter) {
    winmsg_test::PrivateBusFolder bus;
    Folders folder;
    fs::create_directories(folder("other_runtime"));
    fs::create_directories(folder("other_temp"));
    InstanceLock first(folder("a"));
    ASSERT_EQ(first.state(), State::Held) << first.Problem();
    const struct {
        const char* what;
        testsupport::EnvironmentChanges changes;
    } cases[] = {
        {"another runtime folder", {{"XDG_RUNTIME_DIR", folder("other_runtime")}}},
        {"no runtime folder, another temporary folder",
         {{"XDG_RUNTIME_DIR", std::nullopt},
          {"TMPDIR", folder("other_temp")},
          {"XDG_CACHE_HOME", folder("cache")}}},
        {"no runtime folder, no temporary folder",
         {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", std::nullopt}, {"XDG_CACHE_HOME", folder("cache")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::ScopedEnvironment env(c.changes);
        EXPECT_EQ(InstanceLock(folder("a")).state(), State::HeldElsewhere);
    }
}

// A bind mount gives the folder a second path that no link resolution leads back to.
TEST(InstanceLock, TheSameFolderThroughABindMount) {
    Folders folder;
    InstanceLock first(folder("a"));
    ASSERT_EQ(first.state(), State::Held) << first.Problem();
    constexpr int kHeldElsewhere = 0, kOther = 1, kNoMount = 2;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A mount namespace of its own (inside a user namespace of its own when not root), so the mount
        // is seen by nobody else and goes with the child.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(kNoMount);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder("a").c_str(), folder("b").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(kNoMount);
        ::_exit(InstanceLock(folder("b")).state() == State::HeldElsewhere ? kHeldElsewhere : kOther);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), kHeldElsewhere);
}

// The lock needs no bus folder and leaves no file anywhere, however often the program starts.
TEST(InstanceLock, NeedsNoBusFolderAndLeavesNoFile) {
    winmsg_test::PrivateBusFolder bus;
    Folders folder;
    for (int start = 0; start < 3; ++start) {
        InstanceLock lock(folder("a"));
        EXPECT_EQ(lock.state(), State::Held) << lock.Problem();
    }
    EXPECT_TRUE(fs::is_empty(bus.Path()));
    EXPECT_TRUE(fs::is_empty(folder("a")));
    // a file where the bus folder would be
    { std::ofstream(bus.Path() + "/orvane-winmsg") << "x"; }
    InstanceLock lock(folder("a"));
    EXPECT_EQ(lock.state(), State::Held) << lock.Problem();
}

TEST(InstanceLock, AKilledHolderDoesNotBlockTheNextStart) {
    Folders folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock(folder("a"));
        const char held = lock.state() == State::Held ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');
    EXPECT_EQ(InstanceLock(folder("a")).state(), State::HeldElsewhere);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(InstanceLock(folder("a")).state(), State::Held);
}

// Another account may open the folder (mode 0755) and lock it, as `flock -s FOLDER sleep 3600` does: the
// owner's start is not kept out, and that account can neither open nor lock the owner's lock file.
TEST(InstanceLock, AnotherAccountCannotKeepTheOwnerOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second account needs root";
    Folders folder;
    // as home folders are on Debian, and folders under /opt
    for (const fs::path& f : {folder.root, folder.root / "a"})
        fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    int said[2], go[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // the account nobody (65534): set-user-ID calls from root drop every capability
        char held = 'n';
        if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
            const int dir = ::open(folder("a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0 && ::flock(dir, LOCK_SH | LOCK_NB) == 0) held = 'y';
        }
        char c = 0;
        if (::write(said[1], &held, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(1);
        // the owner's lock file, taken
        const int file = ::open((folder("a") + "/" + InstanceLock::kFileName).c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const char opened = file >= 0 ? 'o' : 'x';
        if (::write(said[1], &opened, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(said[0], &held, 1), 1);
    ASSERT_EQ(held, 'y') << "the other account could not lock the folder";
    {
        InstanceLock first(folder("a"));
        EXPECT_EQ(first.state(), State::Held) << first.Problem();
        EXPECT_EQ(InstanceLock(folder("a")).state(), State::HeldElsewhere);
        struct stat st {};
        ASSERT_EQ(::lstat(first.LockFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        char opened = 0;
        ASSERT_EQ(::read(said[0], &opened, 1), 1);
        EXPECT_EQ(opened, 'x') << "the other account opened the lock file";
    }
    EXPECT_EQ(InstanceLock(folder("a")).state(), State::Held);
    ::kill(other, SIGKILL);
    ASSERT_EQ(::waitpid(other, nullptr, 0), other);
    for (int fd : {said[0], said[1], go[0], go[1]}) ::close(fd);
}

// What stands at the lock file's name decides: a file of the user's own is the lock file (one others
// could open is narrowed to 0600; what it holds is kept); anything else is named and left as it is,
// never followed or opened, and nothing is locked.
TEST(InstanceLock, WhatStandsAtTheLockFilesNameIsTakenOnlyWhenItIsTheUsersOwnFile) {
    using testsupport::AtName;
    for (const testsupport::NameCase& c : testsupport::NameCases()) {
        if (!testsupport::CanPlant(c.what)) continue;
        SCOPED_TRACE(c.label);
        Folders folder;
        const std::string name = folder("a") + "/" + InstanceLock::kFileName;
        const std::string elsewhere = folder("b") + "/elsewhere";
        ASSERT_TRUE(testsupport::Plant(c.what, name, "the user's words", elsewhere));
        struct stat before {};
        const bool planted = ::lstat(name.c_str(), &before) == 0;
        const bool owns =
            c.what == AtName::Missing || c.what == AtName::RegularFile || c.what == AtName::Oversized;
        // in a child: a FIFO or /dev/zero opened by mistake would hang or never end
        const testsupport::ChildOutcome outcome = testsupport::RunInChild([&] {
            InstanceLock lock(folder("a"));
            const bool sameAgain = InstanceLock(folder("a")).state() == State::HeldElsewhere;
            return std::to_string(static_cast<int>(lock.state())) + (sameAgain ? "+" : "-") +
                   lock.LockFile() + "\n" + lock.Problem();
        });
        ASSERT_TRUE(outcome.Finished()) << outcome.Describe();
        const std::string expected = owns ? std::to_string(static_cast<int>(State::Held)) + "+" + name
                                          : std::to_string(static_cast<int>(State::NameTaken)) + "-" + name;
        EXPECT_EQ(outcome.report.substr(0, outcome.report.find('\n')), expected) << outcome.report;
        if (!owns) {
            // the problem names it too
            EXPECT_NE(outcome.report.find(name, outcome.report.find('\n')), std::string::npos)
                << outcome.report;
            struct stat after {};
            ASSERT_EQ(::lstat(name.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            if (c.what == AtName::LinkToOwnFile) {
                EXPECT_EQ(testsupport::ReadBytes(elsewhere), "the user's words");
                EXPECT_EQ(testsupport::ModeAt(elsewhere), 0644);
            }
            if (c.what == AtName::DanglingLink) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
            }
        } else if (planted) {
            // the user's file stays, narrowed, with what it holds
            EXPECT_EQ(testsupport::ModeAt(name), 0600);
            EXPECT_EQ(testsupport::ReadBytes(name).substr(0, 16), "the user's words");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(name)));  // made, and removed with its holder
        }
    }
    // a second name of another file of the user's
    Folders folder;
    const std::string other = folder("b") + "/notes.txt";
    ASSERT_TRUE(testsupport::WriteBytes(other, "notes", 0644));
    fs::create_hard_link(other, folder("a") + "/" + InstanceLock::kFileName);
    InstanceLock lock(folder("a"));
    EXPECT_EQ(lock.state(), State::NameTaken);
    EXPECT_EQ(testsupport::ModeAt(other), 0644);
}

// The lock file is made in a folder the user may write in but not read (the folder lock could not be
// taken there); a folder the user may not write in, with no lock file yet, gives none (the program says
// so and runs on).
TEST(InstanceLock, AFolderTheUserMayOnlyWriteInIsLockedAndOneThatCannotTakeTheFileIsNamed) {
    Folders folder;
    ASSERT_EQ(::chmod(folder("a").c_str(), 0300), 0);
    ASSERT_EQ(::chmod(folder("b").c_str(), 0500), 0);
    const testsupport::ChildOutcome outcome = testsupport::RunInChild([&] {
        testsupport::SetDacCapabilities(false);  // root meets the mode bits too
        InstanceLock writeOnly(folder("a"));
        const bool second = InstanceLock(folder("a")).state() == State::HeldElsewhere;
        InstanceLock readOnly(folder("b"));
        return std::to_string(static_cast<int>(writeOnly.state())) + (second ? "+" : "-") +
               std::to_string(static_cast<int>(readOnly.state())) + "\n" + readOnly.Problem();
    });
    ASSERT_TRUE(outcome.Finished()) << outcome.Describe();
    const std::string expected = std::to_string(static_cast<int>(State::Held)) + "+" +
                                 std::to_string(static_cast<int>(State::Unavailable));
    EXPECT_EQ(outcome.report.substr(0, outcome.report.find('\n')), expected) << outcome.report;
    EXPECT_NE(outcome.report.find(folder("b") + "/" + InstanceLock::kFileName), std::string::npos)
        << outcome.report;
    ::chmod(folder("a").c_str(), 0700);
    ::chmod(folder("b").c_str(), 0700);
}

TEST(InstanceLock, AFolderThatCannotBeOpenedIsNamed) {
    Folders folder;
    InstanceLock lock(folder("missing"));
    EXPECT_EQ(lock.state(), State::Unavailable);
    EXPECT_NE(lock.Problem().find(folder("missing")), std::string::npos) << lock.Problem();
}

}  // namespace
