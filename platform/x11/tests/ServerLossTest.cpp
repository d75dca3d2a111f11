// The X server goes away under a program with system hot keys and typing connections (the end of the X
// session): the program ends once, from its window thread, with status 1, never by a signal. Each round
// runs its own X server (Xvfb) and takes it away: first while the window thread is busy, so the hot-key
// thread always meets the loss first, then while every thread is free to meet it, many times over.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kHangGuardMs = 90000 * SUITE_HANG_GUARD_SCALE;
constexpr int kBusyRounds = 5, kFreeRounds = 20;

// A child process with its standard input and output on pipes.
struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
};

Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    return {pid, toChild[1], fromChild[0]};
}

// The next line the child writes; empty when it ended or the hang guard expired first.
std::string ReadLine(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char c = 0;
        if (::read(fd, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line += c;
    }
}

// Waits for the child's end; its wait status, or -1 when the hang guard expired first (it is killed).
int Wait(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

std::string Describe(int status) {
    if (status == -1) return "still running at the hang guard";
    if (WIFSIGNALED(status)) return std::string("killed by signal ") + ::strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// One round: an X server of its own, the client on it, the server killed once the client is ready.
void Round(bool busy) {
    Child server = Start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset"});
    ASSERT_GT(server.pid, 0);
    const std::string display = ReadLine(server.out);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    Child client = Start({SERVER_LOSS_CLIENT_PATH, busy ? "busy" : "free"},
                         {"DISPLAY=:" + display, "QT_QPA_PLATFORM=xcb"});
    ASSERT_GT(client.pid, 0);
    EXPECT_EQ(ReadLine(client.out), "ready");
    ::kill(server.pid, SIGTERM);
    ::waitpid(server.pid, nullptr, 0);
    if (busy) {
        const char go[] = "go\n";
        [[maybe_unused]] const ssize_t n = ::write(client.in, go, sizeof go - 1);
    }
    const int status = Wait(client.pid);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1) << Describe(status);
    for (int fd : {server.in, server.out, client.in, client.out}) ::close(fd);
}

}  // namespace

TEST(ServerLossTest, TheLossOfTheServerEndsTheProgramOnceWithStatusOne) {
    ::signal(SIGPIPE, SIG_IGN);
    for (int round = 1; round <= kBusyRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("the window thread busy, round " + std::to_string(round));
        Round(true);
    }
    for (int round = 1; round <= kFreeRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("every thread free, round " + std::to_string(round));
        Round(false);
    }
}
