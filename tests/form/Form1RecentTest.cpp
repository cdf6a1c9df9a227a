// The tray menu's recent recordings and the recordings' folder.
#include "Form1SimFixture.h"

#include <algorithm>

#include "monitor/MonitoringController.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1RecentTest = Form1SimFixture;

// The menu's entries between "Options…" and "Open Recordings Folder".
std::vector<std::string> recentEntries(const platform::sim::SimTrayIcon& tray) {
    const std::vector<std::string> menu = tray.menuTexts();
    const auto first = std::find(menu.begin(), menu.end(), "Options\u2026");
    const auto last = std::find(menu.begin(), menu.end(), "Open Recordings Folder");
    if (first == menu.end() || last == menu.end() || first > last) return {"<menu broken>"};
    return {first + 1, last};
}

TEST_F(Form1RecentTest, theMenuListsTheLastFiveRecordingsNewestFirstWithoutDeletedOnes) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Silence Timeout", "1");
    rig.settings.set("Minimum Sound", "0.5");
    // Six sounds of 1 s, a click of 0.2 s among them (dropped as too short).
    rig.play(SoundScript{{{1, 2}, {4, 5}, {7, 8}, {10, 10.2}, {13, 14}, {16, 17}, {19, 20}}});
    load();
    form->ShowAfterLoad();
    EXPECT_TRUE(recentEntries(tray).empty());
    rig.run(3500ms);
    const std::vector<std::string> first = rig.recordings();
    ASSERT_EQ(first.size(), 1u);
    // 1 s of sound and 1 s of silence, in whole buffers.
    EXPECT_EQ(recentEntries(tray), std::vector<std::string>{first[0] + " \u2014 0:02"});

    rig.run(18s);
    const std::vector<std::string> files = rig.recordings();
    ASSERT_EQ(files.size(), 6u);
    std::vector<std::string> expected;
    for (auto it = files.rbegin(); it != files.rbegin() + 5; ++it) expected.push_back(*it + " \u2014 0:02");
    EXPECT_EQ(recentEntries(tray), expected);
    // The toggle's entry keeps its place and follows the button.
    EXPECT_EQ(tray.menuTexts()[Form1::kTrayMenuMonitoring], "Stop Monitoring");

    // A click opens the recording with the desktop's player; the folder entry the folder.
    ASSERT_TRUE(tray.chooseMenuEntry(expected[1]));
    ASSERT_TRUE(tray.chooseMenuEntry("Open Recordings Folder"));
    rig.loop.processPendingEvents();
    EXPECT_EQ(opener.calls(), (std::vector<platform::sim::SimDesktopOpener::Call>{
                                  {(rig.folder / files[4]).string(), false}, {recordingsFolder(), true}}));

    // Keep Free deletes the oldest two (the first is no longer listed): the
    // second leaves the list too.
    form->controller().SetKeepFree(1);
    const auto oldest = std::filesystem::file_size(rig.folder / files[0]);
    rig.fileSystem.setFreeBytes(recordingsFolder(), 1'000'000'000 - oldest - 1);
    rig.run(6s);
    EXPECT_EQ(rig.recordings().size(), 4u);
    EXPECT_EQ(recentEntries(tray).size(), 4u);
    for (const std::string& entry : recentEntries(tray)) {
        EXPECT_EQ(entry.find(files[1]), std::string::npos) << entry;
    }
}

TEST_F(Form1RecentTest, aRecordingTheDesktopCannotOpenIsSaidOnTheStatusLine) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Silence Timeout", "1");
    rig.play(SoundScript{{{1, 2}}});
    SimForm1& f = load();
    form->ShowAfterLoad();
    rig.run(4s);
    ASSERT_EQ(recentEntries(tray).size(), 1u);
    opener.refuse(true);
    ASSERT_TRUE(tray.chooseMenuEntry(recentEntries(tray)[0]));
    rig.loop.processPendingEvents();
    EXPECT_EQ(f.lblStatus.text(), "Could not open " + rig.recordings()[0] + ".");
    EXPECT_TRUE(f.lblStatus.notice());
    EXPECT_TRUE(rig.boxes.shown().empty());
}

}  // namespace
