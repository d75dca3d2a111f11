#include "BusWindow.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>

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

// Removes what killed programs left in folder, the first time this process registers a window there.
void SweepOnce(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!swept.insert(folder).second) return;
    }
    RemoveEndedProgramsSockets(folder);
}

// Connections waiting to be accepted.
constexpr int kListenBacklog = 50;
// What Qt reads ahead of us from one connection: one request of the largest size.
constexpr qint64 kReadAheadBytes = proto::kMaxFrameBody + 4;

std::string SystemError(int error) {
    return std::strerror(error);
}

// The bus's reports go through Qt's message handler (Orvane's debug output, the terminal of the others).
void Report(const std::string& title, const std::string& text) {
    qWarning("message bus: window \"%s\": %s", title.c_str(), text.c_str());
}

// The sockets this process listens on, for the handler of the signals that end it: a fixed table of
// paths that the handler reads without a lock (only unlink() is called there, which is
// async-signal-safe). A slot is claimed (state 1), filled, then published (state 2); the handler
// unlinks published slots only.
constexpr int kSocketSlots = 64;
struct SocketSlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 in use
    char path[PATH_MAX] = {};   // a socket path, however deep its folder (see BusAddress)
};
SocketSlot g_socketSlots[kSocketSlots];
struct sigaction g_previousAction[2];
constexpr int kEndingSignals[2] = {SIGTERM, SIGINT};

void RemoveSocketsAndEnd(int signal) {
    for (SocketSlot& slot : g_socketSlots)
        if (slot.state.load() == 2) ::unlink(slot.path);
    // then what would have happened without us: the earlier handler (a plain one: the handler is not
    // installed over an ignored signal or a handler taking siginfo), or the default end of the process
    const int i = signal == SIGTERM ? 0 : 1;
    const struct sigaction& previous = g_previousAction[i];
    if (previous.sa_handler != SIG_DFL) {
        previous.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Installs the handler once, unless the program ignores the signal.
void HandleEndingSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 2; ++i) {
            struct sigaction action {};
            action.sa_handler = &RemoveSocketsAndEnd;
            sigemptyset(&action.sa_mask);
            ::sigaction(kEndingSignals[i], nullptr, &g_previousAction[i]);
            // an ignored signal stays ignored; a handler taking siginfo is left alone
            if ((g_previousAction[i].sa_flags & SA_SIGINFO) || g_previousAction[i].sa_handler == SIG_IGN)
                continue;
            ::sigaction(kEndingSignals[i], &action, nullptr);
        }
    });
}

void RememberSocket(const std::string& path) {
    HandleEndingSignals();
    if (path.size() >= sizeof(SocketSlot::path)) return;  // cannot be: no socket is bound under such a path
    for (SocketSlot& slot : g_socketSlots) {
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 1)) continue;
        std::memset(slot.path, 0, sizeof slot.path);
        std::memcpy(slot.path, path.data(), std::min(path.size(), sizeof slot.path - 1));
        slot.state.store(2);
        return;
    }
}

