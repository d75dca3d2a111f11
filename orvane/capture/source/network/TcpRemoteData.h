#pragma once
// The capture source of a camera served by a remote capture server over TCP (TcpRemoteProtocol.h).
// Start connects a stream socket and runs a stream thread that asks for one frame after another, decodes
// each JPEG into the latest image (IGrabData) and, when the connection breaks, connects again with a new
// socket every 100 ms until the source is stopped. Sizes, camera controls and proc-amp properties are
// one-shot commands, each on a connection of its own, run on the calling thread one at a time (a command
// asked for while another runs fails at once).
//
// Ids: the server address "a.b.c.d" or "a.b.c.d:port" (port 1..65535; without one the source's port,
// 6000 until an Open names another) and the channel text ("10", "11", "20", "21"; "1" and "2" stand for
// 11 and 21). Open fails with E_FAIL for an address that is not an IPv4 address with a valid port, for
// another channel, or when the server does not accept a test connection.
//
// Replies are untrusted: a reply longer than its buffer (3,689,600 bytes for the stream, 1,024 for a
// command) or malformed (ParseReply) is refused as a whole. On the stream, a reply longer than the buffer
// drops the connection (its bytes cannot be skipped), which is then made again; a malformed one is read
// to its end and passed over. A refused command reply fails the command, so nothing of it is kept. Sends
// never raise SIGPIPE. Frames that do not decode leave an empty latest image.
//
// Results: before Open, SetResolution and SetFormatIndex keep the request for the next Open and return 1,
// the camera-control and proc-amp operations return E_FAIL, the format queries without an address -1. Set
// operations return 0 or E_FAIL; get operations return 0 and copy the server's values only when the
// command succeeded. Size queries keep the list of the last address (without port) and channel asked.
//
// Time-outs: a connection is given kConnectTimeout to be made (Open's test connection, Start's stream
// connection, each command's, each reconnect of the stream), and a command's reply kReplyTimeout to arrive
// whole once connected; a peer that does neither fails the operation instead of holding the calling
// thread. The stream waits for its frames without a time-out: Stop ends that wait.
//
// Threads: the operations belong to one controlling thread. Stop ends the stream thread from wherever it
// waits (a send, a receive, a connect, the pause between reconnects): the thread waits on a wake-up event
// besides its socket, so a Stop that comes before a wait has begun is seen as well. Then Stop joins it. A
// command runs on the calling thread; Stop from another thread waits for it (at most its time-outs). The
// latest image is guarded by the source lock.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "source/network/GrabData.h"
#include "source/network/TcpRemoteProtocol.h"
#include "source/VideoBaseClass.h"

class CTcpRemoteData : public CVideoBaseClass, public IGrabData {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};
    static constexpr std::chrono::milliseconds kReplyTimeout{5000};
    struct Timeouts {
        std::chrono::milliseconds connect = kConnectTimeout;
        std::chrono::milliseconds reply = kReplyTimeout;
    };
    // Runs on the stream thread after it made a new socket to reconnect and before it connects it; stopping
    // is the flag Stop sets.
    using ReconnectHook = std::function<void(const std::atomic<bool>& stopping)>;

    CTcpRemoteData();
    ~CTcpRemoteData() override;

    // Test seams: shorter time-outs (for the operations that follow), and a call at the reconnect where a
    // Stop may land (set before Start).
    void SetTimeouts(const Timeouts& timeouts) { timeouts_ = timeouts; }
    void SetBeforeReconnect(ReconnectHook hook) { beforeReconnect_ = std::move(hook); }

    int Open(const std::string& address, const std::string& channel, const std::string& nameOrInstance,
             INotifyWindow* notify, bool stillCapture, int index) override;
    bool Start() override;
    bool Stop() override;
    int GetState() override;

    int GetFormatCount() override;
    int GetFormatCountOf(const std::string& address, const std::string& channel, int index) override;
    int GetFormatSize(int format, int* width, int* height) override;
    int GetFormatSizeOf(const std::string& address, const std::string& channel, int index, int format,
                        int* width, int* height) override;
    // 1 when the size query succeeds, else 0.
    int GetDeviceCount(const std::string& address, const std::string& channel) override;

    HRESULT SetResolution(int width, int height) override;
    // The latest image's size; unchanged when there is none.
    void GetResolution(int* width, int* height) override;
    HRESULT SetFormatIndex(int format) override;

    HRESULT SetCameraControl(int32_t property, int32_t value) override;
    HRESULT GetCameraControl(int32_t property, int32_t* value, int32_t* flags) override;
    HRESULT GetCameraControlRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                                  int32_t* defaultValue, int32_t* flags) override;
    HRESULT SetProcAmp(int32_t property, int32_t* value) override;
    HRESULT GetProcAmp(int32_t property, int32_t* value, int32_t* flags) override;
    HRESULT GetProcAmpRange(int32_t property, int32_t* min, int32_t* max, int32_t* step,
                            int32_t* defaultValue, int32_t* flags) override;

    bool GetFrame(CDPrgb24* frame) override;
    cv::Mat GetImage() override;

private:
    using Values = std::array<int32_t, 6>;  // minimum, maximum, step, default, flags, current

    // One request and its reply on a connection of its own; false when another command runs, the request
    // cannot be built, the connection or a transfer fails, or the reply is refused.
    bool Command(const std::string& host, int port, int channel, int32_t type, const std::string& payload,
                 tcpremote::Reply* reply);
    // The size list for host and channel (from the cache, else by a type 0 command); -1 when the command
    // fails.
    int SizeQuery(const std::string& host, int port, int channel);
    int SizeQueryOf(const std::string& address, const std::string& channel);
    HRESULT SetCommand(int32_t type, const std::string& payload);
    // A read command (type 3 or 5) for property: true when it succeeded, *stored then holding the values
    // the reply carried (or those of an earlier reply when it carried none).
    bool GetCommand(int32_t type, int32_t property, Values* stored);
    // E_FAIL before Open, else 0, with the stored values copied out when the command succeeded.
    HRESULT GetValue(int32_t type, int32_t property, Values* stored, int32_t* value, int32_t* flags);
    HRESULT GetRange(int32_t type, int32_t property, Values* stored, int32_t* min, int32_t* max,
                     int32_t* step, int32_t* defaultValue, int32_t* flags);
    // Runs the stream on the connected socket fd until the wake-up event wakeFd is signalled.
    void StreamLoop(int fd, int wakeFd, int channel, std::chrono::milliseconds connectTimeout);
    void TakeFrames(const unsigned char* data, const tcpremote::Reply& reply);

    int channel_ = 10;
    std::string host_;  // empty until an Open stored an address
    int port_ = tcpremote::kDefaultPort;

    std::string cacheHost_;
    int cacheChannel_ = -1;
    std::vector<std::pair<int, int>> sizes_;

    Timeouts timeouts_;
    ReconnectHook beforeReconnect_;

    int state_ = 0;
    std::atomic<bool> stop_{false};
    std::thread streamThread_;
    int wakeFd_ = -1;         // the stream thread's wake-up event (an eventfd) while it runs
    std::mutex commandLock_;  // held while a command runs

    std::mutex lock_;  // guards latest_
    cv::Mat latest_;

    bool pending_ = false;
    int pendingWidth_ = -1;
    int pendingHeight_ = -1;
    int pendingFormat_ = -1;

    Values cameraValues_{};
    Values procAmpValues_{};
};
