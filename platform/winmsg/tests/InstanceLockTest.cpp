#include "InstanceLock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PrivateBusFolder.h"
#include "ScopedEnvironment.h"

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

TEST(InstanceLock, AFolderThatCannotBeOpenedIsNamed) {
    Folders folder;
    InstanceLock lock(folder("missing"));
    EXPECT_EQ(lock.state(), State::Unavailable);
    EXPECT_NE(lock.Problem().find(folder("missing")), std::string::npos) << lock.Problem();
}

}  // namespace
