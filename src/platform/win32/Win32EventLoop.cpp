/*
 * Runs the GUI thread's timers and message pumping on a message-only window whose user data points
 * back at the loop. startTimer stores the callback under a fresh id and arms a system timer with
 * that same id. WM_TIMER then reaches timersProcedure, which finds the loop through the user data
 * and calls tick, and tick looks the callback up by id. processPendingEvents and waitFor drain the
 * thread's queue one message at a time, and waitFor sleeps between messages until its predicate
 * holds or the deadline passes. The destructor kills every timer and clears the user data before
 * destroying the window.
 */
#include "platform/win32/Win32EventLoop.h"

#include <ctime>

#include "platform/win32/MessageOnlyWindow.h"

namespace sonivell::platform::win32 {

namespace {

constexpr wchar_t kClassName[] = L"SonivellTimers";

LRESULT CALLBACK timersProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        // A null user data, as after the destructor cleared it, sends the message on to
        // DefWindowProcW instead.
        if (auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            loop->tick(static_cast<Timers::TimerId>(wParam));
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// One message, handed to its window; false when none was waiting.
bool dispatchOne() {
    MSG message{};
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

}  // namespace

Win32EventLoop::Win32EventLoop() : window_(createMessageOnlyWindow(kClassName, &timersProcedure, this)) {}

Win32EventLoop::~Win32EventLoop() {
    if (window_ == nullptr) return;
    const auto window = static_cast<HWND>(window_);
    for (const auto& [id, onTick] : timers_) KillTimer(window, static_cast<UINT_PTR>(id));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

std::chrono::milliseconds Win32EventLoop::now() const {
    // Uses the steady clock, so the value never goes back when the wall clock is changed; only
    // differences between two calls mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::tm Win32EventLoop::localTimeAgo(std::chrono::microseconds ago) const {
    const auto when = std::chrono::system_clock::now() - ago;
    // Floored to whole seconds first, so the conversion never rounds 12:00:05.9 up to 12:00:06.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm result{};
    localtime_s(&result, &t);
    return result;
}

Timers::TimerId Win32EventLoop::startTimer(std::chrono::milliseconds interval, std::function<void()> onTick) {
    // Ids count up from 1, so a stopped id is not handed out again until the counter wraps.
    const TimerId id = nextId_++;
    timers_[id] = std::move(onTick);
    // USER_TIMER_MINIMUM (10 ms) is the shortest the system keeps.
    SetTimer(static_cast<HWND>(window_), static_cast<UINT_PTR>(id), static_cast<UINT>(interval.count()), nullptr);
    return id;
}

void Win32EventLoop::stopTimer(TimerId id) {
    // Stopping an unknown or already stopped id does nothing, and KillTimer is not called.
    if (timers_.erase(id) == 0) return;
    KillTimer(static_cast<HWND>(window_), static_cast<UINT_PTR>(id));
}

void Win32EventLoop::tick(TimerId id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // A copy: the tick may stop its own timer.
    const std::function<void()> onTick = it->second;
    onTick();
}

void Win32EventLoop::processPendingEvents() {
    while (dispatchOne()) {
    }
}

void Win32EventLoop::waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Every waiting message is handled before the clock is looked at, and done is checked
        // again after each one.
        if (dispatchOne()) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // With a timeout of 0 ms, done is checked and waiting messages are handled, then the call
        // returns without sleeping.
        if (left.count() <= 0) return;
        // Sleeps until a message arrives or the time is up.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

}  // namespace sonivell::platform::win32
