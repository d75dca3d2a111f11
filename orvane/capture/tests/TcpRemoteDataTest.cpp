// The TCP remote source against a server in the test on 127.0.0.1 (an ephemeral port): the bytes of its
// requests, what it takes from replies, hostile replies, the stream's reconnects and Stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "ControllerTestSupport.h"
#include "frame/DPrgb24.h"
#include "source/network/TcpRemoteData.h"

using ctltest::WaitUntil;
using namespace std::chrono_literals;

namespace {

// A socket listening on 127.0.0.1 at a port the system chose (*port); -1 when it cannot be made.
int ListenOnLoopback(int backlog, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// The source's time-outs, one of them made short, so a test of it needs no real 3 or 5 seconds. Only what
// the source waits for gets shorter (connections that must succeed keep the full time): the tests wait for
// conditions.
CTcpRemoteData::Timeouts ShortReplyTimeout() {
    CTcpRemoteData::Timeouts t;
    t.reply = 100ms;
    return t;
}
CTcpRemoteData::Timeouts ShortConnectTimeout() {
    CTcpRemoteData::Timeouts t;
    t.connect = 100ms;
    return t;
}

// Runs call on a thread of its own: true when it returns within the hang guard. When it does not, release
// is called to free it, and false comes back once it has returned.
bool ReturnsInTime(const std::function<void()>& call, const std::function<void()>& release) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const bool inTime = returned.wait_for(testsupport::HangGuard()) == std::future_status::ready;
    if (!inTime) release();
    worker.join();
    return inTime;
}

// A listening socket on 127.0.0.1 that takes connections only when the test accepts them. Once Fill() has
// queued one that nobody takes, the kernel drops every further connection attempt unanswered, so a
// connect to it hangs (as to a server that is switched off behind a firewall).
class UnansweredListener {
public:
    UnansweredListener() : fd_(ListenOnLoopback(0, &port_)) {}
    ~UnansweredListener() {
        Close();
        for (int fd : held_) ::close(fd);
    }
    bool Ok() const { return fd_ >= 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Takes the next queued connection and keeps it open (-1 when there is none).
    int Accept() {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) held_.push_back(fd);
        return fd;
    }
    // Queues a connection of the test's own that nobody takes: the queue is full from then on.
    bool Fill() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        held_.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Stops listening: hanging connection attempts are refused at their next try.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int port_ = 0;
    int fd_ = -1;
    std::vector<int> held_;
};

std::string Int32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}
int32_t ReadInt32(const std::string& s, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return static_cast<int32_t>(u);
}
std::string Record(int32_t type, const std::string& payload) {
    return Int32(type) + Int32(static_cast<int32_t>(payload.size())) + payload;
}
// A reply: the 12-digit length field and the body.
std::string Reply(const std::string& body) {
    char field[16];
    std::snprintf(field, sizeof field, "%012zu", body.size());
    return std::string(field, 12) + body;
}
std::string Jpeg(int width, int height) {
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(20, 120, 220));
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", picture, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// One request as the server read it.
struct Request {
    int connection = 0;  // 1-based, in accept order
    int peerPort = 0;
    std::string raw;  // the 4-byte length field and the body
    int32_t type = -1;
    std::string payload;
    int32_t channel = -1;  // the trailer's type
};

// What the server does with a request: send these bytes (in the given pieces), then keep the
// connection, close it, reset it (an RST instead of an orderly close), or hold it without reading until
// the server stops.
struct Answer {
    std::vector<std::string> pieces;
    enum { Keep, Close, Reset, Hold } then = Keep;
};

class TestServer {
public:
    using Handler = std::function<Answer(const Request&)>;

