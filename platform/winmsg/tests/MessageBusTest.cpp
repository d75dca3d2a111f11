// The message bus: folder rules, the peer check, the wire format, and windows served on another thread
// and on the calling thread of one test process.
#include "MessageBus.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "BusFolder.h"
#include "BusProtocol.h"
#include "BusWindow.h"
#include "PrivateBusFolder.h"
#include "ScopedEnvironment.h"
#include "TestWait.h"

namespace fs = std::filesystem;
using namespace platform::winmsg;
using namespace std::chrono_literals;

namespace {

const auto kHangGuard = testsupport::HangGuard();

// Short retries for the tests that need the window to try again; only what the window waits for gets
// shorter, the tests still wait for conditions.
BusWindow::Timing QuickTiming() {
    BusWindow::Timing timing;
    timing.acceptRetry = 20ms;
    timing.registerRetry = 20ms;
    return timing;
}

// For the test that needs the window to give up on a silent connection within a short wait.
BusWindow::Timing QuickIdleTiming() {
    BusWindow::Timing timing = QuickTiming();
    timing.idleTimeout = 2s;
    return timing;
}

// The Qt messages (warnings of the bus) of the process while it lives.
class MessageLog {
public:
    MessageLog() {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
        previous_ = qInstallMessageHandler(&MessageLog::Handle);
    }
    ~MessageLog() { qInstallMessageHandler(previous_); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::string Text() {
        std::lock_guard<std::mutex> lock(Mutex());
        std::string all;
        for (const auto& line : Lines()) all += line + "\n";
        return all;
    }
    // Waits until a message holding every one of parts has arrived.
    bool WaitFor(std::vector<std::string> parts) {
        std::unique_lock<std::mutex> lock(Mutex());
        return Changed().wait_for(lock, kHangGuard, [&] {
            for (const auto& line : Lines()) {
                bool all = true;
                for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
                if (all) return true;
            }
            return false;
        });
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(text.toStdString());
        Changed().notify_all();
    }
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& Changed() {
        static std::condition_variable c;
        return c;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    QtMessageHandler previous_ = nullptr;
};

// Points XDG_RUNTIME_DIR at another folder while it lives. Make it before the windows that use it.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& path) : old_(std::getenv("XDG_RUNTIME_DIR")) {
        fs::create_directories(path);
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder() { ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1); }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::string old_;
};

// A plain connection to a window's socket, as a client that does not follow the protocol would make.
int RawConnect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the other end closes fd (reading all that comes before) within the hang guard.
bool ClosedByPeer(int fd) {
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    }
}

// A short private runtime folder (socket paths are limited to 107 bytes) and one QCoreApplication.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        bus_ = std::make_unique<winmsg_test::PrivateBusFolder>();
        ASSERT_FALSE(bus_->Path().empty());
        runtime_ = bus_->Path();
        static int argc = 1;
        static char arg0[] = "winmsg_tests";
        static char* argv[] = {arg0, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        bus_.reset();
    }
    static std::string runtime_;

private:
    std::unique_ptr<winmsg_test::PrivateBusFolder> bus_;
    QCoreApplication* app_ = nullptr;
};
std::string BusEnvironment::runtime_;
[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

struct Call {
    uint32_t msg;
    int64_t wParam;
    int64_t lParam;
    bool onWindowThread;
};

// A window registered on a thread of its own that runs an event loop, as another program's would.
class WindowThread : public QThread {
public:
    explicit WindowThread(std::string title, BusWindow::Timing timing = {})
        : title_(std::move(title)), timing_(timing) {}
    ~WindowThread() override {
        quit();
        wait();
    }
    // Starts the thread and waits until the window has registered; false when registering failed (the
    // window then tries again on its thread).
    bool Begin() {
        auto ready = registered_.get_future();
        start();
        return ready.wait_for(kHangGuard) == std::future_status::ready && ready.get();
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    int Raised() {
        std::lock_guard<std::mutex> lock(mutex_);
        return raised_;
    }
    // Waits until pred holds over the recorded state.
    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, [&] { return pred(calls_, raised_); });
    }
    // Makes the handler wait until Release() (a window that does not answer).
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    std::string socketPath;

protected:
    void run() override {
        BusWindow window;
        window.SetHandler([&](uint32_t msg, int64_t w, int64_t l) -> int64_t {
            std::unique_lock<std::mutex> lock(mutex_);
            calls_.push_back({msg, w, l, QThread::currentThread() == this});
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_; });
            return w + l + msg;
        });
        window.SetBringToFront([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++raised_;
            changed_.notify_all();
        });
        window.SetTiming(timing_);
        const bool ok = window.Register(title_);
        socketPath = window.SocketPath();
        registered_.set_value(ok);
        exec();
    }

