#include "platform/linux/LocalSocketShowRequests.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace sonivell::platform::linux_ {

namespace {

// How long a later start waits for the connection: a local connect that is
// not refused at once is queued by the kernel, so this is only a backstop.
constexpr int kConnectMs = 1000;

bool sameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::getuid();
}

}  // namespace

LocalSocketShowRequests::LocalSocketShowRequests(std::string path) : path_(std::move(path)) {}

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
        const bool accepted = sameUser(*socket);
        socket->abort();
        socket->deleteLater();
        if (accepted && onRequest_) onRequest_();
    }
}

bool LocalSocketShowRequests::requestShow() {
    if (path_.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path_));
    if (!socket.waitForConnected(kConnectMs)) return false;
    socket.disconnectFromServer();
    return true;
}

}  // namespace sonivell::platform::linux_