    explicit TestServer(Handler handler) : handler_(std::move(handler)) {
        listen_ = ListenOnLoopback(16, &port_);
        ok_ = listen_ >= 0;
        if (ok_) acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~TestServer() { Shut(); }

    bool Ok() const { return ok_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    int Connections() {
        std::lock_guard<std::mutex> guard(lock_);
        return connections_;
    }
    // Stops listening and ends every connection.
    void Shut() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) return;
            stopping_ = true;
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        released_.notify_all();
        if (listen_ >= 0) ::shutdown(listen_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        for (auto& t : workers_) t.join();
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
    }

private:
    void AcceptLoop() {
        for (;;) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            open_.push_back(fd);
            const int number = ++connections_;
            workers_.emplace_back(
                [this, fd, number, port = ntohs(peer.sin_port)] { Serve(fd, number, port); });
        }
    }
    static bool ReadExact(int fd, std::string* out, size_t n) {
        out->resize(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd, out->data() + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    void Serve(int fd, int number, int peerPort) {
        for (;;) {
            std::string field, body;
            if (!ReadExact(fd, &field, 4)) break;
            const size_t length = std::strtoul(field.c_str(), nullptr, 10);
            if (length > 64 || !ReadExact(fd, &body, length)) break;
            Request request;
            request.connection = number;
            request.peerPort = peerPort;
            request.raw = field + body;
            if (body.size() >= 8) {
                request.type = ReadInt32(body, 0);
                const size_t n = static_cast<size_t>(std::max(0, ReadInt32(body, 4)));
                request.payload = body.substr(8, n);
                if (body.size() >= 8 + n + 4) request.channel = ReadInt32(body, 8 + n);
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(request);
            }
            const Answer answer = handler_(request);
            for (const std::string& piece : answer.pieces)
                if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
            if (answer.then == Answer::Close) break;
            if (answer.then == Answer::Reset) {
                const linger abort{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                std::lock_guard<std::mutex> guard(lock_);
                open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
                ::close(fd);
                return;
            }
            if (answer.then == Answer::Hold) {
                std::unique_lock<std::mutex> guard(lock_);
                released_.wait(guard, [&] { return stopping_; });
                break;
            }
        }
        ::shutdown(fd, SHUT_RDWR);
        std::lock_guard<std::mutex> guard(lock_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
        ::close(fd);
    }

    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    bool ok_ = false;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::vector<int> open_;
    std::vector<Request> requests_;
    int connections_ = 0;
};

// A server that answers every kind of request the way a good server does; frames only on the first
// request of a stream connection, which it then holds.
Answer GoodServer(const Request& r) {
    switch (r.type) {
        case 0:
            return {{Reply(Record(0, "1600*1200") + Record(0, "640*480"))}};
        case 1:
            return {{Reply(Record(1, Jpeg(40, 30)))}, Answer::Hold};
        case 3:
            return {{Reply(Record(3, "-10:10:1:0:2:-5"))}};
        case 5:
            return {{Reply(Record(5, "1:2:3:4:5:6"))}};
        default:
            return {{Reply("")}};
    }
}

TEST(TcpRemote, FrameRequestsAreExactBytesAndFramesBecomeTheLatestImage) {
    TestServer server(GoodServer);
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData s;
    ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));
    EXPECT_EQ(1, s.GetState());
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(2, s.GetState());
    ASSERT_TRUE(WaitUntil([&] { return !s.GetImage().empty(); }));

    const std::vector<Request> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    const std::string body = Record(1, "    ") + Record(10, "    ");
    EXPECT_EQ(std::string("24\0\0", 4) + body, requests[0].raw);
    EXPECT_EQ(24u, body.size());
    EXPECT_EQ(2, requests[0].connection);  // the first one was Open's test connection

    int w = 0, h = 0;
    s.GetResolution(&w, &h);
    EXPECT_EQ(40, w);
    EXPECT_EQ(30, h);
    CDPrgb24 frame;
    ASSERT_TRUE(s.GetFrame(&frame));
    ASSERT_TRUE(frame.GetSize(&w, &h));
    EXPECT_EQ(40, w);
    EXPECT_EQ(30, h);
    EXPECT_TRUE(s.Stop());  // the held stream connection: Stop wakes the receive
    EXPECT_EQ(1, s.GetState());
}

TEST(TcpRemote, ChannelTextsAndTheirTrailers) {
    TestServer server(GoodServer);
    ASSERT_TRUE(server.Ok());
    struct Row {
        const char* channel;
        int open;
        int32_t trailer;  // of the size query asked with this channel text
    };
    const Row rows[] = {{"2", 0, 21}, {"1", 0, 11}, {"20", 0, 20}, {"3", E_FAIL, 10}, {"", E_FAIL, 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        CTcpRemoteData s;
        EXPECT_EQ(row.open, s.Open(server.Address(), row.channel, "", nullptr, false, 0));
        ASSERT_EQ(2, s.GetFormatCountOf(server.Address(), row.channel, 0));
        EXPECT_EQ(row.trailer, server.Requests().back().channel);
    }
    CTcpRemoteData s;
    ASSERT_EQ(0, s.Open(server.Address(), "2", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().back().type == 1; }));
    EXPECT_EQ(21, server.Requests().back().channel);
}

TEST(TcpRemote, SizeQueriesAreKeptPerAddressAndChannel) {
    TestServer server(GoodServer);
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData s;
    EXPECT_EQ(-1, s.GetFormatCount());  // no address stored
    int w = 0, h = 0;
    EXPECT_EQ(-1, s.GetFormatSize(0, &w, &h));
    EXPECT_EQ(2, s.GetFormatCountOf(server.Address(), "10", 0));
    EXPECT_EQ(0, s.GetFormatSizeOf(server.Address(), "10", 0, 1, &w, &h));
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    EXPECT_EQ(-1, s.GetFormatSizeOf(server.Address(), "10", 0, 2, &w, &h));
    EXPECT_EQ(1, s.GetDeviceCount(server.Address(), "10"));
    EXPECT_EQ(1, server.Connections());  // answered from the kept list
    const Request query = server.Requests().back();
    EXPECT_EQ(0, query.type);
    EXPECT_EQ("    ", query.payload);
    EXPECT_EQ(2, s.GetFormatCountOf(server.Address(), "11", 0));  // another channel asks again
    EXPECT_EQ(2, server.Connections());

    TestServer none([](const Request&) { return Answer{{}, Answer::Close}; });
    ASSERT_TRUE(none.Ok());
    EXPECT_EQ(0, s.GetDeviceCount(none.Address(), "10"));
    EXPECT_EQ(-1, s.GetFormatCountOf(none.Address(), "10", 0));
}

TEST(TcpRemote, ControlsAndProcAmpCarryTheirTextsAndCopyOnlyWhatAServerReplied) {
    bool answering = true;
    std::mutex lock;
    TestServer server([&](const Request& r) {
        std::lock_guard<std::mutex> guard(lock);
        return answering ? GoodServer(r) : Answer{{}, Answer::Close};
    });
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData s;
    int32_t value = 77, flags = 77, min = 77, max = 77, step = 77, def = 77;
    // nothing before Open
    EXPECT_EQ(E_FAIL, s.GetCameraControl(4, &value, &flags));
    EXPECT_EQ(E_FAIL, s.SetCameraControl(4, 1));
    EXPECT_EQ(E_FAIL, s.GetProcAmp(0, &value, &flags));
    EXPECT_EQ(77, value);
    ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));

