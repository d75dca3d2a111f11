/*
 * Runs the remote camera source over non-blocking IPv4 TCP sockets. Every connect, send and
 * receive waits in WaitReady, which polls the socket together with an optional wake-up eventfd and
 * a deadline, so the stream thread ends on Stop and commands end at their time-outs. Open checks
 * the address with a test connection. Start hands a connected socket to StreamLoop, which requests
 * frames one after another and reconnects on failure, while TakeFrames stores each decoded JPEG
 * under lock_. Each command opens a socket of its own under commandLock_, and the size list is
 * cached per host and channel.
 */
#include "source/network/TcpRemoteData.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "files/ImageFiles.h"

namespace {

using tcpremote::Reply;

// Largest piece one receive asks for.
constexpr size_t kReceivePiece = 1024;
// The pause after a failed reconnect is a poll on the wake-up event, so a Stop still cuts it
// short.
constexpr auto kReconnectPause = std::chrono::milliseconds(100);

// Splits "a.b.c.d[:port]"; false for a host that is not an IPv4 address or a port outside 1..65535. The
// port stays as it is when the text names none.
bool SplitAddress(const std::string& text, std::string* host, int* port) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    in_addr probe{};
    // inet_pton returns 1 only for a complete dotted IPv4 address, so a host name such as
    // "localhost" is refused.
    if (name.empty() || ::inet_pton(AF_INET, name.c_str(), &probe) != 1) return false;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5) return false;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return false;
        *port = value;
    }
    *host = name;
    return true;
}

