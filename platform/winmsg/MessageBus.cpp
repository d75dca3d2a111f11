/*
 * Client side of the bus. FindWindow lists the bus folder for entries that start with
 * TitleKey(title) and a dot. It takes the first one that is either a window of this process or
 * accepts a connection, and removes refused sockets whose maker has ended. SendMessage tries
 * CallLocalWindow first. Otherwise SendMessage, PostMessage and BringToFront each use Exchange: a
 * fresh non-blocking socket, Connect with a check of the peer's user, WriteAll of the encoded
 * request, and for a send ReadReply. All these steps share the one deadline that Exchange computes
 * at its start, so the timeout bounds connect, write and read together.
 */
#include "MessageBus.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "BusFolder.h"
#include "BusProtocol.h"
#include "LocalWindows.h"
#include "UniqueFd.h"

namespace platform::winmsg {

namespace {

using Clock = std::chrono::steady_clock;
namespace proto = protocol;

// How long finding a window waits for its socket to accept, and delivering a post or a bring-to-front
// request for its bytes to go out.
constexpr std::chrono::milliseconds kConnectTimeout{1000};
constexpr std::chrono::milliseconds kDeliverTimeout{3000};

// The time left as a poll() timeout. A deadline already past gives 0, so poll returns at once:
// 2500 ms ahead gives 2500, and 10 ms past gives 0.
int MillisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Refused means nobody listens at the path (ECONNREFUSED or ENOENT), the only case that may lead
// to removing the socket. Failed covers the rest, including a peer of another user.
enum class ConnectResult { Connected, Refused, Failed };

// A non-blocking connection to a bus socket whose peer runs under our user.
ConnectResult Connect(const UniqueFd& fd, const std::string& path, Clock::time_point deadline) {
    const BusAddress addr(path);
    if (fd.get() < 0 || !addr.Valid()) return ConnectResult::Failed;
    for (;;) {
        if (::connect(fd.get(), addr.Get(), addr.Size()) == 0) break;
        if (errno == EINTR) continue;
        if (errno == ECONNREFUSED || errno == ENOENT) return ConnectResult::Refused;
        // A full listen queue: the window is alive but busy; try again until the deadline.
        if (errno != EAGAIN || Clock::now() >= deadline) return ConnectResult::Failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A connection to a peer of another user counts as Failed, not Refused, so such a socket is
    // neither used nor cleared.
    return PeerUidIs(fd.get(), ::geteuid()) ? ConnectResult::Connected : ConnectResult::Failed;
}

bool WriteAll(const UniqueFd& fd, const std::string& data, Clock::time_point deadline) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a peer that closed into an EPIPE error instead of a SIGPIPE to the
        // process.
        const ssize_t n = ::send(fd.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // EAGAIN (or a zero-byte send) waits for writability until the deadline; a poll timeout or
        // error gives false.
        pollfd p{fd.get(), POLLOUT, 0};
        if (::poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
    }
    return true;
}

// TakeReply is asked before each poll, and bytes gather across reads of up to 256 bytes each.
// Malformed bytes, a timeout, or the peer closing before a whole reply give nullopt.
std::optional<proto::Reply> ReadReply(const UniqueFd& fd, Clock::time_point deadline) {
    std::string buffer;
    for (;;) {
        bool bad = false;
        if (auto reply = proto::TakeReply(buffer, bad)) return reply;
        if (bad) return std::nullopt;
        pollfd p{fd.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[256];
        const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

int NewSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Sends one request over a new connection; for a send also waits for the reply.
std::optional<proto::Reply> Exchange(const WindowHandle& window, const proto::Request& request,
                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    UniqueFd fd(NewSocket());
    if (Connect(fd, window.socketPath, deadline) != ConnectResult::Connected) return std::nullopt;
    if (!WriteAll(fd, proto::EncodeRequest(request), deadline)) return std::nullopt;
    // Posts and bring-to-front requests expect no answer: once every byte is written an empty
    // Reply stands for delivered.
    if (request.kind != proto::Kind::Send) return proto::Reply{};
    return ReadReply(fd, deadline);
}

// The process id in a socket name "<key>.<pid>.<serial>"; 0 when there is none.
pid_t PidOfSocketName(const std::string& name) {
    // For "k.1234.7", first is 1 and sscanf reads 1234, stopping at the dot. The directory entries
    // "." and ".." find nothing to read and give 0.
    const size_t first = name.find('.');
    if (first == std::string::npos) return 0;
    long pid = 0;
    if (std::sscanf(name.c_str() + first + 1, "%ld.", &pid) != 1 || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

// Whether the program that made the socket name has ended (a program between its bind and its listen
// refuses connections too).
bool MakerEnded(const std::string& name) {
    const pid_t pid = PidOfSocketName(name);
    // Signal 0 only probes. Only ESRCH counts as ended: EPERM (alive under another user), an
    // unparsable name or our own pid all count as running.
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes a socket nobody listens on when the program that made it has ended.
void ClearStaleSocket(const std::filesystem::path& path) {
    if (MakerEnded(path.filename().string())) ::unlink(path.c_str());
}

}  // namespace

void RemoveEndedProgramsSockets(const std::string& folder) {
    const UniqueFd dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.get() < 0) return;
    std::vector<std::string> names;
    {
        // closedir() closes the descriptor it was given, so the listing works on a duplicate and
        // dirFd stays open for fstatat and unlinkat.
        const int listFd = ::dup(dirFd.get());
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (dir == nullptr) {
            if (listFd >= 0) ::close(listFd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& name : names) {
        struct stat st {};
        // The cheap pid test comes first. Then the entry must be a socket of this user, checked
        // without following a link.
        if (!MakerEnded(name) || ::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        UniqueFd fd(NewSocket());
        // A deadline of now allows one connect try: only a refusal unlinks, and a full listen
        // queue leaves the socket.
        if (Connect(fd, folder + "/" + name, Clock::now()) == ConnectResult::Refused)
            ::unlinkat(dirFd.get(), name.c_str(), 0);
    }
}

// The 64-bit hash becomes exactly 16 zero-padded lowercase hex digits. text holds those digits and
// the NUL, and the fixed length keeps one key's prefix from matching another key's names.
std::string TitleKey(const std::string& title) {
    uint64_t h = 1469598103934665603ULL;  // FNV-1a, 64 bits
    for (unsigned char c : title) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::optional<WindowHandle> FindWindow(const std::string& title) {
    const std::string folder = BusFolder();
    if (folder.empty()) return std::nullopt;
    const std::string prefix = TitleKey(title) + ".";
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    // With the error_code overload, a folder that cannot be listed yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) candidates.push_back(entry.path());
    }
    // Sorting by path makes the pick among several windows of one title repeatable.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& path : candidates) {
        // A window of this process is taken without connecting. The title itself is compared here,
        // while a socket reached by connecting is matched only by its key; each later request
        // carries the title for the window to check.
        if (LocalWindowHasTitle(path.string(), title)) return WindowHandle{path.string(), title};
        UniqueFd fd(NewSocket());
        switch (Connect(fd, path.string(), Clock::now() + kConnectTimeout)) {
            case ConnectResult::Connected:
                return WindowHandle{path.string(), title};
            case ConnectResult::Refused:
                // The socket is unlinked only when the pid in its name has ended; a program
                // between bind and listen also refuses.
                ClearStaleSocket(path);
                break;
            case ConnectResult::Failed:
                break;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> SendMessage(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam,
                                   std::chrono::milliseconds timeout) {
    int64_t result = 0;
    // A window of the calling thread is handled directly. One that changed its title fails at once
    // without touching its socket.
    switch (CallLocalWindow(window, msg, wParam, lParam, result)) {
        case LocalCall::Handled:
            return result;
        case LocalCall::OtherTitle:
            return std::nullopt;
        case LocalCall::NotLocal:
            break;
    }
    proto::Request request{proto::Kind::Send, msg, wParam, lParam, window.title};
    const std::optional<proto::Reply> reply = Exchange(window, request, timeout);
    // Any status other than Handled, or no reply, gives nullopt; result is read only from a
    // handled reply.
    if (!reply || reply->status != proto::Status::Handled) return std::nullopt;
    return reply->result;
}

bool PostMessage(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam) {
    proto::Request request{proto::Kind::Post, msg, wParam, lParam, window.title};
    // There is no local shortcut: even a window of this process gets the post through its socket.
    return Exchange(window, request, kDeliverTimeout).has_value();
}

bool BringToFront(const WindowHandle& window) {
    proto::Request request{proto::Kind::BringToFront, 0, 0, 0, window.title};
    return Exchange(window, request, kDeliverTimeout).has_value();
}

}  // namespace platform::winmsg