private:
    std::string title_;
    BusWindow::Timing timing_;
    std::promise<bool> registered_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    int raised_ = 0;
    bool held_ = false;
};

std::string BusDir() {
    return BusEnvironment::runtime_ + "/orvane-winmsg";
}

// --- folder and peer rules ---

TEST(BusFolderTest, MadePrivateUnderTheRuntimeFolder) {
    const std::string folder = BusFolder();
    ASSERT_EQ(folder, BusDir());
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(BusFolderTest, WiderPermissionsAreNarrowedAndForeignOrLinkedFoldersRefused) {
    const fs::path root = fs::path(BusEnvironment::runtime_) / "folders";
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string wide = (root / "wide").string();
    ASSERT_EQ(::mkdir(wide.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(wide.c_str(), 0777), 0);
    EXPECT_TRUE(PrepareBusFolder(wide, ::geteuid()));
    struct stat st {};
    ASSERT_EQ(::stat(wide.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // Another user's folder cannot be made here; the same check refuses ours when we claim to be them.
    EXPECT_FALSE(PrepareBusFolder(wide, ::geteuid() + 1));
    const fs::path link = root / "link";
    fs::create_directory_symlink(wide, link);
    EXPECT_FALSE(PrepareBusFolder(link.string(), ::geteuid()));
    const fs::path file = root / "file";
    std::fclose(std::fopen(file.c_str(), "w"));
    EXPECT_FALSE(PrepareBusFolder(file.string(), ::geteuid()));
    EXPECT_FALSE(PrepareBusFolder((root / "missing" / "deeper").string(), ::geteuid()));
}

// A folder of another user at the bus folder's place (made there first, e.g. in a shared temporary folder)
// is neither used nor changed, and a window that cannot register says why.
TEST(BusFolderTest, AFolderAnotherUserMadeFirstIsRefusedAndReported) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string runtime = BusEnvironment::runtime_ + "/foreign";
    const std::string folder = runtime + "/orvane-winmsg";
    fs::remove_all(runtime);
    fs::create_directories(folder);
    const uid_t other = 4242;
    ASSERT_EQ(::chown(folder.c_str(), other, other), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    RuntimeFolder use(runtime);
    MessageLog log;

    std::string problem;
    EXPECT_EQ(BusFolder(&problem), "");
    EXPECT_THAT(problem, ::testing::HasSubstr(folder));
    EXPECT_THAT(problem, ::testing::HasSubstr("4242"));
    {
        BusWindow window;
        EXPECT_FALSE(window.Register("squatted"));
        EXPECT_FALSE(window.IsRegistered());
        EXPECT_TRUE(log.WaitFor({"squatted", folder, "4242"})) << log.Text();
    }
    EXPECT_FALSE(FindWindow("squatted").has_value());
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
    EXPECT_EQ(st.st_mode & 07777, 0777u);  // left as it was
    EXPECT_TRUE(fs::is_empty(folder));
}

// Without a runtime folder (a shell from su or ssh) the bus lies in the user's own cache folder, never in
// the shared temporary folder.
TEST(BusFolderTest, WithoutRuntimeFolderAPrivateFolderInTheUsersCacheFolder) {
    const fs::path root = fs::path(BusEnvironment::runtime_) / "no_runtime";
    fs::remove_all(root);
    fs::create_directories(root / "home");
    fs::create_directories(root / "temp");
    const struct {
        const char* what;
        std::optional<std::string> cacheHome;
        fs::path cache;
    } cases[] = {
        {"XDG_CACHE_HOME", (root / "xdg").string(), root / "xdg"},
        {"the home folder's .cache", std::nullopt, root / "home" / ".cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testsupport::ScopedEnvironment env({{"XDG_RUNTIME_DIR", std::nullopt},
                                                  {"XDG_CACHE_HOME", c.cacheHome},
                                                  {"HOME", (root / "home").string()},
                                                  {"TMPDIR", (root / "temp").string()},
                                                  {"ORVANE_TEMP_DIR", std::nullopt}});
        EXPECT_EQ(BusFolder(), (c.cache / "orvane-winmsg").string());
        for (const fs::path& folder : {c.cache, c.cache / "orvane-winmsg"}) {
            struct stat st {};
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        }
        EXPECT_TRUE(fs::is_empty(root / "temp"));
    }
}

// A folder made in the shared temporary folder under the name the bus once used there, by another user
// (or open to everyone), is neither used nor changed: the bus works in the user's cache folder.
TEST(BusFolderTest, AFolderMadeFirstInTheTemporaryFolderDoesNotTurnTheBusOff) {
    const fs::path root = fs::path(BusEnvironment::runtime_) / "squatted";
    fs::remove_all(root);
    const fs::path squatted = root / "temp" / ("orvane-winmsg-" + std::to_string(::geteuid()));
    fs::create_directories(squatted);
    ASSERT_EQ(::chmod(squatted.c_str(), 0777), 0);
    // another user's where root can give it away
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(squatted.c_str(), owner, owner), 0);
    const testsupport::ScopedEnvironment env({{"XDG_RUNTIME_DIR", std::nullopt},
                                              {"XDG_CACHE_HOME", (root / "cache").string()},
                                              {"TMPDIR", (root / "temp").string()},
                                              {"ORVANE_TEMP_DIR", std::nullopt}});
    std::string problem;
    EXPECT_EQ(BusFolder(&problem), (root / "cache" / "orvane-winmsg").string()) << problem;
    {
        WindowThread window("not squatted");
        ASSERT_TRUE(window.Begin());
        const auto found = FindWindow("not squatted");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(fs::path(found->socketPath).parent_path(), root / "cache" / "orvane-winmsg");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(squatted.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_TRUE(fs::is_empty(squatted));
}

TEST(BusFolderTest, PeerCheckComparesTheOtherEndsUser) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_TRUE(PeerUidIs(fds[0], ::geteuid()));
    EXPECT_FALSE(PeerUidIs(fds[0], ::geteuid() + 1));
    ::close(fds[0]);
    ::close(fds[1]);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(PeerUidIs(pipeFds[0], ::geteuid()));  // not a socket: no credentials
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// --- wire format ---

TEST(BusProtocolTest, RequestsAndRepliesSurviveByteByByteArrival) {
    namespace proto = protocol;
    const std::vector<proto::Request> requests = {
        {proto::Kind::Send, 1529, 0, 0, "rozuvavadoza"},
        {proto::Kind::Post, 0xffffffffu, INT64_MIN, INT64_MAX, "XML数据导出"},
        {proto::Kind::BringToFront, 0, -1, 1, ""},
    };
    for (const auto& sent : requests) {
        const std::string frame = proto::EncodeRequest(sent);
        std::string buffer;
        std::optional<proto::Request> got;
        for (size_t i = 0; i < frame.size(); ++i) {
            bool bad = true;
            EXPECT_FALSE(got.has_value());
            buffer.push_back(frame[i]);
            got = proto::TakeRequest(buffer, bad);
            EXPECT_FALSE(bad);
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->kind, sent.kind);
        EXPECT_EQ(got->msg, sent.msg);
        EXPECT_EQ(got->wParam, sent.wParam);
        EXPECT_EQ(got->lParam, sent.lParam);
        EXPECT_EQ(got->title, sent.title);
        EXPECT_TRUE(buffer.empty());
    }
    std::string reply = proto::EncodeReply({proto::Status::OtherTitle, -51});
    bool bad = false;
    auto r = proto::TakeReply(reply, bad);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, proto::Status::OtherTitle);
    EXPECT_EQ(r->result, -51);
}

TEST(BusProtocolTest, ImpossibleFramesAreBad) {
    namespace proto = protocol;
    const std::string good = proto::EncodeRequest({proto::Kind::Send, 1, 2, 3, "t"});
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string wrongMagic = good;
    wrongMagic[4] = 'X';
    std::string wrongKind = good;
    wrongKind[9] = 7;
    std::string wrongTitleLength = good;
    wrongTitleLength[10] = 9;
    const Case cases[] = {
        {"huge length", std::string("\xff\xff\xff\x7f", 4)},
        {"wrong magic", wrongMagic},
        {"unknown kind", wrongKind},
        {"title length past the frame", wrongTitleLength},
    };
    for (const auto& c : cases) {
        std::string buffer = c.bytes;
        bool bad = false;
        EXPECT_FALSE(proto::TakeRequest(buffer, bad).has_value()) << c.what;
        EXPECT_TRUE(bad) << c.what;
    }
}

// --- windows on the bus ---

TEST(MessageBusTest, SendReachesAWindowOnAnotherThreadAndReturnsItsAnswer) {
    WindowThread window("XML数据导出");
    ASSERT_TRUE(window.Begin());
    const auto found = FindWindow("XML数据导出");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->socketPath, window.socketPath);

    const auto result = SendMessage(*found, 1109, 40, 11);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 40 + 11 + 1109);
    const auto big = SendMessage(*found, 7, INT64_MAX - 7, 0);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(*big, INT64_MAX);
    const auto calls = window.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].msg, 1109u);
    EXPECT_EQ(calls[0].wParam, 40);
    EXPECT_EQ(calls[0].lParam, 11);
    EXPECT_TRUE(calls[0].onWindowThread);
}

