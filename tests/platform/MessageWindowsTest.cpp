/*
 * Checks the simulated message windows against the simulated event loop. A posted message waits
 * until the loop runs, while a sent one returns the procedure's result at once. Destroying a
 * window delivers its destroy messages and drops posts still waiting. Handles are not reused, and
 * the owning process and per-window user data can be read back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageWindows.h"

using namespace sonivell::platform;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimMessageWindows;

namespace {

struct Recorder : WindowProcedure {
    std::vector<UInt> messages;
    // Returns 7 so that a sendMessage result can be told apart from a default of 0.
    LResult handle(Hwnd, UInt msg, WParam, LParam) override {
        messages.push_back(msg);
        return 7;
    }
};

struct MessageWindowsTest : testing::Test {
    SimEventLoop loop;
    SimMessageWindows windows{loop};
};

TEST_F(MessageWindowsTest, postedMessagesReachTheProcedureFromTheLoop) {
    const Hwnd w = windows.createWindow("STATIC", "WAVE_IN_WINDOW");
    auto recorder = std::make_shared<Recorder>();
    const WindowProc prior = windows.setWindowProc(w, recorder);
    // A fresh window already has a procedure, which setWindowProc returns when replacing it.
    ASSERT_TRUE(prior);
    EXPECT_EQ(windows.windowProc(w), recorder);
    windows.postMessage(w, MM_WIM_DATA, 0, 0);
    // Posting only queues; delivery happens in processPendingEvents.
    EXPECT_TRUE(recorder->messages.empty());
    loop.processPendingEvents();
    EXPECT_EQ(recorder->messages, std::vector<UInt>{MM_WIM_DATA});
    EXPECT_EQ(windows.sendMessage(w, 0x10, 0, 0), 7);
}

TEST_F(MessageWindowsTest, destroyingSendsDestroyMessagesAndDropsPendingPosts) {
    const Hwnd w = windows.createWindow("STATIC", "");
    auto recorder = std::make_shared<Recorder>();
    windows.setWindowProc(w, recorder);
    windows.postMessage(w, MM_WIM_DATA, 0, 0);
    EXPECT_TRUE(windows.destroyWindow(w));
    loop.processPendingEvents();
    // The post made before destroyWindow never arrives; only the two destroy messages do, in this
    // order.
    EXPECT_EQ(recorder->messages, (std::vector<UInt>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(windows.isWindow(w));
    EXPECT_FALSE(windows.destroyWindow(w));
    // A new window never takes over an old handle.
    EXPECT_NE(windows.createWindow("STATIC", ""), w);
}

TEST_F(MessageWindowsTest, ownerAndUserData) {
    const Hwnd w = windows.createWindow("STATIC", "");
    std::uint32_t pid = 0;
    EXPECT_NE(windows.windowThreadProcessId(w, &pid), 0u);
    EXPECT_EQ(pid, windows.currentProcessId());
    // Marks the window as owned elsewhere, so its reported process id differs from this process's
    // id.
    windows.makeForeign(w);
    windows.windowThreadProcessId(w, &pid);
    EXPECT_NE(pid, windows.currentProcessId());
    // setUserData returns the previous value, which is 0 on a fresh window; an unknown handle also
    // reads as 0.
    EXPECT_EQ(windows.setUserData(w, 42), 0);
    EXPECT_EQ(windows.userData(w), 42);
    EXPECT_EQ(windows.userData(12345), 0);
}

}  // namespace
