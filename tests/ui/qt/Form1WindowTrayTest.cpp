// Minimising to the tray and restoring from it.
#include "Form1Fixture.h"

#include <QLabel>

#include "capture/WaveInRecorder.h"
#include "monitor/MonitoringController.h"
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1WindowTrayTest = Form1Fixture;

TEST_F(Form1WindowTrayTest, startInSystemTrayKeepsTheWindowHiddenShowsTheNoticeAndALeftDoubleClickBringsItBack) {
    rig.settings.set("Windows Startup", "On");
    rig.settings.set("Minimized", "On");
    Form1Window& f = load();
    EXPECT_TRUE(Check3(f)->isChecked());
    EXPECT_TRUE(Check8(f)->isChecked());
    EXPECT_EQ(rig.settings.get("Minimized"), "On");  // written back by its handler
    EXPECT_FALSE(f.isVisible());
    const auto start = rig.loop.now();
    f.form().ShowAfterLoad();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.form().countsAsMinimized());
    EXPECT_EQ(f.form().controller().clsRecorder()->HandBackInterval(), MonitoringController::kUnwatchedHandBack);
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
    EXPECT_FALSE(f.isVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_EQ(f.size(), QSize(536, 467));  // the designed size, not a collapsed one
}

TEST_F(Form1WindowTrayTest, minimisingTwiceHidesOnceWithTheNoticeThenMinimisesToTheTaskList) {
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    // Only a meter on screen needs every buffer as it fills.
    const auto handBack = [&] { return f.form().controller().clsRecorder()->HandBackInterval(); };
    EXPECT_EQ(handBack(), 0ms);
    doubleClickTray(1);  // not minimised: nothing happens
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());

    minimise(f);
    EXPECT_EQ(handBack(), MonitoringController::kUnwatchedHandBack);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(f.form().trayNoticeShown());
    EXPECT_EQ(balloons().size(), 1u);
    doubleClickTray(2);
    EXPECT_FALSE(f.isVisible());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_EQ(handBack(), 0ms);

    minimise(f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_EQ(handBack(), MonitoringController::kUnwatchedHandBack);  // in the task list
    const auto ticks = rig.loop.timerTicks();
    rig.run(3s);
    EXPECT_EQ(rig.loop.timerTicks(), ticks) << "a timer ticks for a window in the task list";
    EXPECT_EQ(balloons().size(), 1u);  // once per run
    doubleClickTray(2);
    EXPECT_TRUE(f.isMinimized());
    doubleClickTray(1);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    ASSERT_NE(trayIcon(), nullptr);  // the icon stays all along
}

