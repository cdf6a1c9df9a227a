#pragma once

#include <chrono>
#include <functional>

#include "platform/EventLoop.h"

namespace sonivell {

// A window-style timer: it ticks only while it is enabled and its interval is
// above 0. Enabling an enabled timer does not restart its countdown; an
// interval of 0 stops it.
class Timer {
public:
    Timer(platform::Timers& timers, std::chrono::milliseconds interval, std::function<void()> onTick);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setEnabled(bool enabled);
    [[nodiscard]] bool enabled() const { return enabled_; }
    void setInterval(std::chrono::milliseconds interval);
    [[nodiscard]] std::chrono::milliseconds interval() const { return interval_; }
    // Starts the countdown again from now, when the timer runs.
    void restart() { sync(true); }
    // True while a countdown runs.
    [[nodiscard]] bool running() const { return id_ != 0; }

private:
    void sync(bool restart);

    platform::Timers& timers_;  // not owned
    std::chrono::milliseconds interval_;
    std::function<void()> onTick_;
    bool enabled_ = false;
    platform::Timers::TimerId id_ = 0;
};

}  // namespace sonivell
