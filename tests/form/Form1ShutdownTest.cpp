// Closing: the orderly shutdown, whatever asks for it.
#include "Form1SimFixture.h"

#include "capture/WaveInRecorder.h"
#include "encoder/EncoderWAV.h"
#include "monitor/MonitoringController.h"
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1ShutdownTest = Form1SimFixture;

// The stored state resumes monitoring at load, and two seconds of steady sound get a recording
// under way, so the close has a file open to finish.
TEST_F(Form1ShutdownTest, closingWhileRecordingStopsStoresOffAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    SimForm1& f = load();
    rig.run(2s);
    ASSERT_TRUE(form->controller().blnRecording());
    ASSERT_TRUE(tray.isShown());
    // Closing the window runs the whole shutdown within this call: settings, caption, recorder,
    // encoder and open files are checked straight after it.
    f.window.Close();
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(f.PushButton1.Caption(), "Start Monitoring");
    EXPECT_EQ(form->controller().clsRecorder(), nullptr);
    EXPECT_EQ(form->controller().clsEncoder(), nullptr);
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_FALSE(tray.isShown());  // the icon goes with the window
    EXPECT_EQ(programEnds, 1);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    // Once unloaded, the form must not run its shutdown again, so the program-end count stays at
    // one.
    form->Form_QueryUnload();  // a second request does nothing
    form->Form_Unload();
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1ShutdownTest, closingWhileTheFolderIsGoneStillStopsAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    SimForm1& f = load();
    rig.run(2s);
    ASSERT_TRUE(form->controller().blnRecording());
    // The folder box now names a folder that does not exist, yet the recording already open is
    // still finished and nothing is reported.
    f.Text1.Type((rig.folder / "elsewhere").string());
    f.window.Close();
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1ShutdownTest, aCloseRequestWhileAMessageIsOpenCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    // The disk limit makes writing fail during the run, which opens the write-error box.
    rig.files.setDiskLimit(46 + 8 * 10240);
    SimForm1* f = nullptr;
    // As a signal arriving while the write-error box is open would.
    rig.boxes.setWhileOpen([&] {
        // f is set only once load returns, so a box shown during start-up does not trigger the
        // close.
        if (f != nullptr) form->Form_QueryUnload();
    });
    f = &load();
    rig.run(3s);
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
}

TEST_F(Form1ShutdownTest, aCloseRequestDuringTheTrayNoticeEndsItsWaitAndTheProgram) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    load();
    const auto start = rig.loop.now();
    // As SIGTERM one second into the notice would.
    rig.loop.schedule(rig.loop.nowMicros() + 1s, [&] {
        form->Form_QueryUnload();
        form->Form_Unload();
    });
    form->ShowAfterLoad();
    // The wait ends soon after the close instead of running its full length.
    EXPECT_LT(rig.loop.now() - start, 1500ms);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_FALSE(tray.isShown());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
}

}  // namespace
