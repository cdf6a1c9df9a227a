// Monitoring and recording through the window.
#include "Form1Fixture.h"

#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1WindowRecordingTest = Form1Fixture;

TEST_F(Form1WindowRecordingTest, aRestartResumesMonitoringAndRecordsSound) {
    rig.settings.set("Text1", rig.folder.string());  // no trailing '/': still inside the folder
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.5, 1.0}}});
    Form1Window& f = load();
    f.form().ShowAfterLoad();  // the level bar is painted only while it can be seen
    rig.run(1s);
    EXPECT_GT(ProgressBar1(f)->value(), 1000);  // the level bar follows the sound
    rig.run(7s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    EXPECT_EQ(ProgressBar1(f)->value(), 1);
}

TEST_F(Form1WindowRecordingTest, monitoringAndRecordingGoOnWhileTheWindowIsInTheTray) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.play(SoundScript{{{1.0, 3.0}}});
    Form1Window& f = load();
    f.form().ShowAfterLoad();  // the notice's five seconds pass on the event loop
    EXPECT_FALSE(f.isVisible());
    rig.run(5s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = readWav((rig.folder / rig.recordings()[0]).string());
    EXPECT_TRUE(file.headerValid);
    EXPECT_GT(file.samples.size(), 2u * 44100);
}

}  // namespace
