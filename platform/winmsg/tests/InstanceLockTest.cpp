#include "InstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PrivateBusFolder.h"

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

TEST(InstanceLock, OneInstancePerFolderAndProgram) {
    winmsg_test::PrivateBusFolder bus;
    Folders folder;
    {
        InstanceLock first("tessivo", folder("a"));
        ASSERT_EQ(first.state(), State::Held) << first.Problem();
        EXPECT_EQ(InstanceLock("tessivo", folder("a")).state(), State::HeldElsewhere);
        // the same folder through a link
        EXPECT_EQ(InstanceLock("tessivo", folder("link_to_a")).state(), State::HeldElsewhere);
        // another folder, another program
        EXPECT_EQ(InstanceLock("tessivo", folder("b")).state(), State::Held);
        EXPECT_EQ(InstanceLock("dranmoor", folder("a")).state(), State::Held);
    }
    // released with its holder
    EXPECT_EQ(InstanceLock("tessivo", folder("a")).state(), State::Held);
}

TEST(InstanceLock, AKilledHolderDoesNotBlockTheNextStart) {
    winmsg_test::PrivateBusFolder bus;
    Folders folder;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock("tessivo", folder("a"));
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
    EXPECT_EQ(InstanceLock("tessivo", folder("a")).state(), State::HeldElsewhere);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(InstanceLock("tessivo", folder("a")).state(), State::Held);
}

TEST(InstanceLock, NoBusFolderMeansNoLock) {
    winmsg_test::PrivateBusFolder bus;
    Folders folder;
    // a file where the bus folder would be
    { std::ofstream(bus.Path() + "/orvane-winmsg") << "x"; }
    InstanceLock lock("tessivo", folder("a"));
    EXPECT_EQ(lock.state(), State::Unavailable);
    EXPECT_FALSE(lock.Problem().empty());
}

}  // namespace
