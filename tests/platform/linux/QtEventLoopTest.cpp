#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// A message window of the wave-in's kind with the given procedure.
Hwnd waveInWindow(QtMessageWindows& windows, std::shared_ptr<WindowProcedure> procedure) {
    const Hwnd w = windows.createWindow("STATIC", "WAVE_IN_WINDOW");
    windows.setWindowProc(w, std::move(procedure));
    return w;
}

struct Counter : WindowProcedure {
    std::atomic<int> count{0};
    LResult handle(Hwnd, UInt msg, WParam, LParam) override {
        if (msg == MM_WIM_DATA) ++count;
        return 0;
    }
};

TEST_F(QtFixture, messagesPostedFromAnotherThreadArriveOnTheLoop) {
    QtMessageWindows windows;
    auto counter = std::make_shared<Counter>();
    const Hwnd w = waveInWindow(windows, counter);
    std::thread poster([&] {
        for (int i = 0; i < 10; ++i) windows.postMessage(w, MM_WIM_DATA, 0, 0);
    });
    poster.join();
    loop.waitFor(2000ms, [&] { return counter->count == 10; });
    EXPECT_EQ(counter->count, 10);
}

// Messages wait in one queue and a group of them costs one event; a handler
// that runs an event loop of its own (a message box) still gets the messages
// behind its own, in the order they were posted, before it returns.
struct Recorder : WindowProcedure {
    std::vector<LParam> order;
    std::function<void(LParam)> onMessage;
    LResult handle(Hwnd, UInt msg, WParam, LParam lParam) override {
        if (msg != MM_WIM_DATA) return 0;
        order.push_back(lParam);
        if (onMessage) onMessage(lParam);
        return 0;
    }
};

TEST_F(QtFixture, messagesArriveInOrderAlsoInsideAHandlersOwnEventLoop) {
    QtMessageWindows windows;
    auto recorder = std::make_shared<Recorder>();
    const Hwnd w = waveInWindow(windows, recorder);
    std::vector<LParam> seenInsideTheFirst;
    std::size_t seenBeforeTheLateOne = 0;
    recorder->onMessage = [&](LParam n) {
        if (n != 0) return;
        // The first message's handler opens its own loop: the four behind
        // it arrive there, then one more that another thread posts meanwhile.
        loop.waitFor(2000ms, [&] { return recorder->order.size() == 5; });
        seenBeforeTheLateOne = recorder->order.size();
        std::thread late([&] { windows.postMessage(w, MM_WIM_DATA, 0, 5); });
        late.join();
        loop.waitFor(2000ms, [&] { return recorder->order.size() == 6; });
        seenInsideTheFirst = recorder->order;
    };
    std::thread poster([&] {
        for (LParam n = 0; n < 5; ++n) windows.postMessage(w, MM_WIM_DATA, 0, n);
    });
    poster.join();
    loop.waitFor(3000ms, [&] { return recorder->order.size() == 6; });
    EXPECT_EQ(recorder->order, (std::vector<LParam>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(seenBeforeTheLateOne, 5u) << "the messages behind the first waited for its handler";
    EXPECT_EQ(seenInsideTheFirst.size(), 6u);
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// The limits are generous for a busy machine; what they catch is a wait that
// ignores its condition or its timeout, and a timer that goes on.
TEST_F(QtFixture, timersTickUntilStoppedAndWaitForReturnsOnceTheConditionHolds) {
    int ticks = 0;
    const auto id = loop.startTimer(10ms, [&] { ++ticks; });
    const auto start = std::chrono::steady_clock::now();
    loop.waitFor(10s, [&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    EXPECT_LT(since(start), 5s) << "the wait went on after its condition held";

    loop.stopTimer(id);
    const int ticksAtStop = ticks;
    loop.waitFor(200ms, [] { return false; });
    EXPECT_EQ(ticks, ticksAtStop) << "the timer ticked after it was stopped";
}

TEST_F(QtFixture, aTickMayStopItsOwnTimer) {
    int ticks = 0;
    Timers::TimerId id = 0;
    id = loop.startTimer(10ms, [&] {
        ++ticks;
        loop.stopTimer(id);
    });
    loop.waitFor(5s, [&] { return ticks >= 1; });
    loop.waitFor(200ms, [] { return false; });
    EXPECT_EQ(ticks, 1);
}

// A stopped timer is reused by the next start: the tick that stops its own
// timer and starts another must see only the new one tick from then on.
TEST_F(QtFixture, aTickMayRestartItsOwnTimerWithANewTick) {
    int oldTicks = 0;
    int newTicks = 0;
    Timers::TimerId id = 0;
    id = loop.startTimer(10ms, [&] {
        ++oldTicks;
        loop.stopTimer(id);
        id = loop.startTimer(10ms, [&] { ++newTicks; });
    });
    loop.waitFor(5s, [&] { return newTicks >= 3; });
    EXPECT_EQ(oldTicks, 1);
    EXPECT_GE(newTicks, 3);
    loop.stopTimer(id);
    const int ticksAtStop = newTicks;
    loop.waitFor(100ms, [] { return false; });
    EXPECT_EQ(newTicks, ticksAtStop);
}

TEST_F(QtFixture, waitForReturnsAtTheTimeoutWhenNothingHappens) {
    for (const auto timeout : {50ms, 300ms}) {
        SCOPED_TRACE(timeout.count());
        const auto start = std::chrono::steady_clock::now();
        int checks = 0;
        loop.waitFor(timeout, [&] {
            ++checks;
            return false;
        });
        EXPECT_GE(since(start), timeout);
        EXPECT_LT(since(start), timeout + 3s);
        // It sleeps between events instead of asking again and again.
        EXPECT_LT(checks, 50);
    }
}

}  // namespace