    EXPECT_EQ(0, s.GetProcAmp(0, &value, &flags));
    EXPECT_EQ(std::string("\x05\0\0\0", 4), server.Requests().back().raw.substr(4, 4));
    EXPECT_EQ("0   ", server.Requests().back().payload);
    EXPECT_EQ(6, value);
    EXPECT_EQ(5, flags);
    EXPECT_EQ(0, s.GetCameraControlRange(4, &min, &max, &step, &def, &flags));
    EXPECT_EQ(3, server.Requests().back().type);
    EXPECT_EQ("4   ", server.Requests().back().payload);
    EXPECT_EQ(-10, min);
    EXPECT_EQ(10, max);
    EXPECT_EQ(1, step);
    EXPECT_EQ(0, def);
    EXPECT_EQ(2, flags);
    EXPECT_EQ(0, s.SetCameraControl(4, -3));
    EXPECT_EQ("4:-3", server.Requests().back().payload);
    int32_t amp = 128;
    EXPECT_EQ(0, s.SetProcAmp(1, &amp));
    EXPECT_EQ(6, server.Requests().back().type);
    EXPECT_EQ("1:128", server.Requests().back().payload);
    amp = INT32_MIN;
    EXPECT_EQ(E_FAIL, s.SetProcAmp(INT32_MIN, &amp));  // the payload would not fit its 20 bytes

