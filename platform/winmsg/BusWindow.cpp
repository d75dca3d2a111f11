#include "BusWindow.h"

#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <mutex>
#include <sys/un.h>

#include "BusFolder.h"
#include "BusProtocol.h"
#include "LocalWindows.h"

namespace platform::winmsg {

namespace {

namespace proto = protocol;

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, BusWindow*>& Registry() {
    static std::map<std::string, BusWindow*> windows;
    return windows;
}

std::string NewSocketPath(const std::string& folder, const std::string& title) {
    static std::atomic<unsigned> serial{0};
    return folder + "/" + TitleKey(title) + "." + std::to_string(::getpid()) + "." + std::to_string(++serial);
}

}  // namespace

LocalCall CallLocalWindow(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam,
                          int64_t& result) {
    BusWindow* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        auto it = Registry().find(window.socketPath);
        if (it == Registry().end() || it->second->thread() != QThread::currentThread())
            return LocalCall::NotLocal;
        if (it->second->Title() != window.title) return LocalCall::OtherTitle;
        target = it->second;
    }
    // Only this thread could delete the window, so it is still there after the lock is released.
    result = target->Dispatch(msg, wParam, lParam);
    return LocalCall::Handled;
}

bool LocalWindowHasTitle(const std::string& socketPath, const std::string& title) {
    std::lock_guard<std::mutex> lock(RegistryLock());
    auto it = Registry().find(socketPath);
    return it != Registry().end() && it->second->Title() == title;
}

BusWindow::BusWindow(QObject* parent) : QObject(parent) {}

BusWindow::~BusWindow() {
    Unregister();
}

bool BusWindow::Register(const std::string& title) {
    Unregister();
    const std::string folder = BusFolder();
    if (folder.empty()) return false;
    const std::string path = NewSocketPath(folder, title);
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return false;

    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(QString::fromStdString(path));
    if (!server->listen(QString::fromStdString(path))) return false;
    connect(server.get(), &QLocalServer::newConnection, this, &BusWindow::OnNewConnection);
    server_ = std::move(server);
    title_ = title;
    socketPath_ = path;
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry()[socketPath_] = this;
    return true;
}

void BusWindow::Unregister() {
    if (!server_) return;
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        Registry().erase(socketPath_);
    }
    // The open connections are children of the server and go with it; they must not call back.
    for (auto& entry : pending_) entry.first->disconnect(this);
    pending_.clear();
    server_->close();  // also removes the socket file
    server_.reset();
    ::unlink(socketPath_.c_str());
    socketPath_.clear();
    title_.clear();
}

bool BusWindow::IsRegistered() const {
    return server_ != nullptr;
}

int64_t BusWindow::Dispatch(uint32_t msg, int64_t wParam, int64_t lParam) {
    return handler_ ? handler_(msg, wParam, lParam) : 0;
}

void BusWindow::OnNewConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (socket == nullptr) break;
        if (!PeerUidIs(static_cast<int>(socket->socketDescriptor()), ::geteuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        pending_[socket];
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            pending_.erase(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void BusWindow::OnReadyRead(QLocalSocket* socket) {
    auto it = pending_.find(socket);
    if (it == pending_.end()) return;
    const QByteArray bytes = socket->readAll();
    it->second.append(bytes.constData(), static_cast<size_t>(bytes.size()));

    QPointer<BusWindow> self(this);
    QPointer<QLocalSocket> guard(socket);
    for (;;) {
        auto entry = pending_.find(socket);
        if (entry == pending_.end()) return;
        bool bad = false;
        std::optional<proto::Request> request = proto::TakeRequest(entry->second, bad);
        if (bad) {
            pending_.erase(entry);
            socket->abort();
            return;
        }
        if (!request) return;

        const bool ours = request->title == title_;
        proto::Reply reply;
        reply.status = ours ? proto::Status::Handled : proto::Status::OtherTitle;
        if (ours) {
            if (request->kind == proto::Kind::BringToFront) {
                if (bringToFront_) bringToFront_();
            } else {
                reply.result = Dispatch(request->msg, request->wParam, request->lParam);
            }
        }
        // The handler may have closed the window (and with it this object) or the connection.
        if (!self || !guard) return;
        if (request->kind == proto::Kind::Send) {
            const std::string frame = proto::EncodeReply(reply);
            socket->write(frame.data(), static_cast<qint64>(frame.size()));
            socket->flush();
        }
    }
}

}  // namespace platform::winmsg
