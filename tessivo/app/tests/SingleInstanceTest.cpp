// The program itself, started twice on one folder: the second start says so and ends; a killed first
// one does not keep the next start out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../../platform/winmsg/tests/PrivateBusFolder.h"
#include "InstanceLock.h"
#include "TestWait.h"
#include "TmainForm.h"

namespace fs = std::filesystem;
using platform::winmsg::InstanceLock;

namespace {

// A Tessivo started on the folder of ORVANE_EXE_DIR, its standard error read through a pipe.
struct Started {
    pid_t pid = -1;
    int err = -1;
    std::string log;

    Started() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            const char* argv[] = {TESSIVO_PATH, nullptr};
            ::execv(TESSIVO_PATH, const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        err = fds[0];
    }
    ~Started() {
        End(SIGKILL);
        if (err >= 0) ::close(err);
    }
    // Reads what it wrote so far.
    const std::string& Log() {
        pollfd p{err, POLLIN, 0};
        while (err >= 0 && ::poll(&p, 1, 0) > 0) {
            char buf[4096];
            const ssize_t n = ::read(err, buf, sizeof buf);
            if (n <= 0) break;
            log.append(buf, static_cast<size_t>(n));
        }
        return log;
    }
    void End(int signal) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

struct SingleInstanceTest : ::testing::Test {
    winmsg_test::PrivateBusFolder bus;
    fs::path folder = fs::temp_directory_path() / ("tessivo_single_" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
        ::setenv("ORVANE_EXE_DIR", folder.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override {
        ::unsetenv("ORVANE_EXE_DIR");
        fs::remove_all(folder);
    }
    bool Running() const { return InstanceLock("tessivo", folder.string()).state() == InstanceLock::State::HeldElsewhere; }
};

TEST_F(SingleInstanceTest, ASecondTessivoOnTheFolderSaysSoAndAKilledOneLeavesNoLock) {
    auto first = std::make_unique<Started>();
    ASSERT_GT(first->pid, 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Running(); })) << first->Log();

    {
        Started second;
        const std::string said = TmainForm::AlreadyRunningText(folder.string());
        EXPECT_TRUE(testsupport::WaitUntil([&] { return second.Log().find(said) != std::string::npos; }))
            << second.Log();
        // the box waits for the user; the first one runs on
        int status = 0;
        EXPECT_EQ(::waitpid(first->pid, &status, WNOHANG), 0);
    }

    first->End(SIGKILL);
    first.reset();
    EXPECT_EQ(InstanceLock("tessivo", folder.string()).state(), InstanceLock::State::Held);
    Started third;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Running(); })) << third.Log();
    EXPECT_EQ(third.Log().find("读卡程序已在此文件夹中运行"), std::string::npos);
}

}  // namespace