TEST_F(Form1WindowTrayTest, withoutASystemTrayStartInTrayShowsTheWindowAndMinimisingOnlyMinimises) {
    tray.setSystemTrayAvailable(false);
    rig.settings.set("Minimized", "On");
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    rig.run(Form1::kTrayWait);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_TRUE(balloons().empty());
    const auto* status = f.findChild<QLabel*>("lblStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), Form1::kNoTrayNotice);

    f.showNormal();
    minimise(f);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
    EXPECT_FALSE(f.form().trayNoticeShown());
    EXPECT_TRUE(balloons().empty());
}

// A StatusNotifierItem host reports one activation for a click, never a
// double-click: that activation restores the window wherever it is.
TEST_F(Form1WindowTrayTest, aStatusNotifierHostsClickBringsTheWindowBackFromTheTrayAndFromTheTaskList) {
    rig.settings.set("Windows Startup", "On");
    rig.settings.set("Minimized", "On");
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    ASSERT_FALSE(f.isVisible());
    ASSERT_TRUE(tray.activateByHost());
    EXPECT_FALSE(f.isVisible());  // from the event loop, not inside the tray's call
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_EQ(f.size(), QSize(536, 467));  // the designed size, not a collapsed one

    // The second minimise stays in the task list; the click restores it too.
    minimise(f);
    ASSERT_TRUE(f.isMinimized());
    ASSERT_TRUE(tray.activateByHost());
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());

    // On a shown window it changes nothing.
    ASSERT_TRUE(tray.activateByHost());
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowTrayTest, theTrayMenuShowsTheWindowAndItsMonitoringEntryFollowsTheButton) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("Minimized", "On");
    rig.settings.set("Windows Startup", "On");
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    EXPECT_EQ(tray.menuTexts(), (std::vector<std::string>{"Show Sonivell", "Hide Sonivell", "Start Monitoring", "Options\u2026", "Open Recordings Folder", "Quit"}));

    ASSERT_TRUE(tray.chooseMenuEntry("Start Monitoring"));
    EXPECT_EQ(PushButton1(f)->text(), "Start Monitoring");  // from the event loop
    rig.loop.processPendingEvents();
    EXPECT_EQ(PushButton1(f)->text(), "Stop Monitoring");
    EXPECT_TRUE(f.form().controller().clsRecorder()->IsRecording());
    EXPECT_EQ(rig.settings.get("StartStopState"), "On");
    EXPECT_EQ(tray.menuTexts(), (std::vector<std::string>{"Show Sonivell", "Hide Sonivell", "Stop Monitoring", "Options\u2026", "Open Recordings Folder", "Quit"}));
    EXPECT_FALSE(f.isVisible());  // monitoring from the tray leaves the window there

    ASSERT_TRUE(tray.chooseMenuEntry("Show Sonivell"));
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());

    // The button's own click is followed too.
    PushButton1(f)->click();
    EXPECT_FALSE(f.form().controller().clsRecorder()->IsRecording());
    EXPECT_EQ(tray.menuTexts(), (std::vector<std::string>{"Show Sonivell", "Hide Sonivell", "Start Monitoring", "Options\u2026", "Open Recordings Folder", "Quit"}));
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowTrayTest, quitFromTheTrayMenuIsTheOrderlyCloseAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    rig.run(2s);
    ASSERT_TRUE(f.form().controller().blnRecording());
    ASSERT_TRUE(tray.chooseMenuEntry("Quit"));
    rig.loop.processPendingEvents();
    EXPECT_TRUE(f.form().unloaded());
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_FALSE(tray.isShown());
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    EXPECT_FALSE(tray.chooseMenuEntry("Show Sonivell"));  // the icon is gone
}

// A later start of the program asks this one for its window.
TEST_F(Form1WindowTrayTest, aSecondStartBringsTheWindowBackFromTheTrayAndChangesNoSetting) {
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
        Form1Window& f = load();
        f.form().ShowAfterLoad();
        if (!c.trayAvailable) rig.run(Form1::kTrayWait);
        if (c.minimiseAgain) {
            if (c.trayAvailable) doubleClickTray(1);
            minimise(f);
        }
        ASSERT_TRUE(f.form().countsAsMinimized());
        ASSERT_TRUE(showRequests.listening());
        const std::size_t writes = rig.settings.writes().size();
        ASSERT_TRUE(showRequests.sendFromSecondStart());
        rig.loop.processPendingEvents();
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.isMinimized());
        EXPECT_EQ(rig.settings.writes().size(), writes);
        EXPECT_TRUE(rig.boxes.shown().empty());
    }
}

TEST_F(Form1WindowTrayTest, aSecondStartDuringStartUpShowsTheWindowInsteadOfTheTrayAndAfterTheCloseNothing) {
    rig.settings.set("Minimized", "On");
    rig.settings.set("Windows Startup", "On");
    Form1Window& f = load();
    ASSERT_TRUE(showRequests.sendFromSecondStart());
    rig.loop.processPendingEvents();
    EXPECT_FALSE(f.isVisible());  // not before the desktop shows it
    f.form().ShowAfterLoad();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_TRUE(balloons().empty());  // it never went to the tray

    f.close();
    ASSERT_TRUE(f.form().unloaded());
    showRequests.sendFromSecondStart();
    rig.loop.processPendingEvents();
    EXPECT_FALSE(f.isVisible());
}

}  // namespace
