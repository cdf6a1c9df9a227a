// Minimising to the tray and restoring from it.
#include "Form1SimFixture.h"

#include "capture/WaveInRecorder.h"
#include "monitor/MonitoringController.h"
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1TrayTest = Form1SimFixture;

TEST_F(Form1TrayTest, startInSystemTrayKeepsTheWindowHiddenShowsTheNoticeAndALeftDoubleClickBringsItBack) {
    rig.settings.set("Windows Startup", "On");
    rig.settings.set("Minimized", "On");
    SimForm1& f = load();
    EXPECT_TRUE(f.Check3.Value());
    EXPECT_TRUE(f.Check8.Value());
    EXPECT_EQ(rig.settings.get("Minimized"), "On");  // written back by its handler
    EXPECT_FALSE(f.window.IsVisible());
    const auto start = rig.loop.now();
    form->ShowAfterLoad();
    EXPECT_FALSE(f.window.IsVisible());
    EXPECT_TRUE(form->countsAsMinimized());
    EXPECT_EQ(form->controller().clsRecorder()->HandBackInterval(), MonitoringController::kUnwatchedHandBack);
    ASSERT_EQ(balloons().size(), 1u);
    const auto balloon = balloons()[0];
    EXPECT_EQ(balloon.balloonText,
              "has been minimized to the system tray.\r\nClick on the blue 'T' icon (T for Tarnwheel) to bring the "
              "software back.");
    EXPECT_EQ(balloon.balloonTitle, "Sonivell");
    EXPECT_EQ(balloon.timeoutMs, 5000u);
    EXPECT_GE(rig.loop.now() - start, 5000ms);  // waited for it on the event loop
    EXPECT_TRUE(rig.boxes.shown().empty());
    // Nothing on screen, nothing ticks: not even the status line's clock.
    const auto ticks = rig.loop.timerTicks();
    rig.run(5s);
    EXPECT_EQ(rig.loop.timerTicks(), ticks);

    doubleClickTray(2);
    EXPECT_FALSE(f.window.IsVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());
    EXPECT_TRUE(f.window.active());
}

TEST_F(Form1TrayTest, minimisingTwiceHidesOnceWithTheNoticeThenMinimisesToTheTaskList) {
    SimForm1& f = load();
    form->ShowAfterLoad();
    // Only a meter on screen needs every buffer as it fills.
    const auto handBack = [&] { return form->controller().clsRecorder()->HandBackInterval(); };
    EXPECT_EQ(handBack(), 0ms);
    doubleClickTray(1);  // not minimised: nothing happens
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());

    f.window.Minimize();
    EXPECT_EQ(handBack(), MonitoringController::kUnwatchedHandBack);
    EXPECT_FALSE(f.window.IsVisible());
    EXPECT_TRUE(form->trayNoticeShown());
    EXPECT_EQ(balloons().size(), 1u);
    doubleClickTray(2);
    EXPECT_FALSE(f.window.IsVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());
    EXPECT_EQ(handBack(), 0ms);

    f.window.Minimize();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_TRUE(f.window.IsMinimized());
    EXPECT_EQ(handBack(), MonitoringController::kUnwatchedHandBack);  // in the task list
    const auto ticks = rig.loop.timerTicks();
    rig.run(3s);
    EXPECT_EQ(rig.loop.timerTicks(), ticks) << "a timer ticks for a window in the task list";
    EXPECT_EQ(balloons().size(), 1u);  // once per run
    doubleClickTray(2);
    EXPECT_TRUE(f.window.IsMinimized());
    doubleClickTray(1);
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());
    ASSERT_NE(trayIcon(), nullptr);  // the icon stays all along
}

