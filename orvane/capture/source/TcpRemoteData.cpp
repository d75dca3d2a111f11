/*
 * Drives a remote camera over TCP. Open checks the address and channel and makes one trial
 * connection. Start connects the streaming socket and runs StreamLoop on its own thread, which
 * keeps requesting frames, decodes each returned JPEG into latest_ under lock_, and reconnects
 * after any failure until Stop. Size lists, resolution and camera or proc-amp settings each go
 * over a new short connection, one at a time through commandLock_. socketLock_ guards streamFd_
 * and orders stop_ against the loop's socket swaps, so Stop's shutdown reaches the socket the loop
 * is using.
 */
#include "source/TcpRemoteData.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "files/ImageFiles.h"

namespace {

using tcpremote::Reply;

// Largest piece one receive asks for.
constexpr size_t kReceivePiece = 1024;
// This is how long the loop waits before trying again after a failed reconnect; Stop cuts the wait
// short through wake_.
constexpr auto kReconnectPause = std::chrono::milliseconds(100);

// Splits "a.b.c.d[:port]"; false for a host that is not an IPv4 address or a port outside 1..65535. The
// port stays as it is when the text names none.
bool SplitAddress(const std::string& text, std::string* host, int* port) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    in_addr probe{};
    if (name.empty() || ::inet_pton(AF_INET, name.c_str(), &probe) != 1) return false;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        // More than five digits are refused before the sum is built, so value stays well within
        // int. For example, "99999" is parsed and then refused as above 65535.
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

// Callers pass a host that SplitAddress has already accepted, so the inet_pton result is not
// checked here.
sockaddr_in SocketAddress(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

// Close-on-exec keeps the descriptor from being inherited by child processes.
int NewSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Blocking connect; an interrupted one is waited for to its end.
bool ConnectSocket(int fd, const sockaddr_in& address) {
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINTR) return false;
    // After EINTR the connect carries on in the background. POLLOUT marks its end, and SO_ERROR
    // tells whether it succeeded.
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give an error return instead of SIGPIPE. A zero return
        // counts as failure so the loop cannot spin.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Exactly size bytes, in pieces of at most kReceivePiece; false on an error or when the peer closes first.
bool ReceiveExact(int fd, unsigned char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        // A peer that closes makes recv return 0, which ends the read as a failure instead of
        // looping.
        const size_t piece = std::min(kReceivePiece, size - got);
        const ssize_t n = ::recv(fd, buffer + got, piece, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The length field read whole, then the reply into buffer; false when the reply does not fit capacity.
bool ReceiveReply(int fd, unsigned char* buffer, size_t capacity, size_t* length) {
    unsigned char field[tcpremote::kReplyLengthBytes];
    if (!ReceiveExact(fd, field, sizeof field)) return false;
    const uint64_t n = tcpremote::ParseReplyLength(field, sizeof field);
    // The length is checked before any reply byte lands in buffer. An oversized reply fails the
    // exchange, and StreamLoop then reconnects.
    if (n > capacity) return false;
    if (!ReceiveExact(fd, buffer, static_cast<size_t>(n))) return false;
    *length = static_cast<size_t>(n);
    return true;
}

// Owns one descriptor for a scope. A failed socket() leaves -1, which ConnectSocket refuses and
// the destructor skips.
class Socket {
public:
    Socket() : fd_(NewSocket()) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// 32 bytes hold either format used here with extreme ints; "-2147483648:-2147483648" is 23
// characters.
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

// Stop joins the stream thread first, so the descriptor is closed only after no loop uses it.
CTcpRemoteData::~CTcpRemoteData() {
    Stop();
    if (streamFd_ >= 0) ::close(streamFd_);
}

int CTcpRemoteData::Open(const std::string& address, const std::string& channel, const std::string&,
                         INotifyWindow*, bool, int) {
    // Stopping first ends any running stream before host, port and channel change under it.
    Stop();
    std::string host;
    // The earlier port is kept when the address names none.
    int port = port_;
    if (!SplitAddress(address, &host, &port)) return E_FAIL;
    const int number = tcpremote::ChannelNumber(channel);
    if (number < 0) return E_FAIL;
    host_ = host;
    port_ = port;
    channel_ = number;
    {
        // The trial connection only proves the server answers and is shut down at once; Start
        // makes its own connection.
        Socket probe;
        if (!ConnectSocket(probe.Fd(), SocketAddress(host_, port_))) return E_FAIL;
        ::shutdown(probe.Fd(), SHUT_RDWR);
    }
    stop_ = false;
    state_ = 1;
    // Replays a size or format that was set before any host was known. A size wins over a format,
    // and only a format above 0 is replayed.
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
    // A second Start while the thread exists reports whether it is running instead of starting
    // another thread.
    if (streamThread_.joinable()) return state_ == 2;
    if (state_ != 1) return false;
    const int fd = NewSocket();
    if (!ConnectSocket(fd, SocketAddress(host_, port_))) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    {
        // The descriptor is swapped under socketLock_ so that a Stop arriving now shuts down the
        // one the loop will use.
        std::lock_guard<std::mutex> guard(socketLock_);
        if (streamFd_ >= 0) ::close(streamFd_);
        streamFd_ = fd;
        stop_ = false;
    }
    // The thread receives channel_ by value and reads host_ and port_ once when it starts.
    streamThread_ = std::thread(&CTcpRemoteData::StreamLoop, this, channel_);
    state_ = 2;
    return true;
}

bool CTcpRemoteData::Stop() {
    // shutdown under socketLock_ unblocks a recv or connect in progress, and the notify ends a
    // reconnect pause. join then waits for the loop to return before the descriptor is closed.
    if (streamThread_.joinable() && state_ == 2) {
        {
            std::lock_guard<std::mutex> guard(socketLock_);
            stop_ = true;
            // a receive or a connect in progress returns at once
            if (streamFd_ >= 0) ::shutdown(streamFd_, SHUT_RDWR);
        }
        wake_.notify_all();
        streamThread_.join();
        if (streamFd_ >= 0) ::close(streamFd_);
        streamFd_ = -1;
        state_ = 1;
    } else {
        // When nothing is streaming, taking commandLock_ makes Stop wait until any Command in
        // flight has finished.
        std::lock_guard<std::mutex> waitForCommand(commandLock_);
    }
    return true;
}

int CTcpRemoteData::GetState() {
    return state_;
}

// Sends a frame request and reads a reply, over and over on one socket. Any send or receive
// failure breaks to a new socket. The loop ends only when stop_ is seen.
void CTcpRemoteData::StreamLoop(int channel) {
    std::string request;
    tcpremote::BuildRequest(tcpremote::kFrame, "", channel, &request);
    std::vector<unsigned char> reply(tcpremote::kStreamReplyBytes);
    const sockaddr_in server = SocketAddress(host_, port_);
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(socketLock_);
        fd = streamFd_;
    }
    for (;;) {
        while (!stop_) {
            size_t length = 0;
            if (!SendAll(fd, request) || !ReceiveReply(fd, reply.data(), reply.size(), &length)) break;
            Reply parsed;
            // A reply that does not parse is skipped, and the connection is kept.
            if (tcpremote::ParseReply(reply.data(), length, &parsed)) TakeFrames(reply.data(), parsed);
        }
        if (stop_) return;
        // the connection broke or the peer sent what cannot be taken: a new socket, connected afresh
        const int fresh = NewSocket();
        {
            // The fresh socket is made outside the lock, then swapped in only after stop_ is
            // checked under it. Stop therefore either shuts down this descriptor or has already
            // set stop_.
            std::lock_guard<std::mutex> guard(socketLock_);
            if (stop_) {
                if (fresh >= 0) ::close(fresh);
                return;
            }
            if (streamFd_ >= 0) ::close(streamFd_);
            streamFd_ = fresh;
        }
        fd = fresh;
        if (!ConnectSocket(fd, server)) {
            std::unique_lock<std::mutex> guard(socketLock_);
            // Returns only when stop_ has been set. On timeout the outer loop comes round, the
            // send on the unconnected socket fails, and a new socket is made.
            if (wake_.wait_for(guard, kReconnectPause, [&] { return stop_.load(); })) return;
        }
    }
}

void CTcpRemoteData::TakeFrames(const unsigned char* data, const Reply& reply) {
    // Each frame replaces latest_, so after a reply holding several frames only the last one
    // remains. Decoding runs outside lock_, so readers do not wait on it.
    for (const auto& [offset, length] : reply.frames) {
        cv::Mat image = imaging::DecodeJpegFromMemory(data + offset, length);
        std::lock_guard<std::mutex> guard(lock_);
        latest_ = image;
    }
}

bool CTcpRemoteData::Command(const std::string& host, int port, int channel, int32_t type,
                             const std::string& payload, Reply* reply) {
    // A Command started while another one runs fails at once instead of waiting.
    std::unique_lock<std::mutex> running(commandLock_, std::try_to_lock);
    if (!running.owns_lock()) return false;
    std::string request;
    if (!tcpremote::BuildRequest(type, payload, channel, &request)) return false;
    Socket socket;
    if (!ConnectSocket(socket.Fd(), SocketAddress(host, port))) return false;
    // The buffer has a fixed size; ReceiveReply refuses any reply longer than it.
    unsigned char buffer[tcpremote::kCommandReplyBytes];
    size_t length = 0;
    const bool ok = SendAll(socket.Fd(), request) &&
                    ReceiveReply(socket.Fd(), buffer, sizeof buffer, &length) &&
                    tcpremote::ParseReply(buffer, length, reply);
    ::shutdown(socket.Fd(), SHUT_RDWR);
    return ok;
}

int CTcpRemoteData::SizeQuery(const std::string& host, int port, int channel) {
    // The cache key is host and channel; the port is not part of it. An empty list never counts as
    // cached, so it is asked for again on each call.
    if (host == cacheHost_ && channel == cacheChannel_ && !sizes_.empty())
        return static_cast<int>(sizes_.size());
    cacheHost_ = host;
    cacheChannel_ = channel;
    sizes_.clear();
    Reply reply;
    // On failure sizes_ stays cleared and -1 is returned.
    if (!Command(host, port, channel, tcpremote::kListSizes, "", &reply)) return -1;
    sizes_.insert(sizes_.end(), reply.sizes.begin(), reply.sizes.end());
    return static_cast<int>(sizes_.size());
}

int CTcpRemoteData::SizeQueryOf(const std::string& address, const std::string& channel) {
    std::string host;
    int port = port_;
    if (!SplitAddress(address, &host, &port)) return -1;
    const int number = tcpremote::ChannelNumber(channel);
    // A channel text that ChannelNumber rejects is queried as channel 10.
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
    // Fills sizes_ for the open host first; SizeAt then picks entry format from it.
    if (GetFormatCount() < 0) return -1;
    return SizeAt(sizes_, format, width, height);
}

int CTcpRemoteData::GetFormatSizeOf(const std::string& address, const std::string& channel, int, int format,
                                    int* width, int* height) {
    if (SizeQueryOf(address, channel) < 0) return -1;
    return SizeAt(sizes_, format, width, height);
}

int CTcpRemoteData::GetDeviceCount(const std::string& address, const std::string& channel) {
    // Gives 1 when the server answers a size query and 0 otherwise; it never gives -1.
    return SizeQueryOf(address, channel) < 0 ? 0 : 1;
}

HRESULT CTcpRemoteData::SetResolution(int width, int height) {
    // Before Open there is no host, so the size is stored for Open to replay and 1 is returned.
    if (host_.empty()) {
        pending_ = true;
        pendingWidth_ = width;
        pendingHeight_ = height;
        return 1;
    }
    return SetCommand(tcpremote::kSetSize, Format("%d*%d", width, height));
}

void CTcpRemoteData::GetResolution(int* width, int* height) {
    std::lock_guard<std::mutex> guard(lock_);
    // Gives the size of the last decoded picture. The outputs are left untouched until a picture
    // has arrived.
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
    // The index resolves through the cached size list. For example, entry (1280, 720) is sent as
    // the payload "1280*720".
    if (GetFormatSize(format, &width, &height) != 0) return E_FAIL;
    return SetResolution(width, height);
}

HRESULT CTcpRemoteData::SetCommand(int32_t type, const std::string& payload) {
    if (host_.empty()) return E_FAIL;
    Reply reply;
    return Command(host_, port_, channel_, type, payload, &reply) ? S_OK : E_FAIL;
}

// Returns true whenever the exchange succeeds, even if the reply carries no values of that kind;
// *stored then keeps its earlier contents.
bool CTcpRemoteData::GetCommand(int32_t type, int32_t property, Values* stored) {
    Reply reply;
    if (!Command(host_, port_, channel_, type, Format("%d", property), &reply)) return false;
    if (type == tcpremote::kGetCameraControl && reply.hasCameraControl) *stored = reply.cameraControl;
    if (type == tcpremote::kGetProcAmp && reply.hasProcAmp) *stored = reply.procAmp;
    return true;
}

HRESULT CTcpRemoteData::GetValue(int32_t type, int32_t property, Values* stored, int32_t* value,
                                 int32_t* flags) {
    // Returns S_OK whenever a host is set. value and flags are written only when the query
    // succeeded, from entries 5 and 4 of the stored values.
    if (host_.empty()) return E_FAIL;
    if (GetCommand(type, property, stored)) {
        if (value) *value = (*stored)[5];
        if (flags) *flags = (*stored)[4];
    }
    return S_OK;
}

HRESULT CTcpRemoteData::GetRange(int32_t type, int32_t property, Values* stored, int32_t* min, int32_t* max,
                                 int32_t* step, int32_t* defaultValue, int32_t* flags) {
    if (host_.empty()) return E_FAIL;
    if (GetCommand(type, property, stored)) {
        // Entries 0 to 4 go to min, max, step, default and flags in that order, and null outputs
        // are skipped.
        int32_t* outputs[] = {min, max, step, defaultValue, flags};
        for (size_t i = 0; i < std::size(outputs); ++i)
            if (outputs[i]) *outputs[i] = (*stored)[i];
    }
    return S_OK;
}

HRESULT CTcpRemoteData::SetCameraControl(int32_t property, int32_t value) {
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
    // The payload is "property:value"; for example, property 3 with value -5 becomes "3:-5".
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
    // clone copies the pixels, so the caller's image stays the same when the stream later replaces
    // latest_.
    return latest_.clone();
}

bool CTcpRemoteData::GetFrame(CDPrgb24* frame) {
    std::lock_guard<std::mutex> guard(lock_);
    // Holding lock_ keeps the stream from replacing latest_ while it is being copied.
    return SetFrameFromImage(latest_, frame);
}
