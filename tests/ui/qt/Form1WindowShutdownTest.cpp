// Closing: the orderly shutdown, whatever asks for it.
#include "Form1Fixture.h"

#include "capture/WaveInRecorder.h"
#include "encoder/EncoderWAV.h"
#include "monitor/MonitoringController.h"
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1WindowShutdownTest = Form1Fixture;

// One close has to leave everything finished: the setting is written Off, the button is reset,
// recorder and encoder are released, no file is left open, the tray icon is gone and the program
// ends exactly once.
TEST_F(Form1WindowShutdownTest, closingWhileRecordingStopsStoresOffAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1Window& f = load();
    // Two seconds of sound give monitoring time to begin a recording; the ASSERT stops the test
    // early if it never did, since nothing after it would mean anything.
    rig.run(2s);
    ASSERT_TRUE(f.form().controller().blnRecording());
    ASSERT_TRUE(tray.isShown());
    // close() goes through the same Form_QueryUnload and Form_Unload path that the direct calls
    // further down use.
    f.close();
    EXPECT_TRUE(f.form().unloaded());
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(PushButton1(f)->text(), "Start Monitoring");
    EXPECT_EQ(f.form().controller().clsRecorder(), nullptr);
    EXPECT_EQ(f.form().controller().clsEncoder(), nullptr);
    // Zero open files means the recording was closed, not merely dropped, and the header check
    // further down confirms the file was completed.
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_FALSE(tray.isShown());  // the icon goes with the window
    EXPECT_EQ(programEnds, 1);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
    // Both handlers are called again after the unload; programEnds staying at 1 and no box
    // appearing show that the second request is ignored.
    f.form().Form_QueryUnload();  // a second request does nothing
    f.form().Form_Unload();
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowShutdownTest, closingWhileTheFolderIsGoneStillStopsAndCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1Window& f = load();
    rig.run(2s);
    ASSERT_TRUE(f.form().controller().blnRecording());
    // The folder text now points at a path that does not exist, so the shutdown cannot depend on
    // the folder still being there; it must still stop, close the file and show no message.
    Text1(f)->setText(QString::fromStdString((rig.folder / "elsewhere").string()));
    f.close();
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(Form1WindowShutdownTest, aCloseRequestWhileAMessageIsOpenCompletesTheFile) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    // The simulated disk gets a byte limit so that writing the recording fails during the run,
    // which opens the write-error box this test needs.
    rig.files.setDiskLimit(46 + 8 * 10240);
    Form1Window* f = nullptr;
    // As a signal arriving while the write-error box is open would.
    rig.boxes.setWhileOpen([&] {
        // f stays null until load() returns, so a box opened during loading does not call into a
        // window that is not built yet.
        if (f != nullptr) f->form().Form_QueryUnload();
    });
    f = &load();
    rig.run(3s);
    EXPECT_TRUE(f->form().unloaded());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
}

TEST_F(Form1WindowShutdownTest, aCloseRequestDuringTheTrayNoticeEndsItsWaitAndTheProgram) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.play(SoundScript{{{0.0, 1000.0}}});
    Form1Window& f = load();
    const auto start = rig.loop.now();
    // As SIGTERM one second into the notice would.
    rig.loop.schedule(rig.loop.nowMicros() + 1s, [&] {
        f.form().Form_QueryUnload();
        f.form().Form_Unload();
    });
    f.form().ShowAfterLoad();
    // Less than 1.5 s passed, so the wait ended right after the one-second close instead of
    // running for the notice's full time.
    EXPECT_LT(rig.loop.now() - start, 1500ms);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_FALSE(tray.isShown());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(readWav((rig.folder / rig.recordings()[0]).string()).headerValid);
}

}  // namespace
