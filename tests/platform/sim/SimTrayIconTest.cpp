/*
 * Checks SimTrayIcon driven by a SimEventLoop. Each test shows the icon with handlers that record
 * every activation and balloon ending in notices, makes calls, then runs or advances the loop to
 * see which notices arrive. The icon's state, the log of calls and the failure switch are read and
 * set through icon(), calls() and failCalls().
 */
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimTrayIcon.h"

using namespace std::chrono_literals;
using sonivell::platform::TrayIcon;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimTrayIcon;
using Activation = TrayIcon::Activation;
using BalloonEnd = TrayIcon::BalloonEnd;
using MouseAction = TrayIcon::MouseAction;
using Button = TrayIcon::Button;

namespace {

using Notice = std::variant<Activation, BalloonEnd>;

// The simulated tray icon keeps the real one's rules: calls on an icon that
// is not shown fail, notices come from the event loop and stop at hide().
struct SimTrayIconTest : testing::Test {
    SimEventLoop loop;
    SimTrayIcon tray{loop};
    std::vector<Notice> notices;
    TrayIcon::Handlers handlers() {
        // The first two handlers append to notices in the order the loop delivers them; the third
        // is left empty.
        return {[this](Activation a) { notices.emplace_back(a); }, [this](BalloonEnd e) { notices.emplace_back(e); }, {}};
    }
};

TEST_F(SimTrayIconTest, callsOnAnIconThatIsNotShownFailAndChangeNothing) {
    EXPECT_FALSE(tray.hide());
    EXPECT_FALSE(tray.setTip("x"));
    EXPECT_FALSE(tray.setPicture(5));
    EXPECT_FALSE(tray.showBalloon("t", "x", 1000));
    EXPECT_FALSE(tray.hideBalloon());
    EXPECT_FALSE(tray.activate({MouseAction::Down, Button::Left}));
    EXPECT_EQ(tray.icon(), nullptr);

    ASSERT_TRUE(tray.show("tip", 7, handlers()));
    EXPECT_FALSE(tray.show("other", 8, handlers()));
    EXPECT_EQ(tray.icon()->tip, "tip");
    EXPECT_EQ(tray.icon()->picture, 7u);
    EXPECT_FALSE(tray.setPicture(0));  // no picture is no change
    EXPECT_EQ(tray.icon()->picture, 7u);
    // The log holds every call, failed ones included, and only the first show, with tip "tip",
    // succeeded.
    for (const auto& call : tray.calls()) EXPECT_EQ(call.result, call.op == SimTrayIcon::Op::Show && call.tip == "tip");
}

TEST_F(SimTrayIconTest, aFailingTrayRefusesEveryCall) {
    tray.failCalls(true);
    EXPECT_FALSE(tray.show("tip", 0, handlers()));
    EXPECT_FALSE(tray.isShown());
    tray.failCalls(false);
    ASSERT_TRUE(tray.show("tip", 0, handlers()));
    tray.failCalls(true);
    EXPECT_FALSE(tray.setTip("new"));
    EXPECT_FALSE(tray.hide());
    // The refused setTip and hide leave the icon shown with its old tip.
    EXPECT_EQ(tray.icon()->tip, "tip");
}

TEST_F(SimTrayIconTest, aBalloonLastsItsTimeOrTheTraysDefault) {
    ASSERT_TRUE(tray.show("", 0, handlers()));
    struct Case {
        std::uint32_t timeoutMs;
        std::chrono::milliseconds lasts;
    };
    // A timeout of 0 takes the tray's default of 10000 ms; 3000 is used as given.
    for (const Case c : {Case{3000, 3000ms}, Case{0, 10000ms}}) {
        SCOPED_TRACE(c.timeoutMs);
        const auto start = loop.now();
        ASSERT_TRUE(tray.showBalloon("title", "text", c.timeoutMs));
        // One millisecond short of the timeout the balloon is still up and nothing has been
        // reported; the last millisecond ends it with TimedOut.
        loop.advance(c.lasts - 1ms);
        EXPECT_TRUE(tray.icon()->balloonShowing);
        EXPECT_TRUE(notices.empty());
        loop.advance(1ms);
        EXPECT_FALSE(tray.icon()->balloonShowing);
        EXPECT_EQ(notices, (std::vector<Notice>{BalloonEnd::TimedOut}));
        EXPECT_EQ(loop.now() - start, c.lasts);
        notices.clear();
    }
}

TEST_F(SimTrayIconTest, eachWayABalloonEndsIsReportedOnce) {
    ASSERT_TRUE(tray.show("", 0, handlers()));
    ASSERT_TRUE(tray.showBalloon("title", "text", 0));
    EXPECT_TRUE(tray.clickBalloon());
    // A balloon can be clicked once; the second click finds nothing up.
    EXPECT_FALSE(tray.clickBalloon());
    ASSERT_TRUE(tray.showBalloon("title", "text", 0));
    ASSERT_TRUE(tray.hideBalloon());
    ASSERT_TRUE(tray.hideBalloon());  // nothing up: no second notice
    EXPECT_TRUE(notices.empty());     // not from inside the calls
    loop.runPosted();
    // The loop delivers both endings, in the order they happened.
    EXPECT_EQ(notices, (std::vector<Notice>{BalloonEnd::Clicked, BalloonEnd::Hidden}));
}

TEST_F(SimTrayIconTest, hidingDropsWhatWasQueuedAndTheBalloon) {
    ASSERT_TRUE(tray.show("", 0, handlers()));
    ASSERT_TRUE(tray.showBalloon("title", "text", 5000));
    ASSERT_TRUE(tray.activate({MouseAction::DoubleClick, Button::Left}));
    // hide() discards the queued double-click and the balloon's pending timeout, so ten seconds
    // later nothing has been reported.
    ASSERT_TRUE(tray.hide());
    loop.advance(10s);
    EXPECT_TRUE(notices.empty());

    ASSERT_TRUE(tray.show("", 0, handlers()));
    EXPECT_FALSE(tray.icon()->balloonShowing);
    ASSERT_TRUE(tray.activate({MouseAction::Move, Button::Left}));
    loop.runPosted();
    // After a fresh show, activations are delivered again once the posted work runs.
    EXPECT_EQ(notices, (std::vector<Notice>{Activation{MouseAction::Move, Button::Left}}));
}

}  // namespace