TEST(MessageBusTest, PostAndBringToFrontAreDeliveredWithoutAnswer) {
    WindowThread window("rozuvavadoza");
    ASSERT_TRUE(window.Begin());
    const auto found = FindWindow("rozuvavadoza");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(PostMessage(*found, 1529, 0, 0));
    EXPECT_TRUE(BringToFront(*found));
    EXPECT_TRUE(
        window.WaitFor([](const std::vector<Call>& c, int raised) { return c.size() == 1 && raised == 1; }));
    EXPECT_EQ(window.Calls()[0].msg, 1529u);
}

TEST(MessageBusTest, TitlesMustMatchExactly) {
    WindowThread window("Image");
    ASSERT_TRUE(window.Begin());
    for (const char* other : {"image", "Image ", "Imag", ""})
        EXPECT_FALSE(FindWindow(other).has_value()) << other;

    // A handle whose socket now belongs to a window of another title gets no answer and runs nothing.
    const WindowHandle stale{window.socketPath, "OrvaneServer"};
    EXPECT_FALSE(SendMessage(stale, 1109, 0, 0).has_value());
    EXPECT_TRUE(PostMessage(stale, 1, 0, 0));  // delivered to the socket, dropped by the window
    EXPECT_TRUE(BringToFront(stale));
    // The window goes on answering sends under its own title.
    ASSERT_TRUE(SendMessage(WindowHandle{window.socketPath, "Image"}, 2, 0, 0).has_value());
    const auto calls = window.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].msg, 2u);
    EXPECT_EQ(window.Raised(), 0);
}

