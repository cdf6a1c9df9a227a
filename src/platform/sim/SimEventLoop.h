#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "platform/EventLoop.h"

namespace sonivell::platform::sim {

// The simulated GUI thread: a virtual clock that moves only when a test says
// so, a queue of posted events, and events scheduled at virtual times
// (timers, device completions). Everything runs on the caller's thread.
class SimEventLoop final : public Clock, public Timers, public EventLoop {
public:
    using Callback = std::function<void()>;
    using EventId = std::uint64_t;

    SimEventLoop();

    // Clock
    std::chrono::milliseconds now() const override;
    std::tm localTimeAgo(std::chrono::microseconds ago) const override;
    // Timers
    TimerId startTimer(std::chrono::milliseconds interval, Callback onTick) override;
    void stopTimer(TimerId id) override;
    // EventLoop
    void processPendingEvents() override;
    void waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) override;

    // Virtual time with sub-millisecond resolution (device buffers complete
    // every 58.05 ms).
    [[nodiscard]] std::chrono::microseconds nowMicros() const { return now_; }
    // Runs the event loop for the given span of virtual time: every posted
    // event and every scheduled event that falls due, in time order.
    void advance(std::chrono::microseconds span);
    // Runs posted events until the queue is empty, without moving the clock.
    void runPosted();

    // Queues an event for the next pass of the loop.
    void post(Callback event);
    // Schedules an event at an absolute virtual time; returns an id to cancel it.
    EventId schedule(std::chrono::microseconds at, Callback event);
    void cancel(EventId id);

    // The calendar time that corresponds to virtual time 0.
    void setLocalTimeOrigin(const std::tm& origin);

    [[nodiscard]] std::size_t pendingPosted() const { return posted_.size(); }
    [[nodiscard]] std::size_t activeTimers() const { return timers_.size(); }
    // Every timer start and every tick so far: each is work, and each tick a
    // wake-up of the real GUI thread.
    [[nodiscard]] std::uint64_t timerStarts() const { return timerStarts_; }
    [[nodiscard]] std::uint64_t timerTicks() const { return timerTicks_; }

private:
    struct Scheduled {
        std::chrono::microseconds at;
        EventId id;
        bool operator<(const Scheduled& other) const {
            return at != other.at ? at < other.at : id < other.id;
        }
    };

    // Runs the earliest scheduled event due at or before 'limit'; false when none.
    bool runNextScheduled(std::chrono::microseconds limit);
    void fireTimer(TimerId id);

    std::chrono::microseconds now_{0};
    std::deque<Callback> posted_;
    std::map<Scheduled, Callback> scheduled_;
    std::map<EventId, Scheduled> scheduleIndex_;
    EventId nextEventId_ = 1;

    struct TimerState {
        std::chrono::microseconds interval;
        std::shared_ptr<Callback> onTick;
        EventId pending;
    };
    std::map<TimerId, TimerState> timers_;
    TimerId nextTimerId_ = 1;
    std::uint64_t timerStarts_ = 0;
    std::uint64_t timerTicks_ = 0;
    std::time_t origin_;
};

}  // namespace sonivell::platform::sim
