// Minimising to the tray and restoring from it.
#include "Form1Fixture.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1TrayTest = Form1Fixture;

// With both settings on, load checks both boxes and leaves the window unshown, and ShowAfterLoad
// then sends it straight to the tray instead of showing it.
TEST_F(Form1TrayTest, startInSystemTrayKeepsTheWindowHiddenShowsTheNoticeAndALeftDoubleClickBringsItBack) {
    rig.settings.set("Windows Startup", "On");
    rig.settings.set("Minimized", "On");
    Form1& f = load();
    EXPECT_TRUE(Check3(f)->isChecked());
    EXPECT_TRUE(Check8(f)->isChecked());
    EXPECT_EQ(rig.settings.get("Minimized"), "On");  // written back by its handler
    EXPECT_FALSE(f.isVisible());
    const auto start = rig.loop.now();
    f.ShowAfterLoad();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.countsAsMinimized());
    ASSERT_EQ(balloons().size(), 1u);
    const auto balloon = balloons()[0];
    EXPECT_EQ(balloon.balloonText,
              "has been minimized to the system tray.\r\nClick on the blue 'T' icon (T for Tarnwheel) to bring the "
              "software back.");
    EXPECT_EQ(balloon.balloonTitle, "Sonivell");
    EXPECT_EQ(balloon.timeoutMs, 5000u);
    // The rig's loop clock is compared, so this passes only if ShowAfterLoad ran the event loop
    // for at least the balloon's 5000 ms timeout before returning.
    EXPECT_GE(rig.loop.now() - start, 5000ms);  // waited for it on the event loop
    EXPECT_TRUE(rig.boxes.shown().empty());

    // While the window sits in the tray, a double click with argument 2 is ignored and only
    // argument 1 restores it.
    doubleClickTray(2);
    EXPECT_FALSE(f.isVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    // Restoring brings the window back at 536 by 377.
    EXPECT_EQ(f.size(), QSize(536, 377));
}

// Before any minimise a double click does nothing; the first minimise of a run goes to the tray
// with the notice, and after a restore the second is an ordinary minimise that stays visible.
TEST_F(Form1TrayTest, minimisingTwiceHidesOnceWithTheNoticeThenMinimisesToTheTaskList) {
    Form1& f = load();
    f.ShowAfterLoad();
    doubleClickTray(1);  // not minimised: nothing happens
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());

    minimise(f);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.trayNoticeShown());
    EXPECT_EQ(balloons().size(), 1u);
    doubleClickTray(2);
    EXPECT_FALSE(f.isVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());

    minimise(f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_EQ(balloons().size(), 1u);  // once per run
    doubleClickTray(2);
    EXPECT_TRUE(f.isMinimized());
    // A double click with argument 1 also restores from the ordinary minimise, while argument 2
    // leaves it minimised.
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    ASSERT_NE(trayIcon(), nullptr);  // the icon stays all along
}

// With no tray, the "Minimized" setting and later minimises only minimise the window, so it stays
// visible, no balloon appears and the notice is never marked as shown.
TEST_F(Form1TrayTest, withoutASystemTrayTheWindowOnlyMinimises) {
    tray.setSystemTrayAvailable(false);
    rig.settings.set("Minimized", "On");
    Form1& f = load();
    f.ShowAfterLoad();
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_TRUE(balloons().empty());

    f.showNormal();
    minimise(f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_FALSE(f.trayNoticeShown());
    EXPECT_TRUE(balloons().empty());
}

}  // namespace
