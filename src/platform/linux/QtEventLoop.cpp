#include "platform/linux/QtEventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace sonivell::platform::linux_ {

using std::chrono::milliseconds;

QtEventLoop::QtEventLoop() = default;

QtEventLoop::~QtEventLoop() {
    for (auto& [id, timer] : timers_) delete timer;
    for (QTimer* timer : spare_) delete timer;
}

milliseconds QtEventLoop::now() const {
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::tm QtEventLoop::localTimeAgo(std::chrono::microseconds ago) const {
    const auto when = std::chrono::system_clock::now() - ago;
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm result{};
    localtime_r(&t, &result);
    return result;
}

Timers::TimerId QtEventLoop::startTimer(milliseconds interval, std::function<void()> onTick) {
    const TimerId id = nextId_++;
    QTimer* timer = nullptr;
    if (spare_.empty()) {
        timer = new QTimer();
        timer->setTimerType(Qt::PreciseTimer);
    } else {
        timer = spare_.back();
        spare_.pop_back();
    }
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(onTick));
    timer->start();
    timers_.emplace(id, timer);
    return id;
}

void QtEventLoop::stopTimer(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    QTimer* timer = it->second;
    timers_.erase(it);
    timer->stop();
    // Kept for the next start instead of deleted: the tick that asks to stop
    // may still be running inside it, and a deferred delete is a posted event,
    // which wakes the loop once more. A restart per buffer made that two
    // wake-ups a buffer. Qt keeps a running slot alive across its disconnect.
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    spare_.push_back(timer);
}

void QtEventLoop::processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventLoop::waitFor(milliseconds timeout, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The wake-up at the deadline is an event of its own, so the loop below
    // can block until something happens instead of polling.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    wakeUp.setTimerType(Qt::PreciseTimer);
    wakeUp.start(timeout);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace sonivell::platform::linux_
