// One instance per user and the show requests of a later start, as the
// program relies on them, over the real services of each system: a lock
// file and a local socket on Linux, a named mutex and a message-only window
// on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/TempFolder.h"
#ifdef _WIN32
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32InstanceLock.h"
#include "platform/win32/Win32ShowRequests.h"
#else
#include "platform/linux/LocalSocketShowRequests.h"
#include "platform/linux/LockFileInstanceLock.h"
#include "platform/linux/QtEventLoop.h"
#include "support/QtGuiTestApp.h"
#endif

using namespace std::chrono_literals;
using namespace sonivell::platform;

namespace {

#ifdef _WIN32
// A name of the test's own, so that a running program is never in the way.
struct Platform {
    win32::Win32EventLoop loop;
    std::string name = "Tarnwheel.SonivellTest." + sonivell::test::MakeTempFolder("n").filename().string();
    std::unique_ptr<InstanceLock> lock() { return std::make_unique<win32::Win32InstanceLock>(name); }
    std::unique_ptr<ShowRequests> requests() { return std::make_unique<win32::Win32ShowRequests>(name); }
};
#else
struct Platform {
    Platform() { sonivell::test::ensureGuiApplication(); }
    linux_::QtEventLoop loop;
    std::string folder = sonivell::test::MakeTempFolder("sonivell-instance-").string();
    std::unique_ptr<InstanceLock> lock() { return std::make_unique<linux_::LockFileInstanceLock>(folder + "/instance.lock"); }
    std::unique_ptr<ShowRequests> requests() {
        return std::make_unique<linux_::LocalSocketShowRequests>(folder + "/sonivell.socket");
    }
};
#endif

struct InstanceContract : testing::Test {
    Platform platform;
    int heard = 0;
};

TEST_F(InstanceContract, aSecondClaimFailsWhileTheFirstHoldsAndSucceedsAfter) {
    auto first = platform.lock();
    ASSERT_TRUE(first->tryAcquire());
    EXPECT_TRUE(first->tryAcquire());  // claiming again is harmless
    auto second = platform.lock();
    EXPECT_FALSE(second->tryAcquire());
    EXPECT_FALSE(second->tryAcquire());
    first.reset();
    EXPECT_TRUE(second->tryAcquire());
    EXPECT_FALSE(platform.lock()->tryAcquire());
}

TEST_F(InstanceContract, aLaterStartsRequestReachesTheListenerFromTheEventLoop) {
    auto running = platform.requests();
    auto later = platform.requests();
    EXPECT_FALSE(later->requestShow());  // nobody listens yet: a --headless instance
    ASSERT_TRUE(running->listen([&] { ++heard; }));
    EXPECT_FALSE(running->listen([&] { heard += 100; }));  // once

    EXPECT_TRUE(later->requestShow());
    EXPECT_EQ(heard, 0);  // not inside the other's call
    platform.loop.waitFor(5s, [&] { return heard == 1; });
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(later->requestShow());
    EXPECT_TRUE(later->requestShow());
    platform.loop.waitFor(5s, [&] { return heard == 3; });
    EXPECT_EQ(heard, 3);
    platform.loop.waitFor(100ms, [] { return false; });
    EXPECT_EQ(heard, 3);  // each request once

    // Once the running instance is gone, nobody hears.
    running.reset();
    EXPECT_FALSE(later->requestShow());
    platform.loop.waitFor(100ms, [] { return false; });
    EXPECT_EQ(heard, 3);
}

}  // namespace
