#pragma once
// A window's place on the message bus (MessageBus.h): registering a title makes the window findable by
// FindWindow; sends and posts to it run its handler, bring-to-front requests its bring-to-front action.
//
// The object belongs to the thread that created it, which must run a Qt event loop: requests from other
// programs and other threads are served there, one at a time, in the order they arrive (a handler may
// open a modal dialog; requests on other connections are then served by its nested loop, those on the
// same connection once the handler has returned). Connections from processes of another user are dropped
// unread.
//
// The window stays on the bus for as long as it is registered:
// - a registration that fails (no usable bus folder, no socket) is reported as a Qt warning and tried
//   again every Timing::registerRetry until it succeeds or the window unregisters;
// - when a connection cannot be accepted (the process is out of file descriptors or memory) the window
//   keeps listening and accepts again after Timing::acceptRetry; the connections waiting meanwhile are
//   served then; a listening socket that fails otherwise is replaced by a new one;
// - a connection whose next request has not arrived whole within Timing::idleTimeout of the connect or
//   of the request before (a request sent in part, one trickled in a byte at a time, or nothing at all)
//   is dropped, as is one whose replies, unread by its client, exceed kMaxUnsentReplyBytes, or
//   one that sends what is not a request.
//
// A program ended by SIGTERM or SIGINT removes its windows' sockets first, then ends as the signal would
// have ended it (an earlier handler of the program runs instead; an ignored signal stays ignored).
//
// A typical main window:
//   bus_.SetHandler([this](uint32_t msg, int64_t w, int64_t l) { return OnBusMessage(msg, w, l); });
//   bus_.SetBringToFront([this] { showNormal(); raise(); activateWindow(); });
//   bus_.Register(windowTitle().toStdString());
#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace platform::winmsg {

class BusWindow : public QObject {
    Q_OBJECT

public:
    // Runs for every sent or posted message; a send returns its result to the sender (a post drops it).
    using Handler = std::function<int64_t(uint32_t msg, int64_t wParam, int64_t lParam)>;

    // Replies a client has not read yet that one connection may hold (the kernel's socket buffer comes on
    // top): about 3,600 replies.
    static constexpr size_t kMaxUnsentReplyBytes = 64 * 1024;

    // How long the window waits; tests shorten them (SetTiming).
    struct Timing {
        std::chrono::milliseconds idleTimeout{10000};
        std::chrono::milliseconds acceptRetry{1000};
        std::chrono::milliseconds registerRetry{5000};
    };

    explicit BusWindow(QObject* parent = nullptr);
    ~BusWindow() override;  // unregisters

    // Registers the window under title (UTF-8), replacing an earlier registration of this object. False
    // when the bus folder cannot be used or the socket cannot be made: the problem is reported and the
    // registration is tried again on this object's thread.
    bool Register(const std::string& title);
    // Leaves the bus and stops trying to register.
    void Unregister();
    bool IsRegistered() const;
    // The title registered or waiting to be registered (empty after Unregister).
    const std::string& Title() const { return title_; }
    // The socket this window listens on (empty when not registered).
    const std::string& SocketPath() const { return socketPath_; }

    // Without a handler every message is answered with 0.
    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    void SetBringToFront(std::function<void()> action) { bringToFront_ = std::move(action); }
    // Applies to connections accepted and retries scheduled from now on.
    void SetTiming(const Timing& timing) { timing_ = timing; }

    // Runs the handler as a send would (used for sends from the window's own thread).
    int64_t Dispatch(uint32_t msg, int64_t wParam, int64_t lParam);

private:
    struct Connection {
        std::string buffer;  // bytes of a request not complete yet
        QTimer* idle = nullptr;
        bool serving = false;  // a request of this connection is being handled
    };

    // Makes the listening socket; false with the reason in *problem.
    bool Listen(std::string* problem);
    void StopListening();
    void RetryRegister();
    void ScheduleRegister(const std::string& problem);
    void OnAcceptReady();
    void Adopt(int fd);
    void Serve(QLocalSocket* socket);
    void Drop(QLocalSocket* socket, const char* why);
    void Forget(QLocalSocket* socket);

    std::string title_;
    std::string socketPath_;
    bool wanted_ = false;      // Register was called and Unregister was not
    std::string lastProblem_;  // the last registration problem reported
    bool acceptStalled_ = false;
    int listenFd_ = -1;
    QSocketNotifier* acceptNotifier_ = nullptr;
    QTimer* registerTimer_ = nullptr;
    QTimer* acceptTimer_ = nullptr;
    Timing timing_;
    Handler handler_;
    std::function<void()> bringToFront_;
    std::map<QLocalSocket*, Connection> connections_;
};

}  // namespace platform::winmsg
