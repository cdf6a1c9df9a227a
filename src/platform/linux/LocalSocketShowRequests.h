#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ShowRequests.h"
#include "platform/linux/ActivationToken.h"

class QLocalServer;

namespace sonivell::platform::linux_ {

// Show requests through a local socket in the user's runtime folder: the
// running instance listens on it (mode 0600) and takes a connection only from
// a process of its own user; a later start connects, sends the activation
// tokens its launcher gave it (encodeShowRequest) and hangs up, which is the
// whole request. The running instance hears one request per connection when
// the other side hangs up (or after a second, or past 4 KiB, without its
// tokens); a connection that sends nothing, as older versions do, is a
// request without tokens. The tokens heard become the ones the window's next
// activation uses (useForNextActivation) just before the request is handed on.
// Start it only while holding the instance lock: a socket found there then is
// one a killed instance left, and it is replaced. Needs a QCoreApplication.
class LocalSocketShowRequests final : public ShowRequests {
public:
    // By default $XDG_RUNTIME_DIR/sonivell.socket; without a runtime folder
    // there is none and nothing is sent or heard.
    explicit LocalSocketShowRequests(std::string path = defaultPath());
    // The tokens a later start sends: by default those this process was started with.
    LocalSocketShowRequests(std::string path, ActivationTokens tokens);
    ~LocalSocketShowRequests() override;
    LocalSocketShowRequests(const LocalSocketShowRequests&) = delete;
    LocalSocketShowRequests& operator=(const LocalSocketShowRequests&) = delete;

    bool listen(std::function<void()> onRequest) override;
    bool requestShow() override;

    [[nodiscard]] static std::string defaultPath();
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    void takeConnections();
    // One connection's request: its bytes so far, heard once.
    struct Pending;
    void finish(Pending& pending);

    std::string path_;
    ActivationTokens tokens_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onRequest_;
};

}  // namespace sonivell::platform::linux_
