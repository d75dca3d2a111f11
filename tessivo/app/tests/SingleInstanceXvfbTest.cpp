// The program itself, started twice on one folder: the second start says so in a box and, once the box is
// answered, ends with status 2, whatever its environment and however it spells the folder; a killed first
// one does not keep the next start out. The boxes are answered on the X server with xdotool. The first
// Tessivo keeps its X connection open from before the first box to after the last, so the X server never
// resets between the clients that come and go (see platform/x11/tests/X11TestSupport.h).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InstanceLock.h"
#include "ScopedEnvironment.h"
#include "TestWait.h"
#include "TmainForm.h"

namespace fs = std::filesystem;
using platform::winmsg::InstanceLock;

extern char** environ;

namespace {

const int kHangGuardMs = static_cast<int>(testsupport::HangGuard().count());

// A Tessivo started in the test's environment with changes, its standard error read through a pipe.
struct Started {
    pid_t pid = -1;
    int err = -1;
    std::string log;

    explicit Started(const testsupport::EnvironmentChanges& changes = {}) {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [name, value] : changes) {
            if (value)
                vars[name] = *value;
            else
                vars.erase(name);
        }
        std::vector<std::string> entries;
        for (const auto& [name, value] : vars) entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            const char* argv[] = {TESSIVO_PATH, nullptr};
            ::execve(TESSIVO_PATH, const_cast<char* const*>(argv), envp.data());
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
    // Waits until it has ended on its own: its wait status, or nullopt when it still runs at the hang guard.
    std::optional<int> Ended() {
        int status = 0;
        if (pid <= 0 || !testsupport::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }))
            return std::nullopt;
        pid = -1;
        return status;
    }
    void End(int signal) {
        if (pid <= 0) return;
        ::kill(pid, signal);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Runs xdotool with args; its standard output, or nullopt (with the cause in *problem) when it failed.
std::optional<std::string> Xdotool(const QStringList& args, std::string* problem) {
    QProcess xdotool;
    xdotool.start("xdotool", args);
    if (!xdotool.waitForFinished(kHangGuardMs) || xdotool.exitStatus() != QProcess::NormalExit ||
        xdotool.exitCode() != 0) {
        *problem = xdotool.error() == QProcess::FailedToStart
                       ? "xdotool is missing (scripts/deps installs it)"
                       : xdotool.readAllStandardError().toStdString();
        xdotool.kill();
        xdotool.waitForFinished();
        return std::nullopt;
    }
    return xdotool.readAllStandardOutput().trimmed().toStdString();
}

struct SingleInstanceTest : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("tessivo_single_" + std::to_string(::getpid()));
    fs::path folder = root / "exe";
    void SetUp() override {
        fs::remove_all(root);
        for (const char* sub : {"exe", "runtime", "temp", "cache"}) fs::create_directories(root / sub);
        fs::permissions(root / "runtime", fs::perms::owner_all);  // as a runtime folder is
        fs::create_directory_symlink(folder, root / "link");
    }
    void TearDown() override { fs::remove_all(root); }
    std::string In(const char* name) const { return (root / name).string(); }
    bool Running() const {
        return InstanceLock(folder.string()).state() == InstanceLock::State::HeldElsewhere;
    }
};

// Waits for the first window of a started Tessivo (a box), checks that its standard error holds said,
// answers 确定 as the user does and gives its wait status; nullopt after a failed check.
std::optional<int> AnswerTheBox(Started& started, const std::string& said) {
    std::string problem;
    const auto window =
        Xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(started.pid)}, &problem);
    EXPECT_TRUE(window.has_value()) << problem;
    if (!window) return std::nullopt;
    EXPECT_NE(started.Log().find(said), std::string::npos) << started.Log();
    const QString id = QString::fromStdString(window->substr(0, window->find('\n')));
    EXPECT_TRUE(Xdotool({"windowfocus", "--sync", id, "key", "Return"}, &problem)) << problem;
    const std::optional<int> status = started.Ended();
    EXPECT_TRUE(status.has_value()) << "Tessivo still runs: " << started.Log();
    return status;
}

