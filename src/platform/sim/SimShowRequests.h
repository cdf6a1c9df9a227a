#pragma once

#include <functional>
#include <memory>

#include "platform/ShowRequests.h"
#include "platform/sim/SimEventLoop.h"

namespace sonivell::platform::sim {

// Show requests between two starts of the program in one test: a later start
// counts its requests; the test sends one to the listener, which hears it
// from the event loop as the real one does.
class SimShowRequests final : public ShowRequests {
public:
    explicit SimShowRequests(SimEventLoop& loop) : loop_(loop) {}

    bool listen(std::function<void()> onRequest) override {
        if (failListen) return false;
        onRequest_ = std::move(onRequest);
        return true;
    }
    bool requestShow() override {
        ++requestsSent;
        return answered;
    }

    // Test hooks.
    [[nodiscard]] bool listening() const { return static_cast<bool>(onRequest_); }
    // A later start asks: posted to the event loop. False when nobody listens.
    bool sendFromSecondStart() {
        if (!onRequest_) return false;
        loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired() && onRequest_) onRequest_();
        });
        return true;
    }
    int requestsSent = 0;    // by this process as a later start
    bool answered = true;    // whether a running instance takes them
    bool failListen = false;

private:
    SimEventLoop& loop_;  // not owned
    std::function<void()> onRequest_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sonivell::platform::sim