    {
        std::lock_guard<std::mutex> guard(lock);
        answering = false;
    }
    value = flags = 55;
    EXPECT_EQ(0, s.GetCameraControl(4, &value, &flags));  // failed: 0 all the same, nothing copied
    EXPECT_EQ(55, value);
    EXPECT_EQ(55, flags);
    EXPECT_EQ(E_FAIL, s.SetCameraControl(4, 1));
    EXPECT_EQ(E_FAIL, s.SetResolution(800, 600));
}

TEST(TcpRemote, RequestsBeforeOpenWaitForIt) {
    TestServer server(GoodServer);
    ASSERT_TRUE(server.Ok());
    struct Row {
        std::function<HRESULT(CTcpRemoteData&)> before;
        std::string sent;  // the type 2 payload Open sends, or empty
    };
    const Row rows[] = {
        {[](CTcpRemoteData& s) { return s.SetResolution(1600, 1200); }, "1600*1200"},
        {[](CTcpRemoteData& s) { return s.SetFormatIndex(1); }, "640*480"},
        {[](CTcpRemoteData& s) { return s.SetFormatIndex(0); }, ""},  // format 0 is not sent
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent);
        CTcpRemoteData s;
        EXPECT_EQ(1, row.before(s));
        const size_t before = server.Requests().size();
        ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));
        const std::vector<Request> requests = server.Requests();
        std::string sent;
        for (size_t i = before; i < requests.size(); ++i)
            if (requests[i].type == 2) sent = requests[i].payload;
        EXPECT_EQ(row.sent, sent);
    }
}

TEST(TcpRemote, HostileCommandRepliesAreRefused) {
    const std::string good = Record(0, "640*480");
    struct Row {
        const char* name;
        Answer answer;
        int count;  // what GetFormatCountOf gives
    };
    const Row rows[] = {
        {"good", {{Reply(good)}}, 1},
        {"length field in two pieces", {{"0000", "00000015" + good}}, 1},
        {"larger than the buffer", {{Reply(good + Record(1, std::string(1010, 'j')))}}, -1},
        {"negative record length", {{Reply(good + Int32(1) + Int32(-16) + std::string(16, 'x'))}}, -1},
        {"record past the end", {{Reply(good + Int32(1) + Int32(500) + "xx")}}, -1},
        {"record header cut", {{Reply(good + "\x01\x00")}}, -1},
        {"body cut short", {{"000000000100" + good}, Answer::Close}, -1},
        {"length field cut short", {{"00000"}, Answer::Close}, -1},
        {"size text too long", {{Reply(Record(0, "123456*12345"))}}, -1},
        {"closed at once", {{}, Answer::Close}, -1},
        {"reset at once", {{}, Answer::Reset}, -1},
        {"reset after the reply", {{Reply(good)}, Answer::Reset}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestServer server([&](const Request&) { return row.answer; });
        ASSERT_TRUE(server.Ok());
        CTcpRemoteData s;
        EXPECT_EQ(row.count, s.GetFormatCountOf(server.Address(), "10", 0));
    }

    // a refused reply leaves the values of the last good one
    int replies = 0;
    TestServer server([&](const Request&) {
        return ++replies == 1 ? Answer{{Reply(Record(3, "1:2:3:4:5:6"))}}
                              : Answer{{Reply(Record(3, std::string(128, '7')))}};
    });
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData s;
    ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));
    int32_t value = 0, flags = 0;
    EXPECT_EQ(0, s.GetCameraControl(4, &value, &flags));
    EXPECT_EQ(6, value);
    value = 0;
    EXPECT_EQ(0, s.GetCameraControl(4, &value, &flags));
    EXPECT_EQ(0, value);
}

