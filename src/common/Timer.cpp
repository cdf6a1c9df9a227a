/*
 * Wraps a platform timer: setEnabled, setInterval and restart update the state and call sync,
 * which stops the platform timer when it should not run or a restart is asked, and starts one when
 * it should run and none exists.
 */
#include "common/Timer.h"

namespace sonivell {

Timer::Timer(platform::Timers& timers, std::chrono::milliseconds interval, std::function<void()> onTick)
    : timers_(timers), interval_(interval), onTick_(std::move(onTick)) {}

Timer::~Timer() {
    if (id_ != 0) timers_.stopTimer(id_);
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    sync(false);
}

void Timer::setInterval(std::chrono::milliseconds interval) {
    if (interval == interval_) return;
    interval_ = interval;
    sync(true);
}

void Timer::sync(bool restart) {
    const bool shouldRun = enabled_ && interval_.count() > 0;
    if (id_ != 0 && (!shouldRun || restart)) {
        timers_.stopTimer(id_);
        id_ = 0;
    }
    if (shouldRun && id_ == 0) {
        id_ = timers_.startTimer(interval_, [this] { onTick_(); });
    }
}

}  // namespace sonivell