void ForgetSocket(const std::string& path) {
    for (SocketSlot& slot : g_socketSlots) {
        int expected = 2;
        if (slot.state.load() != 2 || std::strncmp(slot.path, path.c_str(), sizeof slot.path) != 0) continue;
        if (!slot.state.compare_exchange_strong(expected, 1)) continue;
        slot.state.store(0);
        return;
    }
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

BusWindow::BusWindow(QObject* parent)
    : QObject(parent), registerTimer_(new QTimer(this)), acceptTimer_(new QTimer(this)) {
    registerTimer_->setSingleShot(true);
    connect(registerTimer_, &QTimer::timeout, this, &BusWindow::RetryRegister);
    acceptTimer_->setSingleShot(true);
    connect(acceptTimer_, &QTimer::timeout, this, [this] {
        if (acceptNotifier_ == nullptr) return;
        acceptNotifier_->setEnabled(true);
        OnAcceptReady();
    });
}

BusWindow::~BusWindow() {
    Unregister();
}

bool BusWindow::Register(const std::string& title) {
    Unregister();
    title_ = title;
    wanted_ = true;
    std::string problem;
    if (Listen(&problem)) return true;
    ScheduleRegister(problem);
    return false;
}

void BusWindow::Unregister() {
    wanted_ = false;
    registerTimer_->stop();
    StopListening();
    lastProblem_.clear();
    title_.clear();
}

bool BusWindow::IsRegistered() const {
    return listenFd_ >= 0;
}

int64_t BusWindow::Dispatch(uint32_t msg, int64_t wParam, int64_t lParam) {
    return handler_ ? handler_(msg, wParam, lParam) : 0;
}

bool BusWindow::Listen(std::string* problem) {
    const std::string folder = BusFolder(problem);
    if (folder.empty()) return false;
    SweepOnce(folder);
    const std::string path = NewSocketPath(folder, title_);
    const BusAddress addr(path);
    if (!addr.Valid()) {
        *problem = "the socket " + path + " cannot be reached: " + SystemError(errno);
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *problem = "no socket: " + SystemError(errno);
        return false;
    }
    ::unlink(path.c_str());
    if (::bind(fd, addr.Get(), addr.Size()) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
        *problem = "cannot listen on " + path + ": " + SystemError(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    listenFd_ = fd;
    socketPath_ = path;
    RememberSocket(path);
    acceptStalled_ = false;
    acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, &BusWindow::OnAcceptReady);
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry()[socketPath_] = this;
    return true;
}

void BusWindow::StopListening() {
    acceptTimer_->stop();
    if (listenFd_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        Registry().erase(socketPath_);
    }
    // This may run in the notifier's own signal: it goes later.
    acceptNotifier_->disconnect(this);
    acceptNotifier_->setEnabled(false);
    acceptNotifier_->deleteLater();
    acceptNotifier_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    ForgetSocket(socketPath_);
    ::unlink(socketPath_.c_str());
    socketPath_.clear();
    // A handler may be running for one of them: they go once control is back in the event loop, and none
    // calls back before.
    for (auto& entry : connections_) {
        entry.first->disconnect(this);
        entry.first->abort();
        entry.first->deleteLater();
    }
    connections_.clear();
}

void BusWindow::ScheduleRegister(const std::string& problem) {
    if (problem != lastProblem_) {
        Report(title_, problem + "; the window is not on the bus, trying again every " +
                           std::to_string(timing_.registerRetry.count()) + " ms");
        lastProblem_ = problem;
    }
    registerTimer_->start(timing_.registerRetry);
}

void BusWindow::RetryRegister() {
    if (!wanted_ || IsRegistered()) return;
    std::string problem;
    if (!Listen(&problem)) return ScheduleRegister(problem);
    if (!lastProblem_.empty()) Report(title_, "on the bus now");
    lastProblem_.clear();
}

void BusWindow::OnAcceptReady() {
    while (listenFd_ >= 0) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            if (acceptStalled_) Report(title_, "accepts connections again");
            acceptStalled_ = false;
            Adopt(fd);
            continue;
        }
        const int error = errno;
        switch (error) {
            case EAGAIN:
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // The connection stays queued; the notifier would fire at once again, so it rests a while.
                if (!acceptStalled_)
                    Report(title_, "cannot accept a connection (" + SystemError(error) +
                                       "); trying again every " +
                                       std::to_string(timing_.acceptRetry.count()) + " ms");
                acceptStalled_ = true;
                acceptNotifier_->setEnabled(false);
                acceptTimer_->start(timing_.acceptRetry);
                return;
            default: {
                const std::string problem = "the listening socket failed (" + SystemError(error) + ")";
                StopListening();
                ScheduleRegister(problem);
                return;
            }
        }
    }
}

void BusWindow::Adopt(int fd) {
    if (!PeerUidIs(fd, ::geteuid())) {
        ::close(fd);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete socket;
        return;
    }
    socket->setReadBufferSize(kReadAheadBytes);
    Connection& connection = connections_[socket];
    connection.idle = new QTimer(socket);
    connection.idle->setSingleShot(true);
    connect(connection.idle, &QTimer::timeout, this,
            [this, socket] { Drop(socket, "sent no whole request in time"); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Serve(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Forget(socket); });
    Serve(socket);
}

void BusWindow::Serve(QLocalSocket* socket) {
    auto it = connections_.find(socket);
    // While a handler runs for this connection, its next requests wait in the socket until it returns.
    if (it == connections_.end() || it->second.serving) return;
    QPointer<BusWindow> self(this);
    QPointer<QLocalSocket> guard(socket);
    for (;;) {
        Connection& connection = it->second;
        const QByteArray bytes = socket->readAll();
        connection.buffer.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        bool bad = false;
        std::optional<proto::Request> request = proto::TakeRequest(connection.buffer, bad);
        if (bad) return Drop(socket, "sent what is not a request");
        if (!request) {
            // the time runs from the end of the last request (or the connect), not from the last byte:
            // a request trickled in byte by byte must still arrive whole in time
            if (!connection.idle->isActive()) connection.idle->start(timing_.idleTimeout);
            return;
        }
        connection.idle->stop();
        connection.serving = true;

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
        it = connections_.find(socket);
        if (it == connections_.end()) return;
        it->second.serving = false;
        if (request->kind == proto::Kind::Send) {
            const std::string frame = proto::EncodeReply(reply);
            socket->write(frame.data(), static_cast<qint64>(frame.size()));
            socket->flush();
            it = connections_.find(socket);
            if (it == connections_.end()) return;
            if (socket->bytesToWrite() > static_cast<qint64>(kMaxUnsentReplyBytes))
                return Drop(socket, "does not read its replies");
        }
    }
}

void BusWindow::Drop(QLocalSocket* socket, const char* why) {
    if (connections_.find(socket) == connections_.end()) return;
    Report(title_, std::string("a connection was dropped: it ") + why);
    Forget(socket);
    socket->abort();
}

void BusWindow::Forget(QLocalSocket* socket) {
    if (connections_.erase(socket) == 0) return;
    socket->disconnect(this);
    socket->deleteLater();
}

}  // namespace platform::winmsg
