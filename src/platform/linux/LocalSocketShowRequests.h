#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ShowRequests.h"

class QLocalServer;

namespace sonivell::platform::linux_ {

// Show requests through a local socket in the user's runtime folder: the
// running instance listens on it (mode 0600) and takes a connection only from
// a process of its own user; a later start connects and hangs up, which is the
// whole request. Start it only while holding the instance lock: a socket found
// there then is one a killed instance left, and it is replaced. Needs a
// QCoreApplication.
class LocalSocketShowRequests final : public ShowRequests {
public:
    // By default $XDG_RUNTIME_DIR/sonivell.socket; without a runtime folder
    // there is none and nothing is sent or heard.
    explicit LocalSocketShowRequests(std::string path = defaultPath());
    ~LocalSocketShowRequests() override;
    LocalSocketShowRequests(const LocalSocketShowRequests&) = delete;
    LocalSocketShowRequests& operator=(const LocalSocketShowRequests&) = delete;

    bool listen(std::function<void()> onRequest) override;
    bool requestShow() override;

    [[nodiscard]] static std::string defaultPath();
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    void takeConnections();

    std::string path_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onRequest_;
};

}  // namespace sonivell::platform::linux_
