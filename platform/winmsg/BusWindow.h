#pragma once
// A window's place on the message bus (MessageBus.h): registering a title makes the window findable by
// FindWindow; sends and posts to it run its handler, bring-to-front requests its bring-to-front action.
//
// The object belongs to the thread that created it, which must run a Qt event loop: requests from other
// programs and other threads are served there, one at a time, in the order they arrive (a handler may
// open a modal dialog; other requests are then served by its nested loop). Connections from processes of
// another user are dropped unread.
//
// A typical main window:
//   bus_.SetHandler([this](uint32_t msg, int64_t w, int64_t l) { return OnBusMessage(msg, w, l); });
//   bus_.SetBringToFront([this] { showNormal(); raise(); activateWindow(); });
//   bus_.Register(windowTitle().toStdString());
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace platform::winmsg {

class BusWindow : public QObject {
    Q_OBJECT

public:
    // Runs for every sent or posted message; a send returns its result to the sender (a post drops it).
    using Handler = std::function<int64_t(uint32_t msg, int64_t wParam, int64_t lParam)>;

    explicit BusWindow(QObject* parent = nullptr);
    ~BusWindow() override;  // unregisters

    // Registers the window under title (UTF-8), replacing an earlier registration of this object. False
    // when the bus folder cannot be used or the socket cannot be made.
    bool Register(const std::string& title);
    void Unregister();
    bool IsRegistered() const;
    const std::string& Title() const { return title_; }
    // The socket this window listens on (empty when not registered).
    const std::string& SocketPath() const { return socketPath_; }

    // Without a handler every message is answered with 0.
    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    void SetBringToFront(std::function<void()> action) { bringToFront_ = std::move(action); }

    // Runs the handler as a send would (used for sends from the window's own thread).
    int64_t Dispatch(uint32_t msg, int64_t wParam, int64_t lParam);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> server_;
    std::string title_;
    std::string socketPath_;
    Handler handler_;
    std::function<void()> bringToFront_;
    std::map<QLocalSocket*, std::string> pending_;  // bytes of requests not complete yet
};

}  // namespace platform::winmsg
