#include "platform/linux/LocalSocketShowRequests.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace sonivell::platform::linux_ {

namespace {

// How long a later start waits for the connection: a local connect that is
// not refused at once is queued by the kernel, so this is only a backstop.
constexpr int kConnectMs = 1000;
// A request is a few hundred bytes, sent at once: a connection that takes
// longer or sends more is a request without tokens.
constexpr int kRequestMs = 1000;
constexpr qsizetype kLongestRequest = 4096;

bool sameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::getuid();
}

}  // namespace

LocalSocketShowRequests::LocalSocketShowRequests(std::string path)
    : LocalSocketShowRequests(std::move(path), launcherTokens()) {}

LocalSocketShowRequests::LocalSocketShowRequests(std::string path, ActivationTokens tokens)
    : path_(std::move(path)), tokens_(std::move(tokens)) {}

struct LocalSocketShowRequests::Pending {
    QPointer<QLocalSocket> socket;
    QByteArray bytes;
    bool heard = false;
};

LocalSocketShowRequests::~LocalSocketShowRequests() = default;

std::string LocalSocketShowRequests::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/sonivell.socket";
    return {};
}

bool LocalSocketShowRequests::listen(std::function<void()> onRequest) {
    if (path_.empty() || server_) return false;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(path_);
    // We hold the instance lock: whatever is there was left by a killed run.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) return false;
    // Only the user may connect, whatever the runtime folder's own mode.
    ::chmod(path_.c_str(), 0600);
    onRequest_ = std::move(onRequest);
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { takeConnections(); });
    server_ = std::move(server);
    return true;
}

void LocalSocketShowRequests::takeConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!sameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Owned by the socket's slots below, which the socket outlives.
        auto pending = std::make_shared<Pending>();
        pending->socket = socket;
        const auto read = [this, pending] {
            if (pending->heard || !pending->socket) return;
            pending->bytes += pending->socket->readAll();
            if (pending->bytes.size() > kLongestRequest) {
                pending->bytes.clear();
                finish(*pending);
            }
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, pending, read] {
            read();
            finish(*pending);
        });
        // The socket's own timer: it goes with the socket, and with it what it
        // holds of the request (a single-shot timer would keep that for the
        // whole second, connection after connection).
        auto* late = new QTimer(socket);
        late->setSingleShot(true);
        QObject::connect(late, &QTimer::timeout, socket, [this, pending] {
            pending->bytes.clear();
            finish(*pending);
        });
        late->start(kRequestMs);
        // It may have sent everything and gone before we looked.
        if (socket->state() != QLocalSocket::ConnectedState) {
            read();
            finish(*pending);
        }
    }
}

void LocalSocketShowRequests::finish(Pending& pending) {
    if (pending.heard) return;
    pending.heard = true;
    if (pending.socket) {
        pending.socket->abort();
        pending.socket->deleteLater();
    }
    useForNextActivation(decodeShowRequest(std::string_view(pending.bytes.constData(),
                                                            static_cast<std::size_t>(pending.bytes.size()))));
    if (onRequest_) onRequest_();
}

bool LocalSocketShowRequests::requestShow() {
    if (path_.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path_));
    if (!socket.waitForConnected(kConnectMs)) return false;
    const std::string request = encodeShowRequest(tokens_);
    socket.write(request.data(), static_cast<qint64>(request.size()));
    // A local socket takes a few hundred bytes at once; hanging up flushes them.
    socket.flush();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
    return true;
}

}  // namespace sonivell::platform::linux_
