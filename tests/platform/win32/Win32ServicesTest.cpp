// The real message windows and message loop of Windows (under Wine here):
// a posted message reaches the window's procedure through the thread's
// queue, in order; a destroyed window gets nothing; timers tick on the loop.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32MessageWindows.h"

using namespace sonivell::platform;
using namespace std::chrono_literals;

namespace {

struct Recorder final : WindowProcedure {
    std::vector<std::pair<UInt, LParam>> got;
    LResult handle(Hwnd, UInt msg, WParam, LParam lParam) override {
        got.emplace_back(msg, lParam);
        return 0;
    }
};

TEST(Win32MessageWindows, postedMessagesReachTheProcedureInOrderAndNoneAfterTheWindowIsGone) {
    win32::Win32EventLoop loop;
    win32::Win32MessageWindows windows;
    const Hwnd window = windows.createWindow("STATIC", "WAVE_IN_WINDOW");
    ASSERT_NE(window, Hwnd{0});
    EXPECT_TRUE(windows.isWindow(window));
    auto recorder = std::make_shared<Recorder>();
    windows.setWindowProc(window, recorder);
    for (LParam k = 0; k < 5; ++k) EXPECT_TRUE(windows.postMessage(window, MM_WIM_DATA, 0, k));
    EXPECT_TRUE(windows.postMessage(window, WM_USER + 7, 0, 99));
    loop.waitFor(2s, [&] { return recorder->got.size() >= 6; });
    ASSERT_EQ(recorder->got.size(), 6u);
    for (LParam k = 0; k < 5; ++k) EXPECT_EQ(recorder->got[static_cast<std::size_t>(k)], std::make_pair(MM_WIM_DATA, k));
    EXPECT_EQ(recorder->got[5], std::make_pair(WM_USER + 7, LParam{99}));

    // Destroying sends WM_DESTROY and WM_NCDESTROY through the procedure;
    // what was posted before is dropped.
    EXPECT_TRUE(windows.postMessage(window, MM_WIM_DATA, 0, 5));
    EXPECT_TRUE(windows.destroyWindow(window));
    EXPECT_FALSE(windows.isWindow(window));
    loop.waitFor(200ms, [] { return false; });
    ASSERT_EQ(recorder->got.size(), 8u);
    EXPECT_EQ(recorder->got[6].first, WM_DESTROY);
    EXPECT_EQ(recorder->got[7].first, WM_NCDESTROY);
}

TEST(Win32EventLoop, timersTickOnTheLoopUntilStoppedAndTheClockMoves) {
    win32::Win32EventLoop loop;
    int ticks = 0;
    const auto start = loop.now();
    const Timers::TimerId id = loop.startTimer(20ms, [&] { ++ticks; });
    loop.waitFor(2s, [&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    EXPECT_GE(loop.now() - start, 40ms);
    loop.stopTimer(id);
    const int stoppedAt = ticks;
    loop.waitFor(100ms, [] { return false; });
    EXPECT_EQ(ticks, stoppedAt);
}

}  // namespace