TEST(MessageBusTest, AWindowThatDoesNotAnswerTimesOut) {
    WindowThread window("busy");
    ASSERT_TRUE(window.Begin());
    window.Hold();
    const auto found = FindWindow("busy");
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(SendMessage(*found, 5, 0, 0, 200ms).has_value());
    // The window got the message; it only answered too late.
    EXPECT_TRUE(window.WaitFor([](const std::vector<Call>& c, int) { return c.size() == 1; }));
    window.Release();
    EXPECT_TRUE(SendMessage(*found, 6, 0, 0).has_value());
}

TEST(MessageBusTest, SendToAWindowOfTheCallingThreadIsADirectCall) {
    BusWindow window;
    std::vector<uint32_t> seen;
    window.SetHandler([&](uint32_t msg, int64_t, int64_t) -> int64_t {
        seen.push_back(msg);
        return 51;
    });
    ASSERT_TRUE(window.Register("OrvaneServer"));
    const auto found = FindWindow("OrvaneServer");
    ASSERT_TRUE(found.has_value());
    // No event loop runs here: only a direct call can answer.
    EXPECT_EQ(SendMessage(*found, 1109, 0, 0), std::optional<int64_t>(51));
    EXPECT_EQ(seen, std::vector<uint32_t>{1109});
    EXPECT_FALSE(SendMessage(WindowHandle{found->socketPath, "Other"}, 1109, 0, 0).has_value());
}

TEST(MessageBusTest, UnregisteredAndRenamedWindowsAreGone) {
    BusWindow window;
    ASSERT_TRUE(window.Register("first"));
    const std::string firstSocket = window.SocketPath();
    ASSERT_TRUE(FindWindow("first").has_value());
    ASSERT_TRUE(window.Register("second"));
    EXPECT_FALSE(FindWindow("first").has_value());
    EXPECT_FALSE(fs::exists(firstSocket));
    EXPECT_TRUE(FindWindow("second").has_value());
    window.Unregister();
    EXPECT_FALSE(window.IsRegistered());
    EXPECT_FALSE(FindWindow("second").has_value());
    EXPECT_FALSE(SendMessage(WindowHandle{firstSocket, "first"}, 1, 0, 0).has_value());
    EXPECT_FALSE(PostMessage(WindowHandle{firstSocket, "first"}, 1, 0, 0));
}

