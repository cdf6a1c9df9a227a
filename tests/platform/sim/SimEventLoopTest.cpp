/*
 * Checks SimEventLoop's virtual clock: scheduled callbacks run only when advance or waitFor moves
 * time past them, posted callbacks run from processPendingEvents, and localTime follows the
 * virtual time.
 */
#include <gtest/gtest.h>

#include "platform/sim/SimEventLoop.h"

using namespace std::chrono_literals;
using sonivell::platform::sim::SimEventLoop;

namespace {

TEST(SimEventLoop, runsScheduledEventsInTimeOrderAndMovesTheClock) {
    SimEventLoop loop;
    std::vector<int> order;
    loop.schedule(300us, [&] { order.push_back(3); });
    loop.schedule(100us, [&] { order.push_back(1); });
    loop.schedule(200us, [&] { order.push_back(2); });
    // Advancing to 250 us runs the 100 and 200 us events in time order, not insertion order, and
    // leaves the 300 us one pending.
    loop.advance(250us);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(loop.nowMicros(), 250us);
    loop.advance(50us);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SimEventLoop, onePumpPassRunsWhatIsQueuedButNotWhatItQueues) {
    SimEventLoop loop;
    int first = 0, second = 0;
    loop.post([&] {
        ++first;
        loop.post([&] { ++second; });
    });
    // One pass takes only what was queued when it began; the callback posted from inside waits for
    // the next pass.
    loop.processPendingEvents();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    loop.processPendingEvents();
    EXPECT_EQ(second, 1);
}

TEST(SimEventLoop, waitForEndsAsSoonAsTheConditionHolds) {
    SimEventLoop loop;
    bool done = false;
    loop.schedule(1200ms, [&] { done = true; });
    loop.waitFor(5000ms, [&] { return done; });
    EXPECT_TRUE(done);
    // waitFor stops at the 1200 ms event that made the condition true rather than running on to
    // the 5000 ms limit.
    EXPECT_EQ(loop.now(), 1200ms);
}

TEST(SimEventLoop, waitForEndsAtTheTimeout) {
    SimEventLoop loop;
    loop.waitFor(5000ms, [] { return false; });
    EXPECT_EQ(loop.now(), 5000ms);
}

TEST(SimEventLoop, localTimeFollowsTheVirtualClock) {
    SimEventLoop loop;
    const std::tm start = loop.localTime();
    loop.advance(61s);
    const std::tm later = loop.localTime();
    // Minutes and seconds together must move by exactly the 61 seconds advanced.
    EXPECT_EQ((later.tm_min * 60 + later.tm_sec) - (start.tm_min * 60 + start.tm_sec), 61);
}

}  // namespace