TEST_F(Form1TrayTest, withoutASystemTrayStartInTrayShowsTheWindowSaysWhyOnceAndMinimisingOnlyMinimises) {
    tray.setSystemTrayAvailable(false);
    rig.settings.set("Minimized", "On");
    SimForm1& f = load();
    form->ShowAfterLoad();
    // A tray may still come (a panel starting beside the program).
    rig.run(Form1::kTrayWait - Form1::kTrayLookInterval);
    EXPECT_FALSE(f.window.IsVisible());
    rig.run(Form1::kTrayLookInterval);
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());
    EXPECT_TRUE(balloons().empty());
    EXPECT_EQ(f.lblStatus.text(), Form1::kNoTrayNotice);
    EXPECT_TRUE(f.lblStatus.notice());
    // The line says it for a while, then goes back to its own facts.
    rig.run(Form1::kStatusInterval * (Form1::kNoTrayNoticeTicks + 1));
    EXPECT_NE(f.lblStatus.text(), Form1::kNoTrayNotice);
    EXPECT_FALSE(f.lblStatus.notice());
    EXPECT_EQ(rig.settings.get("Minimized"), "On");  // the user's choice stays

    // "Hide Sonivell" has no tray to hide in: the window stays.
    ASSERT_TRUE(tray.chooseMenuEntry("Hide Sonivell"));
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.window.IsVisible());

    f.window.Minimize();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_TRUE(f.window.IsMinimized());
    EXPECT_FALSE(form->trayNoticeShown());
    EXPECT_TRUE(balloons().empty());
}

// A panel that starts after the program (both start at logon): the window
// waits for its tray instead of showing, and goes there with the notice.
TEST_F(Form1TrayTest, startInSystemTrayWaitsForATrayThatComesLater) {
    tray.setSystemTrayAvailable(false);
    rig.settings.set("Minimized", "On");
    rig.settings.set("Windows Startup", "On");
    SimForm1& f = load();
    form->ShowAfterLoad();
    rig.run(std::chrono::seconds(3));
    EXPECT_FALSE(f.window.IsVisible());
    tray.setSystemTrayAvailable(true);
    rig.run(Form1::kTrayLookInterval);
    EXPECT_FALSE(f.window.IsVisible());
    EXPECT_TRUE(form->countsAsMinimized());
    EXPECT_EQ(balloons().size(), 1u);
    EXPECT_NE(f.lblStatus.text(), Form1::kNoTrayNotice);
    // Long after, nothing more happens by itself.
    rig.run(Form1::kTrayWait * 2);
    EXPECT_FALSE(f.window.IsVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.window.IsVisible());
}

// A StatusNotifierItem host reports one activation for a click, never a
// double-click: that activation restores the window wherever it is.
TEST_F(Form1TrayTest, aStatusNotifierHostsClickBringsTheWindowBackFromTheTrayAndFromTheTaskList) {
    rig.settings.set("Windows Startup", "On");
    rig.settings.set("Minimized", "On");
    SimForm1& f = load();
    form->ShowAfterLoad();
    ASSERT_FALSE(f.window.IsVisible());
    ASSERT_TRUE(tray.activateByHost());
    EXPECT_FALSE(f.window.IsVisible());  // from the event loop, not inside the tray's call
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());
    EXPECT_TRUE(f.window.active());

    // The second minimise stays in the task list; the click restores it too.
    f.window.Minimize();
    ASSERT_TRUE(f.window.IsMinimized());
    ASSERT_TRUE(tray.activateByHost());
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());

    // On a shown window it changes nothing.
    ASSERT_TRUE(tray.activateByHost());
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1TrayTest, theTrayMenuShowsTheWindowAndItsMonitoringEntryFollowsTheButton) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("Minimized", "On");
    rig.settings.set("Windows Startup", "On");
    SimForm1& f = load();
    form->ShowAfterLoad();
    EXPECT_EQ(tray.menuTexts(), (std::vector<std::string>{"Show Sonivell", "Hide Sonivell", "Start Monitoring", "Options\u2026", "Open Recordings Folder", "Quit"}));

    ASSERT_TRUE(tray.chooseMenuEntry("Start Monitoring"));
    EXPECT_EQ(f.PushButton1.Caption(), "Start Monitoring");  // from the event loop
    rig.loop.processPendingEvents();
    EXPECT_EQ(f.PushButton1.Caption(), "Stop Monitoring");
    EXPECT_TRUE(form->controller().clsRecorder()->IsRecording());
    EXPECT_EQ(rig.settings.get("StartStopState"), "On");
    EXPECT_EQ(tray.menuTexts(), (std::vector<std::string>{"Show Sonivell", "Hide Sonivell", "Stop Monitoring", "Options\u2026", "Open Recordings Folder", "Quit"}));
    EXPECT_FALSE(f.window.IsVisible());  // monitoring from the tray leaves the window there

    ASSERT_TRUE(tray.chooseMenuEntry("Show Sonivell"));
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());

    // Back to the tray from the menu, where a minimise cannot take it
    // (Wayland), without another notice, and out again.
    const std::size_t notices = balloons().size();
    ASSERT_TRUE(tray.chooseMenuEntry("Hide Sonivell"));
    rig.loop.processPendingEvents();
    EXPECT_FALSE(f.window.IsVisible());
    EXPECT_TRUE(form->countsAsMinimized());
    EXPECT_EQ(balloons().size(), notices);
    ASSERT_TRUE(tray.chooseMenuEntry("Show Sonivell"));
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.window.IsVisible());

    // The button's own click is followed too.
    f.PushButton1.Press();
    EXPECT_FALSE(form->controller().clsRecorder()->IsRecording());
    EXPECT_EQ(tray.menuTexts(), (std::vector<std::string>{"Show Sonivell", "Hide Sonivell", "Start Monitoring", "Options\u2026", "Open Recordings Folder", "Quit"}));
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1TrayTest, quitFromTheTrayMenuIsTheOrderlyCloseAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    load();
    form->ShowAfterLoad();
    rig.run(2s);
    ASSERT_TRUE(form->controller().blnRecording());
    ASSERT_TRUE(tray.chooseMenuEntry("Quit"));
    rig.loop.processPendingEvents();
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_FALSE(tray.isShown());
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    EXPECT_FALSE(tray.chooseMenuEntry("Show Sonivell"));  // the icon is gone
}