// A socket file left by a program that ended: nobody listens, and its process id is gone.
TEST(MessageBusTest, SocketsOfEndedProgramsAreSkippedAndCleared) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    ASSERT_FALSE(BusFolder().empty());
    const std::string path = BusDir() + "/" + TitleKey("left behind") + "." + std::to_string(child) + ".1";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // bound, never listening: connecting is refused
    ASSERT_TRUE(fs::exists(path));

    EXPECT_FALSE(FindWindow("left behind").has_value());
    EXPECT_FALSE(fs::exists(path));

    WindowThread window("left behind");
    ASSERT_TRUE(window.Begin());
    EXPECT_TRUE(FindWindow("left behind").has_value());
}

// A socket bound at path (however long) and closed without listening: what a program killed with SIGKILL
// leaves. False when it could not be made.
bool LeaveSocket(const std::string& path) {
    const BusAddress addr(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = addr.Valid() && fd >= 0 && ::bind(fd, addr.Get(), addr.Size()) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// The process id of a program that has ended.
pid_t EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A program that runs until killed (its process id names sockets of a running program).
struct RunningProgram {
    pid_t pid = ::fork();
    RunningProgram() {
        if (pid == 0) {
            for (;;) ::pause();
        }
    }
    ~RunningProgram() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// Programs killed with SIGKILL leave their sockets; a program's first window on the bus removes them, and
// nothing else that stands in the folder.
TEST(MessageBusTest, AStartRemovesTheSocketsOfKilledProgramsAndNothingElse) {
    const std::string runtime = BusEnvironment::runtime_ + "/killed";
    fs::remove_all(runtime);
    RuntimeFolder use(runtime);
    const std::string folder = BusFolder();
    ASSERT_EQ(folder, runtime + "/orvane-winmsg");
    const pid_t ended = EndedPid();
    const RunningProgram running;
    ASSERT_GT(running.pid, 0);
    auto name = [](const char* title, pid_t pid, int serial) {
        return TitleKey(title) + "." + std::to_string(pid) + "." + std::to_string(serial);
    };
    std::vector<std::string> gone, kept;
    for (const char* title : {"Orvane", "读卡程序", "XML数据导出"}) {
        gone.push_back(name(title, ended, 1));
        ASSERT_TRUE(LeaveSocket(folder + "/" + gone.back()));
    }
    // a running program's socket that refuses connections (between its bind and its listen)
    kept.push_back(name("starting", running.pid, 1));
    ASSERT_TRUE(LeaveSocket(folder + "/" + kept.back()));
    // a file of the socket form, a link of that form to an ended program's socket elsewhere, a socket
    // not named as the bus names them
    kept.push_back(name("file", ended, 2));
    std::ofstream(folder + "/" + kept.back()) << "not a socket";
    ASSERT_TRUE(LeaveSocket(runtime + "/elsewhere"));
    kept.push_back(name("link", ended, 3));
    fs::create_symlink(runtime + "/elsewhere", folder + "/" + kept.back());
    kept.push_back("notes.sock");
    ASSERT_TRUE(LeaveSocket(folder + "/" + kept.back()));
    if (::geteuid() == 0) {
        kept.push_back(name("theirs", ended, 4));
        ASSERT_TRUE(LeaveSocket(folder + "/" + kept.back()));
        ASSERT_EQ(::lchown((folder + "/" + kept.back()).c_str(), 65534, 65534), 0);
    }
    {
        WindowThread window("started");
        ASSERT_TRUE(window.Begin());
        for (const auto& n : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/" + n))) << n;
        for (const auto& n : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(folder + "/" + n))) << n;
        EXPECT_TRUE(fs::exists(fs::symlink_status(runtime + "/elsewhere")));
        const auto found = FindWindow("started");
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(SendMessage(*found, 1, 2, 3), std::optional<int64_t>(6));
    }
}

// Without a runtime folder the bus lies in the home folder's cache folder: under a deep home folder the
// socket paths pass the 107 bytes a socket address holds, and the bus works all the same.
TEST(MessageBusTest, UnderADeepHomeFolderTheBusWorks) {
    const fs::path home = fs::path(BusEnvironment::runtime_) / "deep" / std::string(60, 'h') / "zhang.san";
    fs::remove_all(fs::path(BusEnvironment::runtime_) / "deep");
    fs::create_directories(home);
    const testsupport::ScopedEnvironment env(
        {{"XDG_RUNTIME_DIR", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt}, {"HOME", home.string()}});
    const std::string folder = BusFolder();
    ASSERT_EQ(folder, (home / ".cache" / "orvane-winmsg").string());
    const std::string left = folder + "/" + TitleKey("killed") + "." + std::to_string(EndedPid()) + ".1";
    ASSERT_GT(left.size(), sizeof(sockaddr_un::sun_path));
    ASSERT_TRUE(LeaveSocket(left));

    WindowThread window("deep");
    ASSERT_TRUE(window.Begin());
    EXPECT_GT(window.socketPath.size(), sizeof(sockaddr_un::sun_path));
    EXPECT_FALSE(fs::exists(left));
    const auto found = FindWindow("deep");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->socketPath, window.socketPath);
    EXPECT_EQ(SendMessage(*found, 1, 2, 3), std::optional<int64_t>(6));
    EXPECT_TRUE(PostMessage(*found, 4, 0, 0));
    EXPECT_TRUE(window.WaitFor([](const std::vector<Call>& calls, int) { return calls.size() == 2; }));
    EXPECT_FALSE(FindWindow("killed").has_value());
}

TEST(MessageBusTest, GarbageOnAConnectionIsDroppedAndTheWindowServesOn) {
    WindowThread window("sturdy");
    ASSERT_TRUE(window.Begin());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, window.socketPath.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char junk[] = "\x10\x00\x00\x00GARBAGEGARBAGE!!";
    ASSERT_EQ(::send(fd, junk, sizeof junk - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof junk - 1));
    // The window closes the connection on its side.
    char byte;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);

    const auto found = FindWindow("sturdy");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(SendMessage(*found, 1, 2, 3), std::optional<int64_t>(6));
    EXPECT_EQ(window.Calls().size(), 1u);
}

// --- staying on the bus ---

TEST(MessageBusTest, AFailedRegistrationIsReportedAndTriedAgain) {
    const std::string runtime = BusEnvironment::runtime_ + "/retry";
    const std::string folder = runtime + "/orvane-winmsg";
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    std::fclose(std::fopen(folder.c_str(), "w"));  // a file where the bus folder belongs
    RuntimeFolder use(runtime);
    MessageLog log;

    WindowThread window("late comer", QuickTiming());
    EXPECT_FALSE(window.Begin());
    EXPECT_TRUE(log.WaitFor({"late comer", folder})) << log.Text();
    EXPECT_FALSE(FindWindow("late comer").has_value());

    fs::remove(folder);
    std::optional<WindowHandle> found;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return (found = FindWindow("late comer")).has_value(); }));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(SendMessage(*found, 1, 2, 3), std::optional<int64_t>(6));
}