TEST(TcpRemote, StreamDropsARefusedReplyAndReconnectsWithANewSocket) {
    std::mutex lock;
    int frames = 0;
    TestServer server([&](const Request& r) {
        if (r.type != 1) return GoodServer(r);
        std::lock_guard<std::mutex> guard(lock);
        switch (++frames) {
            case 1:  // more than the stream's buffer: refused, the connection is dropped
                return Answer{{"000003689601"}, Answer::Hold};
            case 2:  // the peer goes away after one good frame
                return Answer{{Reply(Record(1, Jpeg(24, 16)))}, Answer::Close};
            default:
                return Answer{{Reply(Record(1, Jpeg(40, 30)))}, Answer::Hold};
        }
    });
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData s;
    ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(WaitUntil([&] { return s.GetImage().cols == 40; }));
    std::vector<int> streamPorts;
    for (const Request& r : server.Requests())
        if (r.type == 1) streamPorts.push_back(r.peerPort);
    ASSERT_EQ(3u, streamPorts.size());
    EXPECT_EQ(4, server.Connections());  // the test connection and three stream connections
    EXPECT_NE(streamPorts[0], streamPorts[1]);
    EXPECT_NE(streamPorts[1], streamPorts[2]);
    EXPECT_TRUE(s.Stop());
}

TEST(TcpRemote, PeersThatResetTheStreamNeitherKillNorStopIt) {
    std::mutex lock;
    int frames = 0;
    TestServer server([&](const Request& r) {
        if (r.type != 1) return GoodServer(r);
        std::lock_guard<std::mutex> guard(lock);
        return ++frames < 5 ? Answer{{Reply(Record(1, Jpeg(24, 16)))}, Answer::Reset}
                            : Answer{{Reply(Record(1, Jpeg(40, 30)))}, Answer::Hold};
    });
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData s;
    ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());
    EXPECT_TRUE(WaitUntil([&] { return s.GetImage().cols == 40; }));
    EXPECT_TRUE(s.Stop());
}

TEST(TcpRemote, StopEndsAStreamThatKeepsFailingToReconnect) {
    auto server = std::make_unique<TestServer>([](const Request& r) {
        return r.type == 1 ? Answer{{}, Answer::Close} : GoodServer(r);
    });
    ASSERT_TRUE(server->Ok());
    CTcpRemoteData s;
    ASSERT_EQ(0, s.Open(server->Address(), "10", "", nullptr, false, 0));
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(WaitUntil([&] { return server->Requests().size() >= 2; }));
    server.reset();  // nothing listens any more: every reconnect fails
    EXPECT_TRUE(s.Stop());
    EXPECT_EQ(1, s.GetState());
    EXPECT_TRUE(s.GetImage().empty());
}

TEST(TcpRemote, OpenTakesOnlyAnIpv4AddressWithAValidPort) {
    TestServer server(GoodServer);
    ASSERT_TRUE(server.Ok());
    const std::string port = std::to_string(std::stoi(server.Address().substr(10)));
    const std::string rows[] = {"127.0.0.1:0",     "127.0.0.1:65536", "127.0.0.1:-1",
                                "127.0.0.1:",      "127.0.0.1:6x",    "localhost:" + port,
                                "127.0.0:" + port, ":" + port,        "127.0.0.1:1234567"};
    for (const std::string& address : rows) {
        SCOPED_TRACE(address);
        CTcpRemoteData s;
        EXPECT_EQ(E_FAIL, s.Open(address, "10", "", nullptr, false, 0));
        EXPECT_EQ(0, s.GetState());
        EXPECT_EQ(E_FAIL, s.SetCameraControl(4, 1));  // nothing stored
    }
    EXPECT_EQ(0, server.Connections());
    CTcpRemoteData s;
    EXPECT_EQ(0, s.Open("127.0.0.1:" + port, "10", "", nullptr, false, 0));
}

