/*
 * Drives simulated time for tests with a virtual microsecond clock, a queue of posted callbacks,
 * and callbacks keyed by due time then id, plus a reverse index from id so cancel can find an
 * entry. Timers are scheduled events that reschedule themselves before each tick. advance, waitFor
 * and processPendingEvents drain these queues in different orders, and the clock only moves
 * forward, jumping to each due time as its event runs. Calendar time is a fixed origin plus the
 * virtual clock.
 */
#include "platform/sim/SimEventLoop.h"

#include <algorithm>
#include <memory>

namespace sonivell::platform::sim {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

SimEventLoop::SimEventLoop() {
    std::tm origin{};
    origin.tm_year = 2026 - 1900;
    origin.tm_mon = 11;
    origin.tm_mday = 6;
    origin.tm_hour = 9;
    origin.tm_min = 15;
    origin.tm_sec = 30;
    // -1 lets mktime work out whether daylight saving applies at the origin.
    origin.tm_isdst = -1;
    setLocalTimeOrigin(origin);
}

milliseconds SimEventLoop::now() const { return duration_cast<milliseconds>(now_); }

std::tm SimEventLoop::localTimeAgo(std::chrono::microseconds ago) const {
    // Whole seconds are floored, so with the clock at 10 s and 1.5 s ago the result is 8 s past
    // the origin.
    const std::time_t t = origin_ + static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(now_ - ago).count());
    std::tm result{};
#ifdef _WIN32
    localtime_s(&result, &t);
#else
    localtime_r(&t, &result);
#endif
    return result;
}

void SimEventLoop::setLocalTimeOrigin(const std::tm& origin) {
    std::tm copy = origin;
    origin_ = std::mktime(&copy);
}

Timers::TimerId SimEventLoop::startTimer(milliseconds interval, Callback onTick) {
    const TimerId id = nextTimerId_++;
    ++timerStarts_;
    // Intervals under 1 ms are raised to 1 ms, so a zero interval cannot keep rescheduling itself
    // at the same instant and stall the loop.
    const microseconds span = std::max(microseconds(1000), duration_cast<microseconds>(interval));
    TimerState state{span, std::make_shared<Callback>(std::move(onTick)), 0};
    state.pending = schedule(now_ + span, [this, id] { fireTimer(id); });
    timers_.emplace(id, std::move(state));
    return id;
}

void SimEventLoop::stopTimer(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    cancel(it->second.pending);
    timers_.erase(it);
}

void SimEventLoop::fireTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The next tick is due one interval after this one, like a window timer.
    it->second.pending = schedule(now_ + it->second.interval, [this, id] { fireTimer(id); });
    // The callback is held through a shared copy because it may stop its own timer, erasing the
    // map entry while it runs.
    const std::shared_ptr<Callback> onTick = it->second.onTick;
    ++timerTicks_;
    (*onTick)();
}

void SimEventLoop::processPendingEvents() {
    // One pass: what is queued now, then whatever has fallen due.
    for (std::size_t n = posted_.size(); n > 0 && !posted_.empty(); --n) {
        Callback event = std::move(posted_.front());
        posted_.pop_front();
        event();
    }
    while (runNextScheduled(now_)) {
    }
}

void SimEventLoop::runPosted() {
    while (!posted_.empty()) {
        Callback event = std::move(posted_.front());
        posted_.pop_front();
        event();
    }
}

void SimEventLoop::advance(microseconds span) {
    const microseconds target = now_ + span;
    for (;;) {
        // Posted events run before each scheduled one, so the work they queue is seen before time
        // moves on.
        runPosted();
        if (!runNextScheduled(target)) break;
    }
    // With no event due, the clock still ends exactly at target.
    if (now_ < target) now_ = target;
    runPosted();
}

void SimEventLoop::waitFor(milliseconds timeout, const std::function<bool()>& done) {
    const microseconds deadline = now_ + duration_cast<microseconds>(timeout);
    while (!done()) {
        if (!posted_.empty()) {
            Callback event = std::move(posted_.front());
            posted_.pop_front();
            event();
            continue;
        }
        if (!runNextScheduled(deadline)) {
            if (now_ < deadline) now_ = deadline;
            break;
        }
    }
}

void SimEventLoop::post(Callback event) { posted_.push_back(std::move(event)); }

SimEventLoop::EventId SimEventLoop::schedule(microseconds at, Callback event) {
    const EventId id = nextEventId_++;
    // Times in the past are pinned to now, so the clock never runs backwards.
    const Scheduled key{at < now_ ? now_ : at, id};
    scheduled_.emplace(key, std::move(event));
    scheduleIndex_.emplace(id, key);
    return id;
}

void SimEventLoop::cancel(EventId id) {
    const auto it = scheduleIndex_.find(id);
    if (it == scheduleIndex_.end()) return;
    scheduled_.erase(it->second);
    scheduleIndex_.erase(it);
}

bool SimEventLoop::runNextScheduled(microseconds limit) {
    if (scheduled_.empty()) return false;
    auto it = scheduled_.begin();
    if (it->first.at > limit) return false;
    if (it->first.at > now_) now_ = it->first.at;
    Callback event = std::move(it->second);
    scheduleIndex_.erase(it->first.id);
    scheduled_.erase(it);
    event();
    return true;
}

}  // namespace sonivell::platform::sim
