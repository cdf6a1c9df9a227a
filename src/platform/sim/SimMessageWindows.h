#pragma once

#include "platform/MessageWindowTable.h"
#include "platform/sim/SimEventLoop.h"

namespace sonivell::platform::sim {

// Message windows whose posted messages travel through the simulated loop.
class SimMessageWindows final : public MessageWindowTable {
public:
    explicit SimMessageWindows(SimEventLoop& loop) : loop_(loop) {}

    // Makes a window look as if another process owned it.
    void makeForeign(Hwnd hWnd) { setOwner(hWnd, 1, currentProcessId() + 1); }
    // Makes every post fail (a full message queue).
    void failPosts(bool fail) { failPosts_ = fail; }
    [[nodiscard]] std::size_t postedCount() const { return postedCount_; }

protected:
    bool enqueue(const PostedMessage& message) override {
        if (failPosts_) return false;
        ++postedCount_;
        loop_.post([this, message] { deliver(message); });
        return true;
    }

private:
    SimEventLoop& loop_;  // not owned
    bool failPosts_ = false;
    std::size_t postedCount_ = 0;
};

}  // namespace sonivell::platform::sim
