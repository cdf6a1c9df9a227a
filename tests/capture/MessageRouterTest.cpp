/*
 * Exercises MessageRouter, which swaps a simulated window's procedure for a forwarding one and
 * hands watched messages to an owner's routed method before the window's own procedure, after it,
 * or both. Each test routes the window made in SetUp and adds messages to the before or after
 * filter. It then sends or posts messages through SimMessageWindows and compares three things:
 * what the owner saw, what reached the window's own procedure, and the result returned. Failures
 * are checked through the simulated message boxes and event log, which must carry one matching
 * report each. Unsubclassing is followed both inside a routed call, where the outermost call
 * finishes it, and outside one, where the next message does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/MessageRouter.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageBoxes.h"
#include "platform/sim/SimMessageWindows.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::platform::sim::SimEventLog;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimMessageBoxes;
using sonivell::platform::sim::SimMessageWindows;

namespace {

// One routed call as the owner saw it.
struct Seen {
    // True on the call made before the window's own procedure, false on the one made after it.
    bool before;
    UInt msg;
    // The result as the routed method received it: 0 on before calls in these tests, the window
    // procedure's answer on after calls.
    LResult result;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of Seen.
    bool operator==(const Seen&) const = default;
};

// An owner with one routed method whose behaviour each test scripts.
struct Owner : RouteOwner {
    std::vector<Seen> seen;
    std::function<void(bool before, bool& handled, LResult& result, UInt msg, std::intptr_t& user)> action;

    // Only ordinal 1 has a method; any other ordinal gets an empty RoutedMethod, which sc_Subclass
    // refuses with "Callback method not found".
    RoutedMethod routedMethod(int ordinal) override {
        if (ordinal != 1) return {};
        return [this](bool before, bool& handled, LResult& result, Hwnd, UInt msg, WParam, LParam,
                      std::intptr_t& user) {
            // Recorded before the scripted action runs, so seen keeps the incoming result even
            // when the action changes it.
            seen.push_back({before, msg, result});
            // With no action set the method only records, leaving handled and result as they came.
            if (action) action(before, handled, result, msg, user);
        };
    }
};

// The window's own procedure: records what reaches it and answers 100 + msg.
struct OwnProcedure : WindowProcedure {
    std::vector<UInt> messages;
    std::function<void(UInt msg)> action;
    LResult handle(Hwnd, UInt msg, WParam, LParam) override {
        messages.push_back(msg);
        if (action) action(msg);
        // Answering 100 + msg tells the window's result apart from a callback's: message 0x10 (16)
        // comes back as 116.
        return 100 + static_cast<LResult>(msg);
    }
};

struct MessageRouterTest : testing::Test {
    SimEventLoop loop;
    // Built on the loop, so posted messages wait until the loop processes its pending events.
    SimMessageWindows windows{loop};
    SimMessageBoxes boxes;
    SimEventLog log;
    Owner owner;
    // Declared after the owner, windows, boxes and log it is handed, since members are built in
    // declaration order; "WaveInRecorder" is the prefix of every error caption and log line
    // checked below.
    MessageRouter router{"WaveInRecorder", owner, windows, boxes, log};

    // Shared so it can be installed with setWindowProc and compared with what windowProc returns.
    std::shared_ptr<OwnProcedure> own = std::make_shared<OwnProcedure>();
    Hwnd hWnd = 0;

    void SetUp() override {
        hWnd = windows.createWindow("STATIC", "WAVE_IN_WINDOW");
        // Installed before any routing, so it is the procedure the router forwards to and the one
        // put back when routing ends.
        windows.setWindowProc(hWnd, own);
    }

    // The single report shown so far: caption, text, icon and the log line.
    void expectOneReport(const std::string& routine, const std::string& message) {
        // Asserted so that the [0] lookups below are never reached when nothing was shown.
        ASSERT_EQ(boxes.shown().size(), 1u);
        // For routine "zDelMsg" and message "Message &H3C0 not found in table" this expects the
        // caption "Error in WaveInRecorder.zDelMsg", the text with a period added, and the log
        // line "WaveInRecorder.zDelMsg: Message &H3C0 not found in table" without one.
        EXPECT_EQ(boxes.shown()[0].caption, "Error in WaveInRecorder." + routine);
        EXPECT_EQ(boxes.shown()[0].text, message + ".");
        EXPECT_EQ(boxes.shown()[0].icon, MessageIcon::Exclamation);
        ASSERT_EQ(log.errors().size(), 1u);
        EXPECT_EQ(log.errors()[0], "WaveInRecorder." + routine + ": " + message);
    }
};

TEST_F(MessageRouterTest, afterFilterSeesTheWindowsResultAndOnlyWatchedMessages) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(hWnd, MM_WIM_DATA, MessageRouter::MSG_AFTER);
    EXPECT_EQ(windows.sendMessage(hWnd, MM_WIM_DATA, 0, 0), 100 + MM_WIM_DATA);
    // 0x10 is not watched: it reaches the window's own procedure and returns its answer, but the
    // owner is not called.
    EXPECT_EQ(windows.sendMessage(hWnd, 0x10, 0, 0), 100 + 0x10);
    EXPECT_EQ(own->messages, (std::vector<UInt>{MM_WIM_DATA, 0x10}));
    // The after call sees the window's answer as its incoming result.
    EXPECT_EQ(owner.seen, (std::vector<Seen>{{false, MM_WIM_DATA, 100 + MM_WIM_DATA}}));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MessageRouterTest, afterCallbackMayChangeTheResult) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(hWnd, 0x20, MessageRouter::MSG_BEFORE_AND_AFTER);
    owner.action = [](bool before, bool&, LResult& result, UInt, std::intptr_t&) {
        if (!before) result = 5;
    };
    // The window answers 0x20 (32) with 132, and the after callback overwrites that with 5, which
    // is what the sender gets.
    EXPECT_EQ(windows.sendMessage(hWnd, 0x20, 0, 0), 5);
    EXPECT_EQ(owner.seen, (std::vector<Seen>{{true, 0x20, 0}, {false, 0x20, 100 + 0x20}}));
}

TEST_F(MessageRouterTest, beforeCallbackThatSetsHandledKeepsTheMessageFromTheWindowAndTheAfterCall) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(hWnd, MM_WIM_DATA, MessageRouter::MSG_BEFORE_AND_AFTER);
    owner.action = [](bool before, bool& handled, LResult& result, UInt, std::intptr_t&) {
        if (before) {
            handled = true;
            result = 42;
        }
    };
    // Setting handled on the before call returns the callback's 42 to the sender, skips the
    // window's own procedure and skips the after call.
    EXPECT_EQ(windows.sendMessage(hWnd, MM_WIM_DATA, 0, 0), 42);
    EXPECT_TRUE(own->messages.empty());
    EXPECT_EQ(owner.seen, (std::vector<Seen>{{true, MM_WIM_DATA, 0}}));
}

TEST_F(MessageRouterTest, postedMessagesAreRoutedFromTheLoop) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(hWnd, MM_WIM_DATA, MessageRouter::MSG_AFTER);
    windows.postMessage(hWnd, MM_WIM_DATA, 0, 0);
    // A posted message is only queued; nothing is routed until the loop runs.
    EXPECT_TRUE(owner.seen.empty());
    loop.processPendingEvents();
    EXPECT_EQ(owner.seen.size(), 1u);
}

TEST_F(MessageRouterTest, thirtyTwoMessagesFitAndTheThirtyThirdOverflows) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    // Messages 0x101 through 0x120 fill all 32 entries of the after filter without a report.
    for (UInt m = 1; m <= 32; ++m) router.sc_WatchMessage(hWnd, 0x100 + m, MessageRouter::MSG_AFTER);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(router.record(hWnd)->afterFilter.count, 32);

    router.sc_WatchMessage(hWnd, 0x200, MessageRouter::MSG_AFTER);
    expectOneReport("zAddMsg",
                    "Message table overflow. Either increase the value of Const MSG_ENTRIES or use ALL_MESSAGES "
                    "instead of specific message values");
    // The overflowing message is not stored, so the count stays at 32 and 0x200 is not routed.
    EXPECT_EQ(router.record(hWnd)->afterFilter.count, 32);
    windows.sendMessage(hWnd, 0x200, 0, 0);
    EXPECT_TRUE(owner.seen.empty());

    // A message already present still counts as an overflow when the table is full.
    router.sc_WatchMessage(hWnd, 0x101, MessageRouter::MSG_AFTER);
    EXPECT_EQ(boxes.shown().size(), 2u);
}

TEST_F(MessageRouterTest, addingTwiceChangesNothingAndARemovedSlotIsReused) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    // 0x11 is given twice; the second add finds it already present and leaves three entries.
    for (UInt m : {0x10u, 0x11u, 0x12u, 0x11u}) router.sc_WatchMessage(hWnd, m, MessageRouter::MSG_BEFORE);
    const MessageFilter& before = router.record(hWnd)->beforeFilter;
    EXPECT_EQ(before.count, 3);
    router.sc_UnwatchMessage(hWnd, 0x11, MessageRouter::MSG_BEFORE);
    // Removing clears the entry to 0 but the count does not shrink.
    EXPECT_EQ(before.count, 3);
    EXPECT_EQ(before.entries[1], 0u);
    windows.sendMessage(hWnd, 0x11, 0, 0);
    EXPECT_TRUE(owner.seen.empty());
    // The next add fills the freed slot 1 instead of taking slot 3, so the count stays at 3.
    router.sc_WatchMessage(hWnd, 0x13, MessageRouter::MSG_BEFORE);
    EXPECT_EQ(before.entries[1], 0x13u);
    EXPECT_EQ(before.count, 3);
    // A free slot does not stand for message 0.
    router.sc_UnwatchMessage(hWnd, 0x12, MessageRouter::MSG_BEFORE);
    // Slot 2 now holds 0 as well; sending message 0 must not match it.
    windows.sendMessage(hWnd, 0, 0, 0);
    EXPECT_TRUE(owner.seen.empty());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MessageRouterTest, removingAMessageThatIsNotThereReportsItInHex) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    // 960 is 0x3C0, so the report shows it with the &H prefix.
    router.sc_UnwatchMessage(hWnd, 960, MessageRouter::MSG_AFTER);
    expectOneReport("zDelMsg", "Message &H3C0 not found in table");
    EXPECT_EQ(boxes.shown()[0].text, "Message &H3C0 not found in table.");
}

TEST_F(MessageRouterTest, allMessagesAndBackToOne) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    // ALL_MESSAGES in the before filter makes every message, here 0x1 and 0x2, reach the owner.
    router.sc_WatchMessage(hWnd, MessageRouter::ALL_MESSAGES, MessageRouter::MSG_BEFORE);
    windows.sendMessage(hWnd, 0x1, 0, 0);
    windows.sendMessage(hWnd, 0x2, 0, 0);
    EXPECT_EQ(owner.seen.size(), 2u);
    // A specific message turns the every-message filter into a one-message filter.
    router.sc_WatchMessage(hWnd, 0x2, MessageRouter::MSG_BEFORE);
    // The specific message replaced the every-message entry, leaving one entry.
    EXPECT_EQ(router.record(hWnd)->beforeFilter.count, 1);
    owner.seen.clear();
    windows.sendMessage(hWnd, 0x1, 0, 0);
    windows.sendMessage(hWnd, 0x2, 0, 0);
    EXPECT_EQ(owner.seen, (std::vector<Seen>{{true, 0x2, 0}}));
    router.sc_UnwatchMessage(hWnd, MessageRouter::ALL_MESSAGES, MessageRouter::MSG_BEFORE);
    // Removing ALL_MESSAGES empties the filter to a count of 0 without a report, though 0x2 was
    // its only entry.
    EXPECT_EQ(router.record(hWnd)->beforeFilter.count, 0);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MessageRouterTest, unsubclassInsideARoutedMessageCompletesWhenTheOutermostCallReturns) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(hWnd, MessageRouter::ALL_MESSAGES, MessageRouter::MSG_BEFORE_AND_AFTER);
    // The forwarding procedure installed by sc_Subclass, kept to check that it stays in place
    // during the nested sends.
    const WindowProc forwarding = windows.windowProc(hWnd);
    ASSERT_NE(forwarding, own);

    // While the window handles 0x30 it sends itself 0x31; handling that one
    // unsubclasses the window and then sends 0x32 from inside.
    std::vector<bool> forwardingWhileNested;
    // Handling 0x30 sends 0x31, and handling 0x31 unsubclasses and then sends 0x32, so the
    // unsubclass happens two routed calls deep.
    own->action = [&](UInt msg) {
        if (msg == 0x30) {
            windows.sendMessage(hWnd, 0x31, 0, 0);
            forwardingWhileNested.push_back(windows.windowProc(hWnd) == forwarding);
        } else if (msg == 0x31) {
            router.sc_UnSubclass(hWnd);
            windows.sendMessage(hWnd, 0x32, 0, 0);
            forwardingWhileNested.push_back(windows.windowProc(hWnd) == forwarding);
        }
    };
    windows.sendMessage(hWnd, 0x30, 0, 0);

    // 0x32 still reaches the window's own procedure, passed through by the forwarding procedure
    // that is still installed.
    EXPECT_EQ(own->messages, (std::vector<UInt>{0x30, 0x31, 0x32}));
    // Only the before calls that ran before the unsubclass; no callback after it.
    EXPECT_EQ(owner.seen, (std::vector<Seen>{{true, 0x30, 0}, {true, 0x31, 0}}));
    // The routing stayed in place until the outermost call returned.
    EXPECT_EQ(forwardingWhileNested, (std::vector<bool>{true, true}));
    // Once the outermost send of 0x30 returns, the window's own procedure is back and the registry
    // holds no windows.
    EXPECT_EQ(windows.windowProc(hWnd), own);
    EXPECT_EQ(router.registeredCount(), 0u);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MessageRouterTest, unsubclassFromOutsideCompletesWithTheNextMessage) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(hWnd, MM_WIM_DATA, MessageRouter::MSG_AFTER);
    router.sc_UnSubclass(hWnd);
    // With no routed call in progress, the forwarding procedure still stays installed after
    // sc_UnSubclass.
    EXPECT_NE(windows.windowProc(hWnd), own);
    windows.sendMessage(hWnd, MM_WIM_DATA, 0, 0);
    // That message reaches the window's own procedure without any callback, and then the own
    // procedure is put back.
    EXPECT_EQ(windows.windowProc(hWnd), own);
    EXPECT_TRUE(owner.seen.empty());
    EXPECT_EQ(own->messages, (std::vector<UInt>{MM_WIM_DATA}));
    // Destroying a window that was unsubclassed: its own procedure gets the rest.
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_UnSubclass(hWnd);
    windows.destroyWindow(hWnd);
    // Subclassed and unsubclassed again with no message in between, then destroyed: WM_DESTROY and
    // WM_NCDESTROY reach the own procedure.
    EXPECT_EQ(own->messages, (std::vector<UInt>{MM_WIM_DATA, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(MessageRouterTest, windowsThatCannotBeRoutedAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::function<Hwnd(MessageRouterTest&)> window;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"destroyed",
         [](MessageRouterTest& t) {
             const Hwnd w = t.windows.createWindow("STATIC", "");
             t.windows.destroyWindow(w);
             return w;
         },
         "Invalid window handle"},
        {"never existed", [](MessageRouterTest&) { return Hwnd{0}; }, "Invalid window handle"},
        {"another process's",
         [](MessageRouterTest& t) {
             const Hwnd w = t.windows.createWindow("STATIC", "");
             // Marks the window as another process's, which sc_Subclass reports apart from an
             // invalid handle.
             t.windows.makeForeign(w);
             return w;
         },
         "Window handle belongs to another process"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared per case so exactly one box is expected; the log is not cleared, so
        // only the box is checked.
        boxes.clear();
        const Hwnd w = c.window(*this);
        // Taken before the attempt, to show that the refusal leaves the window's procedure as it
        // was.
        const WindowProc before = windows.windowProc(w);
        EXPECT_FALSE(router.sc_Subclass(w));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, "Error in WaveInRecorder.sc_Subclass");
        EXPECT_EQ(boxes.shown()[0].text, std::string(c.message) + ".");
        EXPECT_EQ(router.registeredCount(), 0u);
        EXPECT_EQ(windows.windowProc(w), before);
    }
}

TEST_F(MessageRouterTest, subclassingTwiceIsRefusedAndTheFirstRoutingKeepsWorking) {
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(hWnd, MM_WIM_DATA, MessageRouter::MSG_AFTER);
    // The second attempt fails with one report, and the message below is still routed once through
    // the first routing.
    EXPECT_FALSE(router.sc_Subclass(hWnd));
    expectOneReport("sc_Subclass", "Window handle is already subclassed");
    windows.sendMessage(hWnd, MM_WIM_DATA, 0, 0);
    EXPECT_EQ(owner.seen.size(), 1u);
    EXPECT_EQ(router.registeredCount(), 1u);
}

TEST_F(MessageRouterTest, anOrdinalWithoutAMethodIsRefused) {
    // The arguments are the window, a user value of 0 and ordinal 2, which the owner has no method
    // for.
    EXPECT_FALSE(router.sc_Subclass(hWnd, 0, 2));
    expectOneReport("sc_Subclass", "Callback method not found");
    // The refusal leaves the window's own procedure installed.
    EXPECT_EQ(windows.windowProc(hWnd), own);
}

TEST_F(MessageRouterTest, operationsOnWindowsThatAreNotRoutedReport) {
    struct Case {
        const char* name;
        bool startRouting;
        std::function<void(MessageRouter&, Hwnd)> call;
        const char* routine;
        const char* message;
    };
    // While no window is routed, watching fails in zMap_hWnd with "Subclassing hasn't been
    // started" and unsubclassing fails in sc_UnSubclass itself; once another window is routed,
    // every call fails in zMap_hWnd with "Window handle isn't subclassed".
    const std::vector<Case> cases = {
        {"watch before any routing", false, [](MessageRouter& r, Hwnd w) { r.sc_WatchMessage(w, MM_WIM_DATA); },
         "zMap_hWnd", "Subclassing hasn't been started"},
        {"unsubclass before any routing", false, [](MessageRouter& r, Hwnd w) { r.sc_UnSubclass(w); },
         "sc_UnSubclass", "Window handle isn't subclassed"},
        {"watch an unrouted window", true, [](MessageRouter& r, Hwnd w) { r.sc_WatchMessage(w, MM_WIM_DATA); },
         "zMap_hWnd", "Window handle isn't subclassed"},
        {"unsubclass an unrouted window", true, [](MessageRouter& r, Hwnd w) { r.sc_UnSubclass(w); }, "zMap_hWnd",
         "Window handle isn't subclassed"},
        {"user value of an unrouted window", true,
         [](MessageRouter& r, Hwnd w) { EXPECT_EQ(r.sc_UserValue(w), 0); }, "zMap_hWnd",
         "Window handle isn't subclassed"},
        {"forward to an unrouted window", true,
         [](MessageRouter& r, Hwnd w) { EXPECT_EQ(r.sc_ForwardMessage(w, 1, 0, 0), 0); }, "zMap_hWnd",
         "Window handle isn't subclassed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimMessageBoxes caseBoxes;
        SimEventLog caseLog;
        // A fresh router with its own boxes and log per case, so each case starts with no registry
        // and yields exactly one report.
        MessageRouter r{"WaveInRecorder", owner, windows, caseBoxes, caseLog};
        if (c.startRouting) {
            // Routes a different window, so a registry exists while hWnd stays unrouted.
            ASSERT_TRUE(r.sc_Subclass(windows.createWindow("STATIC", "")));
        }
        c.call(r, hWnd);
        ASSERT_EQ(caseBoxes.shown().size(), 1u);
        EXPECT_EQ(caseBoxes.shown()[0].caption, std::string("Error in WaveInRecorder.") + c.routine);
        EXPECT_EQ(caseBoxes.shown()[0].text, std::string(c.message) + ".");
        ASSERT_EQ(caseLog.errors().size(), 1u);
        EXPECT_EQ(caseLog.errors()[0], std::string("WaveInRecorder.") + c.routine + ": " + c.message);
    }
}

TEST_F(MessageRouterTest, userValueForwardingAndReleaseAll) {
    ASSERT_TRUE(router.sc_Subclass(hWnd, 7));
    router.sc_WatchMessage(hWnd, 0x40, MessageRouter::MSG_BEFORE);
    EXPECT_EQ(router.sc_UserValue(hWnd), 7);
    // The user value is passed by reference, so the callback's increment is stored: 7 becomes 8.
    owner.action = [](bool, bool&, LResult&, UInt, std::intptr_t& user) { user += 1; };
    windows.sendMessage(hWnd, 0x40, 0, 0);
    EXPECT_EQ(router.sc_UserValue(hWnd), 8);
    // The two-argument overload sets the value.
    router.sc_UserValue(hWnd, 20);
    EXPECT_EQ(router.sc_UserValue(hWnd), 20);

    // Forwarding reaches the window's own procedure without any callback.
    EXPECT_EQ(router.sc_ForwardMessage(hWnd, 0x40, 0, 0), 100 + 0x40);
    EXPECT_EQ(owner.seen.size(), 1u);

    const Hwnd second = windows.createWindow("STATIC", "");
    ASSERT_TRUE(router.sc_Subclass(second));
    // Releasing everything drops the registry; later messages to both windows make no callback,
    // and hWnd's own procedure is back.
    router.sc_ReleaseAll();
    EXPECT_FALSE(router.registryExists());
    windows.sendMessage(hWnd, 0x40, 0, 0);
    windows.sendMessage(second, 0x40, 0, 0);
    EXPECT_EQ(windows.windowProc(hWnd), own);
    EXPECT_EQ(owner.seen.size(), 1u);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(MessageRouterTest, aSecondOwnerGetsItsOwnWindow) {
    Owner other;
    const Hwnd w = windows.createWindow("STATIC", "");
    // The fourth argument routes w to other instead of the router's owner.
    ASSERT_TRUE(router.sc_Subclass(w, 0, 1, &other));
    ASSERT_TRUE(router.sc_Subclass(hWnd));
    router.sc_WatchMessage(w, 0x50, MessageRouter::MSG_AFTER);
    router.sc_WatchMessage(hWnd, 0x50, MessageRouter::MSG_AFTER);
    windows.sendMessage(w, 0x50, 0, 0);
    // The message for w reaches other only, though the same message is also watched on hWnd for
    // owner.
    EXPECT_EQ(other.seen.size(), 1u);
    EXPECT_TRUE(owner.seen.empty());
}

}  // namespace
