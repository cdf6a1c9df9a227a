#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"

class QTimer;

namespace sonivell::platform::linux_ {

// Clock, timers and message pump over Qt's event loop. Lives on the GUI
// thread; needs a QCoreApplication.
class QtEventLoop final : public Clock, public Timers, public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;

    std::chrono::milliseconds now() const override;
    std::tm localTimeAgo(std::chrono::microseconds ago) const override;

    TimerId startTimer(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    void stopTimer(TimerId id) override;

    void processPendingEvents() override;
    void waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) override;

private:
    std::map<TimerId, QTimer*> timers_;  // owned
    std::vector<QTimer*> spare_;         // owned; stopped timers, reused by the next start
    TimerId nextId_ = 1;
};

}  // namespace sonivell::platform::linux_