// A later start of the program asks this one for its window.
TEST_F(Form1TrayTest, aSecondStartBringsTheWindowBackFromTheTrayAndChangesNoSetting) {
    struct Case {
        const char* name;
        bool trayAvailable;
        bool minimiseAgain;  // the second minimise: the task list, not the tray
    };
    const Case cases[] = {{"hidden in the tray", true, false},
                          {"minimised after the tray notice", true, true},
                          {"no tray: minimised", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tray.setSystemTrayAvailable(c.trayAvailable);
        rig.settings.set("Minimized", "On");
        rig.settings.set("Windows Startup", "On");
        SimForm1& f = load();
        form->ShowAfterLoad();
        if (!c.trayAvailable) rig.run(Form1::kTrayWait);
        if (c.minimiseAgain) {
            if (c.trayAvailable) doubleClickTray(1);
            f.window.Minimize();
        }
        ASSERT_TRUE(form->countsAsMinimized());
        ASSERT_TRUE(showRequests.listening());
        const std::size_t writes = rig.settings.writes().size();
        ASSERT_TRUE(showRequests.sendFromSecondStart());
        rig.loop.processPendingEvents();
        EXPECT_TRUE(f.window.IsVisible());
        EXPECT_FALSE(f.window.IsMinimized());
        EXPECT_EQ(rig.settings.writes().size(), writes);
        EXPECT_TRUE(rig.boxes.shown().empty());
    }
}

TEST_F(Form1TrayTest, aSecondStartDuringStartUpShowsTheWindowInsteadOfTheTrayAndAfterTheCloseNothing) {
    rig.settings.set("Minimized", "On");
    rig.settings.set("Windows Startup", "On");
    SimForm1& f = load();
    ASSERT_TRUE(showRequests.sendFromSecondStart());
    rig.loop.processPendingEvents();
    EXPECT_FALSE(f.window.IsVisible());  // not before the desktop shows it
    form->ShowAfterLoad();
    EXPECT_TRUE(f.window.IsVisible());
    EXPECT_FALSE(f.window.IsMinimized());
    EXPECT_TRUE(balloons().empty());  // it never went to the tray

    f.window.Close();
    ASSERT_TRUE(form->unloaded());
    showRequests.sendFromSecondStart();
    rig.loop.processPendingEvents();
    EXPECT_FALSE(f.window.IsVisible());
}

}  // namespace