// --- peers that do not answer ---

TEST(TcpRemote, CommandsToAPeerThatNeverAnswersFailAfterTheReplyTimeOut) {
    TestServer server([](const Request&) { return Answer{{}, Answer::Hold}; });
    ASSERT_TRUE(server.Ok());
    const std::function<void(CTcpRemoteData&)> calls[] = {
        [&](CTcpRemoteData& s) { EXPECT_EQ(-1, s.GetFormatCountOf(server.Address(), "10", 0)); },
        [&](CTcpRemoteData& s) { EXPECT_EQ(0, s.GetDeviceCount(server.Address(), "10")); },
        [&](CTcpRemoteData& s) {
            ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));
            int32_t value = 77, flags = 77;
            EXPECT_EQ(0, s.GetCameraControl(4, &value, &flags));
            EXPECT_EQ(77, value);
            EXPECT_EQ(E_FAIL, s.SetCameraControl(4, 1));
            EXPECT_EQ(E_FAIL, s.SetResolution(640, 480));
        },
    };
    for (const auto& call : calls) {
        CTcpRemoteData s;
        s.SetTimeouts(ShortReplyTimeout());
        EXPECT_TRUE(ReturnsInTime([&] { call(s); }, [&] { server.Shut(); }));
    }
    EXPECT_GE(server.Requests().size(), 5u);  // each command's request arrived; no reply came
}

TEST(TcpRemote, ConnectingToAServerThatDoesNotAnswerTimesOut) {
    UnansweredListener server;
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData opened;
    ASSERT_EQ(0, opened.Open(server.Address(), "10", "", nullptr, false, 0));
    ASSERT_GE(server.Accept(), 0);  // the test connection
    ASSERT_TRUE(server.Fill());

    opened.SetTimeouts(ShortConnectTimeout());
    CTcpRemoteData fresh;
    fresh.SetTimeouts(ShortConnectTimeout());
    const auto connectAll = [&] {
        EXPECT_EQ(E_FAIL, fresh.Open(server.Address(), "10", "", nullptr, false, 0));
        EXPECT_EQ(0, fresh.GetState());
        EXPECT_FALSE(opened.Start());
        EXPECT_EQ(1, opened.GetState());
        EXPECT_EQ(E_FAIL, opened.SetCameraControl(4, 1));
    };
    EXPECT_TRUE(ReturnsInTime(connectAll, [&] { server.Close(); }));
}

// Stop lands while the stream thread has made a new socket for a reconnect and has not begun to connect
// it; the server then lets the connection attempt hang. Stop still ends the thread.
TEST(TcpRemote, StopDuringAReconnectEndsTheStream) {
    UnansweredListener server;
    ASSERT_TRUE(server.Ok());
    CTcpRemoteData s;
    std::mutex lock;
    std::condition_variable changed;
    bool reconnecting = false;
    s.SetBeforeReconnect([&](const std::atomic<bool>& stopping) {
        {
            std::lock_guard<std::mutex> guard(lock);
            reconnecting = true;
        }
        changed.notify_all();
        WaitUntil([&] { return stopping.load(); });
    });
    ASSERT_EQ(0, s.Open(server.Address(), "10", "", nullptr, false, 0));
    ASSERT_GE(server.Accept(), 0);  // the test connection
    ASSERT_TRUE(s.Start());
    int stream = -1;
    ASSERT_TRUE(WaitUntil([&] { return (stream = server.Accept()) >= 0; }));
    ASSERT_TRUE(server.Fill());
    ::shutdown(stream, SHUT_RDWR);  // the stream breaks: the thread connects anew
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(testsupport::WaitUntil(guard, changed, [&] { return reconnecting; }));
    }
    const auto stop = [&] { EXPECT_TRUE(s.Stop()); };
    EXPECT_TRUE(ReturnsInTime(stop, [&] { server.Close(); }));
    EXPECT_EQ(1, s.GetState());
}

}  // namespace
