#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace sonivell::platform {

// Time as the program sees it: the real clock, or the simulated one.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    [[nodiscard]] virtual std::chrono::milliseconds now() const = 0;
    // The local calendar time (for file names).
    [[nodiscard]] std::tm localTime() const { return localTimeAgo(std::chrono::microseconds(0)); }
    // The local calendar time `ago` before now, to the second below: when a
    // frame captured that long ago was captured.
    [[nodiscard]] virtual std::tm localTimeAgo(std::chrono::microseconds ago) const = 0;
};

// Periodic timers that fire on the GUI thread from the event loop.
class Timers {
public:
    using TimerId = int;
    virtual ~Timers() = default;
    // Starts a periodic timer; the first tick comes one interval from now.
    // Returns a positive identifier.
    virtual TimerId startTimer(std::chrono::milliseconds interval, std::function<void()> onTick) = 0;
    // Stops it; unknown identifiers are ignored. Safe from inside its own tick.
    virtual void stopTimer(TimerId id) = 0;
};

// The GUI thread's event loop, as far as the program drives it itself.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    // One pass of the message pump: runs what is pending now, then returns.
    virtual void processPendingEvents() = 0;
    // Runs the event loop until done() holds or the timeout has passed,
    // sleeping between events (never spinning). done() is checked after
    // every event.
    virtual void waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) = 0;
};

}  // namespace sonivell::platform