// Another account that may open the folder (mode 0755) holds a lock on it, as `flock -s FOLDER sleep
// 3600` does: the owner's Tessivo starts all the same, and a second start of the owner still ends.
TEST_F(SingleInstanceTest, AnotherAccountLockingTheFolderKeepsNoTessivoOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second account needs root";
    for (const fs::path& f : {root, folder})
        fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        char held = 'n';
        if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0) {
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0 && ::flock(dir, LOCK_SH | LOCK_NB) == 0) held = 'y';
        }
        if (::write(said[1], &held, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char held = 0;
    ASSERT_EQ(::read(said[0], &held, 1), 1);
    ::close(said[0]);
    ::close(said[1]);
    struct EndOther {
        pid_t pid;
        ~EndOther() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } endOther{other};
    ASSERT_EQ(held, 'y') << "the other account could not lock the folder";

    Started first({{"ORVANE_EXE_DIR", folder.string()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_GT(first.pid, 0);
    std::string problem;
    ASSERT_TRUE(Xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(first.pid)}, &problem))
        << problem << first.Log();
    EXPECT_TRUE(Running());
    EXPECT_EQ(first.Log().find("读卡程序已在此文件夹中运行"), std::string::npos) << first.Log();

    Started second({{"ORVANE_EXE_DIR", folder.string()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_GT(second.pid, 0);
    const std::optional<int> status = AnswerTheBox(second, TmainForm::AlreadyRunningText(folder.string()));
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), TmainForm::kExitAlreadyRunning);
    EXPECT_EQ(::waitpid(first.pid, nullptr, WNOHANG), 0);  // the first one runs on
}

// A link, or another user's file, at the lock file's name: Tessivo names it, says how to mend it and ends
// with status 1 after the box, leaving it as it is; once it is removed Tessivo starts.
TEST_F(SingleInstanceTest, SomethingElseAtTheLockFilesNameIsNamedAndTheStartEnds) {
    const std::string lockFile = (folder / InstanceLock::kFileName).string();
    struct Planted {
        const char* what;
        std::function<void()> plant;
    };
    std::vector<Planted> cases = {
        {"a link", [&] { fs::create_symlink(root / "victim", lockFile); }},
    };
    if (::geteuid() == 0)
        cases.push_back({"another user's file", [&] {
                             { std::ofstream(lockFile) << ""; }
                             ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
                         }});
    // on the X server: its connection stays open while the others come and go
    fs::create_directories(root / "keeper");
    Started keeper({{"ORVANE_EXE_DIR", In("keeper")}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_GT(keeper.pid, 0);
    std::string problem;
    ASSERT_TRUE(
        Xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(keeper.pid)}, &problem))
        << problem << keeper.Log();
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(lockFile);
        c.plant();
        struct stat before {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &before), 0);
        Started started({{"ORVANE_EXE_DIR", folder.string()}, {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_GT(started.pid, 0);
        const std::optional<int> status = AnswerTheBox(started, TmainForm::LockFileTakenText(lockFile));
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), TmainForm::kExitLockFileTaken);
        EXPECT_EQ(started.Log().find("读卡程序已在此文件夹中运行"), std::string::npos) << started.Log();
        struct stat after {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / "victim")));
    }
    // mended as the box says
    fs::remove(lockFile);
    // its window first: a probe of the lock while it starts would race it for the lock file
    Started mended({{"ORVANE_EXE_DIR", folder.string()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(
        Xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(mended.pid)}, &problem))
        << problem << mended.Log();
    EXPECT_TRUE(Running()) << mended.Log();
}

TEST_F(SingleInstanceTest, ASecondTessivoOnTheFolderSaysSoAndEndsWithStatus2) {
    // on the X server: its connection stays open while the second ones come and go
    auto first = std::make_unique<Started>(
        testsupport::EnvironmentChanges{{"ORVANE_EXE_DIR", folder.string()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_GT(first->pid, 0);
    std::string problem;
    ASSERT_TRUE(
        Xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(first->pid)}, &problem))
        << problem << first->Log();
    EXPECT_TRUE(Running());

    const struct {
        const char* what;
        std::string spelling;  // the folder as the second start names it
        testsupport::EnvironmentChanges changes;
    } cases[] = {
        {"the same environment", folder.string(), {}},
        {"another runtime folder and temporary folder",
         folder.string(),
         {{"XDG_RUNTIME_DIR", In("runtime")}, {"TMPDIR", In("temp")}}},
        {"no runtime folder (a shell from su or ssh)",
         folder.string(),
         {{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", In("cache")}, {"TMPDIR", In("temp")}}},
        {"the folder through a link", In("link"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::EnvironmentChanges changes = c.changes;
        changes.emplace_back("ORVANE_EXE_DIR", c.spelling);
        changes.emplace_back("QT_QPA_PLATFORM", "xcb");
        Started second(changes);
        ASSERT_GT(second.pid, 0);
        // its first window on the screen: the box, written to the standard error just before it opens
        const auto window =
            Xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(second.pid)}, &problem);
        ASSERT_TRUE(window.has_value()) << problem;
        const std::string said = TmainForm::AlreadyRunningText(c.spelling);
        EXPECT_NE(second.Log().find(said), std::string::npos) << second.Log();
        // 确定, as the user answers it
        const QString id = QString::fromStdString(window->substr(0, window->find('\n')));
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", id, "key", "Return"}, &problem)) << problem;
        const std::optional<int> status = second.Ended();
        ASSERT_TRUE(status.has_value()) << "the second Tessivo still runs: " << second.Log();
        ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 2);  // the status the README gives for it
        // the first one runs on
        EXPECT_EQ(::waitpid(first->pid, nullptr, WNOHANG), 0);
    }

    first->End(SIGKILL);
    first.reset();
    EXPECT_EQ(InstanceLock(folder.string()).state(), InstanceLock::State::Held);
    // its window first: a probe of the lock while it starts would race it for the lock file
    Started third({{"ORVANE_EXE_DIR", folder.string()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(
        Xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(third.pid)}, &problem))
        << problem << third.Log();
    EXPECT_TRUE(Running()) << third.Log();
    EXPECT_EQ(third.Log().find("读卡程序已在此文件夹中运行"), std::string::npos);
}

}  // namespace