// Out of file descriptors the window cannot take a connection; once there are some again it serves the
// connections that waited and new ones.
TEST(MessageBusTest, AWindowThatRanOutOfFileDescriptorsIsReachableAgain) {
    MessageLog log;
    WindowThread window("starved", QuickTiming());
    ASSERT_TRUE(window.Begin());
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, window.socketPath.c_str(), sizeof addr.sun_path - 1);

    rlimit normal{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &normal), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit starved = normal;
    starved.rlim_cur = static_cast<rlim_t>(lowestFree);  // no new descriptor anywhere in the process
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &starved), 0);
    const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const std::string request = protocol::EncodeRequest({protocol::Kind::Send, 7, 8, 9, "starved"});
    const ssize_t sent = ::send(client, request.data(), request.size(), MSG_NOSIGNAL);
    const bool reported = log.WaitFor({"starved", "accept"});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &normal), 0);
    ASSERT_EQ(connected, 0);
    ASSERT_EQ(sent, static_cast<ssize_t>(request.size()));
    EXPECT_TRUE(reported) << log.Text();

    // The connection made while the window could not take it is answered.
    std::string buffer;
    std::optional<protocol::Reply> reply;
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    while (!reply && std::chrono::steady_clock::now() < until) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[64];
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        bool bad = false;
        reply = protocol::TakeReply(buffer, bad);
    }
    ::close(client);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->result, 7 + 8 + 9);
    const auto found = FindWindow("starved");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(SendMessage(*found, 1, 1, 1), std::optional<int64_t>(3));
}

