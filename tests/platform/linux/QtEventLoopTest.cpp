#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "support/QtTestApp.h"

using namespace std::chrono_literals;
using namespace sonivell::platform;
using sonivell::platform::linux_::QtEventLoop;
using sonivell::platform::linux_::QtMessageWindows;

namespace {

struct QtFixture : testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureCoreApplication(); }
    QtEventLoop loop;
};

struct Counter : WindowProcedure {
    std::atomic<int> count{0};
    LResult handle(Hwnd, UInt msg, WParam, LParam) override {
        if (msg == MM_WIM_DATA) ++count;
        return 0;
    }
};

TEST_F(QtFixture, messagesPostedFromAnotherThreadArriveOnTheLoop) {
    QtMessageWindows windows;
    const Hwnd w = windows.createWindow("STATIC", "WAVE_IN_WINDOW");
    auto counter = std::make_shared<Counter>();
    windows.setWindowProc(w, counter);
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) windows.postMessage(w, MM_WIM_DATA, 0, 0);
    });
    poster.join();
    loop.waitFor(2000ms, [&] { return counter->count == 10; });
    EXPECT_EQ(counter->count, 10);
}

TEST_F(QtFixture, timersTickAndWaitForReturnsAtTheTimeout) {
    int ticks = 0;
    const auto id = loop.startTimer(10ms, [&] { ++ticks; });
    const auto start = loop.now();
    loop.waitFor(200ms, [&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    loop.stopTimer(id);
    loop.waitFor(50ms, [] { return false; });
    EXPECT_GE(loop.now() - start, 50ms);
}

}  // namespace
