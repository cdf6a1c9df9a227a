/*
 * Tests the repeating timer on a simulated loop whose clock moves only when advance is called, so
 * tick times are exact. The cases cover firing every interval while enabled, re-enabling without a
 * reset, and disabling as a reset. They also cover a zero interval as a pause, and a tick
 * switching its own timer off.
 */
#include <gtest/gtest.h>

#include "common/Timer.h"
#include "platform/sim/SimEventLoop.h"

using namespace std::chrono_literals;
using sonivell::Timer;
using sonivell::platform::sim::SimEventLoop;

namespace {

struct TimerTest : testing::Test {
    SimEventLoop loop;
    int ticks = 0;
    Timer timer{loop, 5000ms, [this] { ++ticks; }};
};

TEST_F(TimerTest, disabledTimerNeverFires) {
    loop.advance(60s);
    EXPECT_EQ(ticks, 0);
}

TEST_F(TimerTest, firesEveryIntervalWhileEnabled) {
    timer.setEnabled(true);
    loop.advance(4999ms);
    EXPECT_EQ(ticks, 0);
    loop.advance(1ms);
    EXPECT_EQ(ticks, 1);
    loop.advance(10s);
    // Ticks at 5 s, then at 10 s and 15 s within the next ten seconds: three in all.
    EXPECT_EQ(ticks, 3);
}

TEST_F(TimerTest, enablingAnEnabledTimerKeepsItsCountdown) {
    timer.setEnabled(true);
    loop.advance(3s);
    timer.setEnabled(true);
    loop.advance(2s);
    EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, disablingCancelsAndReenablingStartsAFreshCountdown) {
    timer.setEnabled(true);
    loop.advance(3s);
    timer.setEnabled(false);
    timer.setEnabled(true);
    loop.advance(3s);
    EXPECT_EQ(ticks, 0);
    loop.advance(2s);
    EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, intervalZeroStopsAnEnabledTimer) {
    timer.setEnabled(true);
    // Zero halts ticking but leaves the timer enabled; at 25 ms afterwards, 100 ms gives four
    // ticks.
    timer.setInterval(0ms);
    loop.advance(20s);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer.enabled());
    timer.setInterval(25ms);
    loop.advance(100ms);
    EXPECT_EQ(ticks, 4);
}

TEST_F(TimerTest, aTickMayDisableItsOwnTimer) {
    // A one-shot: the tick turns its own timer off, while the loop is inside it.
    int ticksSeen = 0;
    // The lambda reads self only when it runs, so self can be set after the timer is built.
    Timer* self = nullptr;
    Timer oneShot{loop, 25ms, [&] {
                      ++ticksSeen;
                      self->setEnabled(false);
                  }};
    self = &oneShot;
    oneShot.setEnabled(true);
    loop.advance(25ms);
    EXPECT_EQ(ticksSeen, 1);
    EXPECT_FALSE(oneShot.enabled());
    EXPECT_FALSE(oneShot.running());
    loop.advance(1s);
    EXPECT_EQ(ticksSeen, 1) << "the timer ticked on after its tick disabled it";
    // Nothing is left scheduled on the loop after the tick turned its timer off.
    EXPECT_EQ(loop.activeTimers(), 0u);
    // Enabled again, it counts down afresh and stops itself again.
    oneShot.setEnabled(true);
    loop.advance(1s);
    EXPECT_EQ(ticksSeen, 2);
}

}  // namespace