TEST(MessageBusTest, AHalfSentRequestIsDroppedOnceTheConnectionIdles) {
    WindowThread window("patient", QuickIdleTiming());
    ASSERT_TRUE(window.Begin());
    const std::string request = protocol::EncodeRequest({protocol::Kind::Send, 7, 8, 9, "patient"});
    for (size_t cut : {size_t{0}, size_t{3}, request.size() - 1}) {
        SCOPED_TRACE(cut);
        const int fd = RawConnect(window.socketPath);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, request.data(), cut, MSG_NOSIGNAL), static_cast<ssize_t>(cut));
        EXPECT_TRUE(ClosedByPeer(fd));
        ::close(fd);
    }
    EXPECT_TRUE(window.Calls().empty());
    // The window still serves whole requests. A client of a busy machine may itself pause for the short
    // idle time between its connect and its request, and the window then rightly drops it: ask again
    // until the answer comes.
    const auto found = FindWindow("patient");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return SendMessage(*found, 1, 2, 3) == std::optional<int64_t>(6); }));
}

TEST(MessageBusTest, ARequestTrickledInAByteAtATimeIsDroppedAtItsDeadline) {
    // A byte every 300 ms keeps the connection busy but never brings the request in within the 2 s: the
    // long title makes the whole request outlast the tests' hang guard, so a window thread that a loaded
    // machine serves late still meets the deadline long before the last byte. The test ends at the drop.
    constexpr int kPaceMs = 300;
    const std::string title =
        "trickled" + std::string(static_cast<size_t>(testsupport::HangGuard().count() / kPaceMs), 't');
    WindowThread window(title, QuickIdleTiming());
    ASSERT_TRUE(window.Begin());
    const std::string request = protocol::EncodeRequest({protocol::Kind::Send, 7, 8, 9, title});
    ASSERT_GT(request.size() * kPaceMs, static_cast<size_t>(testsupport::HangGuard().count()));
    const int fd = RawConnect(window.socketPath);
    ASSERT_GE(fd, 0);
    size_t sent = 0;
    bool dropped = false;
    while (sent < request.size() && !dropped) {
        if (::send(fd, request.data() + sent, 1, MSG_NOSIGNAL) != 1) {
            dropped = true;
            break;
        }
        ++sent;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPaceMs) > 0) {
            char c;
            dropped = ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
        }
    }
    if (!dropped) dropped = ClosedByPeer(fd);
    ::close(fd);
    EXPECT_TRUE(dropped);
    EXPECT_LT(sent, request.size()) << "the whole request went in";
    EXPECT_TRUE(window.Calls().empty());
}

TEST(MessageBusTest, AProgramEndedBySigtermOrSigintTakesItsSocketsAlong) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            BusWindow window;
            const bool ok = window.Register("ended by a signal");
            const std::string path = window.SocketPath() + "\n";
            if (!ok || ::write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
                ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        std::string path;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') path += c;
        ::close(ready[0]);
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(fs::exists(path));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;  // ended as the signal ends
        EXPECT_FALSE(fs::exists(path));
    }
}

// A client that sends request after request and reads none of the replies is cut off before the replies
// waiting for it grow without bound.
TEST(MessageBusTest, AFloodOfUnreadRequestsIsCutOff) {
    WindowThread window("flooded");
    ASSERT_TRUE(window.Begin());
    const int fd = RawConnect(window.socketPath);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    std::string batch;
    for (int i = 0; i < 1000; ++i)
        batch += protocol::EncodeRequest({protocol::Kind::Send, 1, i, 0, "flooded"});

    // Far more than what the window may keep for one connection: its replies alone take 7 MB.
    constexpr size_t kCap = 400'000;
    size_t requests = 0;
    bool cutOff = false;
    size_t done = 0;
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    while (!cutOff && requests < kCap && std::chrono::steady_clock::now() < until) {
        const ssize_t n = ::send(fd, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            if (done == batch.size()) {
                done = 0;
                requests += 1000;
            }
        } else if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            cutOff = true;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    ::close(fd);
    EXPECT_TRUE(cutOff) << requests << " requests sent";
    const auto found = FindWindow("flooded");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(SendMessage(*found, 1, 2, 3), std::optional<int64_t>(6));
}

}  // namespace
