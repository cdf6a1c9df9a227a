#pragma once

#include <chrono>
#include <functional>
#include <map>

#include "platform/EventLoop.h"

namespace sonivell::platform::win32 {

// The GUI thread's message loop, its clock and its timers (SetTimer on a
// message-only window of its own). Every call belongs to the thread that
// made it.
class Win32EventLoop final : public Clock, public Timers, public EventLoop {
public:
    Win32EventLoop();
    ~Win32EventLoop() override;
    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    std::chrono::milliseconds now() const override;
    std::tm localTimeAgo(std::chrono::microseconds ago) const override;
    TimerId startTimer(std::chrono::milliseconds interval, std::function<void()> onTick) override;
    void stopTimer(TimerId id) override;
    void processPendingEvents() override;
    void waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) override;

    // WM_TIMER of the timers' window.
    void tick(TimerId id);

private:
    void* window_ = nullptr;  // HWND of the timers' window; owned
    TimerId nextId_ = 1;
    std::map<TimerId, std::function<void()>> timers_;
};

}  // namespace sonivell::platform::win32