// Callers pass a host that SplitAddress accepted, either directly or through host_.
sockaddr_in SocketAddress(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

using Clock = std::chrono::steady_clock;
// The stream waits for its peer without a time-out (only Stop ends the wait).
constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

int NewSocket() {
    // The socket is non-blocking, so every wait happens in WaitReady's poll, where the deadline
    // and the wake-up event apply.
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Waits until the non-blocking socket fd is ready for events (or has an error the next call reports). False
// when the deadline passes first, when the wake-up event wakeFd (-1: none) is signalled, or poll fails.
bool WaitReady(int fd, short events, int wakeFd, Clock::time_point deadline) {
    for (;;) {
        // With no deadline, -1 waits without limit. Otherwise the time left is rounded up, so 0.4
        // ms left waits 1 ms instead of spinning with 0, and it is capped at 2^30 to fit an int.
        int timeout = -1;
        if (deadline != kNoDeadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            timeout = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        // When wakeFd is -1, only the socket entry goes to poll.
        const int n = ::poll(p, wakeFd >= 0 ? 2 : 1, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The event is never read, so once it is signalled, every later wait returns false at
        // once, even when the socket is ready too.
        if (wakeFd >= 0 && p[1].revents != 0) return false;
        // Error and hang-up flags also count as ready, and the next call then reports the failure.
        if (p[0].revents != 0) return true;
    }
}

bool ConnectSocket(int fd, const sockaddr_in& address, int wakeFd, Clock::time_point deadline) {
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    // an interrupted connect goes on by itself, as one in progress does
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!WaitReady(fd, POLLOUT, wakeFd, deadline)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // Writability alone does not tell success; SO_ERROR holds the outcome of the pending connect.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool SendAll(int fd, const std::string& bytes, int wakeFd, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the send buffer is full, so the loop waits for room and sends the rest.
        if (n < 0 && errno == EAGAIN) {
            if (!WaitReady(fd, POLLOUT, wakeFd, deadline)) return false;
            continue;
        }
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Exactly size bytes, in pieces of at most kReceivePiece; false on an error, when the peer closes first,
// or when the wait ends (deadline, wake-up).
bool ReceiveExact(int fd, unsigned char* buffer, size_t size, int wakeFd, Clock::time_point deadline) {
    size_t got = 0;
    while (got < size) {
        const size_t piece = std::min(kReceivePiece, size - got);
        const ssize_t n = ::recv(fd, buffer + got, piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (!WaitReady(fd, POLLIN, wakeFd, deadline)) return false;
            continue;
        }
        // A return of 0 means the peer closed before size bytes arrived.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The length field read whole, then the reply into buffer; false when the reply does not fit capacity.
bool ReceiveReply(int fd, unsigned char* buffer, size_t capacity, size_t* length, int wakeFd,
                  Clock::time_point deadline) {
    unsigned char field[tcpremote::kReplyLengthBytes];
    if (!ReceiveExact(fd, field, sizeof field, wakeFd, deadline)) return false;
    const uint64_t n = tcpremote::ParseReplyLength(field, sizeof field);
    // The length is checked before any payload is read. On the stream, the unread payload leaves
    // the connection out of step, so StreamLoop reconnects.
    if (n > capacity) return false;
    if (!ReceiveExact(fd, buffer, static_cast<size_t>(n), wakeFd, deadline)) return false;
    *length = static_cast<size_t>(n);
    return true;
}

// Owns one descriptor and closes it on destruction or Reset. Release hands the descriptor over
// without closing it, as Start does when it gives the stream socket to the thread.
class Socket {
public:
    explicit Socket(int fd = NewSocket()) : fd_(fd) {}
    ~Socket() { Reset(-1); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The 32-byte buffer holds the longest text these formats produce: two ints with a separator take
// at most 23 characters.
std::string Format(const char* format, int a) {
    char text[32];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Format(const char* format, int a, int b) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

CTcpRemoteData::CTcpRemoteData() = default;

CTcpRemoteData::~CTcpRemoteData() {
    // Stop joins the stream thread, which uses this object, before the members are destroyed.
    Stop();
}

int CTcpRemoteData::Open(const std::string& address, const std::string& channel, const std::string&,
                         INotifyWindow*, bool, int) {
    // A running stream is ended before host_ and port_ change, because StreamLoop reads them.
    Stop();
    std::string host;
    // When the address names no port, the port of the previous Open carries over.
    int port = port_;
    if (!SplitAddress(address, &host, &port)) return E_FAIL;
    const int number = tcpremote::ChannelNumber(channel);
    if (number < 0) return E_FAIL;
    host_ = host;
    port_ = port;
    channel_ = number;
    {
        // The probe socket closes at the end of this block; only whether the connect succeeded
        // matters.
        Socket probe;
        if (!ConnectSocket(probe.Fd(), SocketAddress(host_, port_), -1, Clock::now() + timeouts_.connect))
            return E_FAIL;
        ::shutdown(probe.Fd(), SHUT_RDWR);
    }
    stop_ = false;
    // state_ is 0 before a successful Open, 1 when opened and idle, and 2 while streaming.
    state_ = 1;
    // A request kept before Open is sent now that host_ is set. A width and height win over a
    // format index, which is looked up in the server's size list.
    if (pending_) {
        const int width = pendingWidth_, height = pendingHeight_, format = pendingFormat_;
        pending_ = false;
        pendingWidth_ = pendingHeight_ = pendingFormat_ = -1;
        if (width >= 1 && height >= 1)
            SetResolution(width, height);
        else if (format > 0)
            SetFormatIndex(format);
    }
    return 0;
}

bool CTcpRemoteData::Start() {
    // A second Start while streaming reports success without starting another thread.
    if (streamThread_.joinable()) return state_ == 2;
    if (state_ != 1) return false;
    Socket stream;
    // The first stream connection is made on the calling thread, so Start fails at once when the
    // server is unreachable.
    if (!ConnectSocket(stream.Fd(), SocketAddress(host_, port_), -1, Clock::now() + timeouts_.connect))
        return false;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return false;
    wakeFd_ = wake;
    stop_ = false;
    streamThread_ =
        std::thread(&CTcpRemoteData::StreamLoop, this, stream.Release(), wake, channel_, timeouts_.connect);
    state_ = 2;
    return true;
}

bool CTcpRemoteData::Stop() {
    if (streamThread_.joinable() && state_ == 2) {
        stop_ = true;
        // wherever the stream thread waits, or is about to, it sees the event and ends
        const uint64_t one = 1;
        // Writing to the eventfd makes it readable for good, so both the wait the thread is in and
        // any wait it reaches later return false.
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        streamThread_.join();
        ::close(wakeFd_);
        wakeFd_ = -1;
        state_ = 1;
    } else {
        // Without a stream thread, taking and releasing commandLock_ waits until a command running
        // on another thread has finished.
        std::lock_guard<std::mutex> waitForCommand(commandLock_);
    }
    return true;
}

int CTcpRemoteData::GetState() {
    return state_;
}

void CTcpRemoteData::StreamLoop(int fd, int wakeFd, int channel, std::chrono::milliseconds connectTimeout) {
    std::string request;
    tcpremote::BuildRequest(tcpremote::kFrame, "", channel, &request);
    std::vector<unsigned char> reply(tcpremote::kStreamReplyBytes);
    // Because Open calls Stop first, host_ and port_ stay fixed while this thread runs.
    const sockaddr_in server = SocketAddress(host_, port_);
    Socket stream(fd);
    for (;;) {
        while (!stop_) {
            size_t length = 0;
            // A failed send or receive, including one ended by the wake-up event, leaves the inner
            // loop for the reconnect loop, which then checks stop_.
            if (!SendAll(stream.Fd(), request, wakeFd, kNoDeadline) ||
                !ReceiveReply(stream.Fd(), reply.data(), reply.size(), &length, wakeFd, kNoDeadline))
                break;
            Reply parsed;
            // A reply that does not parse was still read to its end, so the stream goes on over
            // the same connection.
            if (tcpremote::ParseReply(reply.data(), length, &parsed)) TakeFrames(reply.data(), parsed);
        }
        // the connection broke or the peer sent what cannot be taken: a new socket, connected afresh
        for (;;) {
            if (stop_) return;
            stream.Reset(NewSocket());
            // The hook runs after Reset has closed the broken socket and before the new one
            // connects.
            if (beforeReconnect_) beforeReconnect_(stop_);
            // Each attempt gets a fresh connect deadline, and the wake-up event fails it at once.
            if (ConnectSocket(stream.Fd(), server, wakeFd, Clock::now() + connectTimeout)) break;
            if (stop_) return;
            pollfd pause{wakeFd, POLLIN, 0};
            ::poll(&pause, 1, static_cast<int>(kReconnectPause.count()));
        }
    }
}

// Each frame is decoded outside the lock, so readers wait only for the assignment. With several
// frames in one reply the last one stays, and one that fails to decode leaves latest_ empty.
void CTcpRemoteData::TakeFrames(const unsigned char* data, const Reply& reply) {
    for (const auto& [offset, length] : reply.frames) {
        cv::Mat image = imaging::DecodeJpegFromMemory(data + offset, length);
        std::lock_guard<std::mutex> guard(lock_);
        latest_ = image;
    }
}

bool CTcpRemoteData::Command(const std::string& host, int port, int channel, int32_t type,
                             const std::string& payload, Reply* reply) {
    // With try_to_lock, a command asked for while another runs fails at once instead of waiting.
    std::unique_lock<std::mutex> running(commandLock_, std::try_to_lock);
    if (!running.owns_lock()) return false;
    std::string request;
    if (!tcpremote::BuildRequest(type, payload, channel, &request)) return false;
    Socket socket;
    if (!ConnectSocket(socket.Fd(), SocketAddress(host, port), -1, Clock::now() + timeouts_.connect))
        return false;
    unsigned char buffer[tcpremote::kCommandReplyBytes];
    size_t length = 0;
    // One deadline covers the send and the whole reply together.
    const auto replyDeadline = Clock::now() + timeouts_.reply;
    const bool ok = SendAll(socket.Fd(), request, -1, replyDeadline) &&
                    ReceiveReply(socket.Fd(), buffer, sizeof buffer, &length, -1, replyDeadline) &&
                    tcpremote::ParseReply(buffer, length, reply);
    ::shutdown(socket.Fd(), SHUT_RDWR);
    return ok;
}

int CTcpRemoteData::SizeQuery(const std::string& host, int port, int channel) {
    // A cache hit needs the same host and channel and a non-empty list. The port is not compared,
    // and an empty answer is queried again on every call.
    if (host == cacheHost_ && channel == cacheChannel_ && !sizes_.empty())
        return static_cast<int>(sizes_.size());
    cacheHost_ = host;
    cacheChannel_ = channel;
    // The list is cleared before the command, so after a failed query none of the old entries is
    // left.
    sizes_.clear();
    Reply reply;
    if (!Command(host, port, channel, tcpremote::kListSizes, "", &reply)) return -1;
    sizes_.insert(sizes_.end(), reply.sizes.begin(), reply.sizes.end());
    return static_cast<int>(sizes_.size());
}

int CTcpRemoteData::SizeQueryOf(const std::string& address, const std::string& channel) {
    std::string host;
    int port = port_;
    if (!SplitAddress(address, &host, &port)) return -1;
    const int number = tcpremote::ChannelNumber(channel);
    // An unknown channel text falls back to channel 10 here, whereas Open refuses it.
    return SizeQuery(host, port, number < 0 ? 10 : number);
}

int CTcpRemoteData::GetFormatCount() {
    if (host_.empty()) return -1;
    return SizeQuery(host_, port_, channel_);
}

int CTcpRemoteData::GetFormatCountOf(const std::string& address, const std::string& channel, int) {
    return SizeQueryOf(address, channel);
}

int CTcpRemoteData::GetFormatSize(int format, int* width, int* height) {
    if (GetFormatCount() < 0) return -1;
    return SizeAt(sizes_, format, width, height);
}

int CTcpRemoteData::GetFormatSizeOf(const std::string& address, const std::string& channel, int, int format,
                                    int* width, int* height) {
    // sizes_ is the single cache, so this query also replaces the list kept for the opened camera.
    if (SizeQueryOf(address, channel) < 0) return -1;
    return SizeAt(sizes_, format, width, height);
}

int CTcpRemoteData::GetDeviceCount(const std::string& address, const std::string& channel) {
    return SizeQueryOf(address, channel) < 0 ? 0 : 1;
}

HRESULT CTcpRemoteData::SetResolution(int width, int height) {
    if (host_.empty()) {
        pending_ = true;
        pendingWidth_ = width;
        pendingHeight_ = height;
        // The value 1 reports that the size was kept for the next Open, which differs from S_OK
        // (0).
        return 1;
    }
    // For example, 1280 by 720 is sent as "1280*720".
    return SetCommand(tcpremote::kSetSize, Format("%d*%d", width, height));
}

void CTcpRemoteData::GetResolution(int* width, int* height) {
    std::lock_guard<std::mutex> guard(lock_);
    if (latest_.empty()) return;
    if (width) *width = latest_.cols;
    if (height) *height = latest_.rows;
}

HRESULT CTcpRemoteData::SetFormatIndex(int format) {
    if (host_.empty()) {
        pending_ = true;
        pendingFormat_ = format;
        return 1;
    }
    int width = 0, height = 0;
    if (GetFormatSize(format, &width, &height) != 0) return E_FAIL;
    return SetResolution(width, height);
}

HRESULT CTcpRemoteData::SetCommand(int32_t type, const std::string& payload) {
    if (host_.empty()) return E_FAIL;
    Reply reply;
    return Command(host_, port_, channel_, type, payload, &reply) ? S_OK : E_FAIL;
}

bool CTcpRemoteData::GetCommand(int32_t type, int32_t property, Values* stored) {
    Reply reply;
    if (!Command(host_, port_, channel_, type, Format("%d", property), &reply)) return false;
    // A reply without values of the asked kind leaves *stored unchanged, so the values of an
    // earlier reply are reported.
    if (type == tcpremote::kGetCameraControl && reply.hasCameraControl) *stored = reply.cameraControl;
    if (type == tcpremote::kGetProcAmp && reply.hasProcAmp) *stored = reply.procAmp;
    return true;
}

HRESULT CTcpRemoteData::GetValue(int32_t type, int32_t property, Values* stored, int32_t* value,
                                 int32_t* flags) {
    if (host_.empty()) return E_FAIL;
    if (GetCommand(type, property, stored)) {
        // In Values, index 5 is the current value and index 4 holds the flags.
        if (value) *value = (*stored)[5];
        if (flags) *flags = (*stored)[4];
    }
    // Even when the command fails, S_OK is returned; the outputs are then left unchanged.
    return S_OK;
}

HRESULT CTcpRemoteData::GetRange(int32_t type, int32_t property, Values* stored, int32_t* min, int32_t* max,
                                 int32_t* step, int32_t* defaultValue, int32_t* flags) {
    if (host_.empty()) return E_FAIL;
    if (GetCommand(type, property, stored)) {
        // The outputs map to stored indices 0 to 4 (minimum, maximum, step, default, flags), and a
        // null output is skipped.
        int32_t* outputs[] = {min, max, step, defaultValue, flags};
        for (size_t i = 0; i < std::size(outputs); ++i)
            if (outputs[i]) *outputs[i] = (*stored)[i];
    }
    return S_OK;
}

HRESULT CTcpRemoteData::SetCameraControl(int32_t property, int32_t value) {
    // The payload is "property:value"; for example, property 2 with value -5 becomes "2:-5".
    return SetCommand(tcpremote::kSetCameraControl, Format("%d:%d", property, value));
}

HRESULT CTcpRemoteData::GetCameraControl(int32_t property, int32_t* value, int32_t* flags) {
    return GetValue(tcpremote::kGetCameraControl, property, &cameraValues_, value, flags);
}

HRESULT CTcpRemoteData::GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                              int32_t* defaultValue, int32_t* flags) {
    return GetRange(tcpremote::kGetCameraControl, property, &cameraValues_, min, max, step, defaultValue,
                    flags);
}

HRESULT CTcpRemoteData::SetProcAmp(int32_t property, int32_t* value) {
    if (host_.empty()) return E_FAIL;
    if (value == nullptr) return E_POINTER;
    return SetCommand(tcpremote::kSetProcAmp, Format("%d:%d", property, *value));
}

HRESULT CTcpRemoteData::GetProcAmp(int32_t property, int32_t* value, int32_t* flags) {
    return GetValue(tcpremote::kGetProcAmp, property, &procAmpValues_, value, flags);
}

HRESULT CTcpRemoteData::GetProcAmpRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                        int32_t* defaultValue, int32_t* flags) {
    return GetRange(tcpremote::kGetProcAmp, property, &procAmpValues_, min, max, step, defaultValue, flags);
}

cv::Mat CTcpRemoteData::GetImage() {
    std::lock_guard<std::mutex> guard(lock_);
    // The clone keeps the caller's copy apart from the buffer that the stream thread replaces.
    return latest_.clone();
}

bool CTcpRemoteData::GetFrame(CDPrgb24* frame) {
    std::lock_guard<std::mutex> guard(lock_);
    // The lock is held during the conversion, so the stream thread cannot replace latest_ while it
    // is being read.
    return SetFrameFromImage(latest_, frame);
}
