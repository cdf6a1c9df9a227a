// "Set from noise" on the simulated clock: a scripted noise floor, with
// monitoring on (its buffers) and off (capture of its own for 3 s).
#include "Form1SimFixture.h"

#include "form/NoiseFloor.h"
#include "capture/WaveInRecorder.h"
#include "monitor/MonitoringController.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1NoiseTest = Form1SimFixture;

// Noise whose every buffer peaks at `peak`, except the loudest burst of
// `burst` for one buffer at 1.5 s.
void playNoise(SimPlatformRig& rig, std::int32_t peak, std::int32_t burst) {
    rig.waveIn.setGenerator([peak, burst](std::uint64_t first, std::uint16_t channels, std::span<std::int16_t> out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const std::uint64_t frame = first + i / channels;
            const bool inBurst = frame >= 66150 && frame < 66150 + 2560;
            const std::int32_t level = inBurst ? burst : peak;
            // Alternating signs and a quieter sample between: the peak is the level.
            const std::int32_t v = i % 3 == 0 ? level : level / 2;
            out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(i % 2 ? -v : v, -32768, 32767));
        }
    });
}

TEST_F(Form1NoiseTest, theThresholdIsSetSixDbAboveTheLoudestBufferHeardAndStoredWithMonitoringOnOrOff) {
    struct Case {
        const char* what;
        std::int32_t floor;
        std::int32_t burst;
        bool monitoring;
        std::int32_t slider;
        bool warning;
    };
    const std::vector<Case> cases = {
        {"quiet, monitoring off", 40, 100, false, 200 * 63, false},
        {"quiet, monitoring on", 40, 100, true, 200 * 63, false},
        {"loud, monitoring off", 300, 500, false, 998 * 63, false},
        {"loud, monitoring on", 300, 500, true, 998 * 63, false},
        {"above the top, monitoring off", 2000, 2000, false, 65535, true},
        {"above the top, monitoring on", 2000, 2000, true, 65535, true},
        {"digital silence", 0, 0, false, 2 * 63, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.boxes.clear();
        rig.settings.set("Text1", recordingsFolder());
        rig.settings.set("StartStopState", c.monitoring ? "On" : "Off");
        rig.settings.set("Sound Level", "30000");
        playNoise(rig, c.floor, c.burst);
        SimForm1& f = load();
        form->ShowAfterLoad();
        ASSERT_EQ(form->controller().clsRecorder()->IsRecording(), c.monitoring);
        const std::size_t writesBefore = rig.settings.writes().size();

        f.cmdNoise.Press();
        EXPECT_TRUE(form->listeningToNoise());
        EXPECT_TRUE(form->controller().clsRecorder()->IsRecording());
        EXPECT_EQ(f.lblStatus.text(), "Listening to the noise for 3 s\u2026");
        // A second press while it listens changes nothing.
        f.cmdNoise.Press();
        rig.run(2900ms);
        EXPECT_TRUE(form->listeningToNoise());
        EXPECT_EQ(f.Slider2.Value(), 30000);
        rig.run(300ms);
        EXPECT_FALSE(form->listeningToNoise());

        EXPECT_EQ(f.Slider2.Value(), c.slider);
        // Stored as a drag of the slider is: at once, once.
        std::vector<std::string> stored;
        for (std::size_t i = writesBefore; i < rig.settings.writes().size(); ++i) {
            if (rig.settings.writes()[i].first == "Sound Level") stored.push_back(rig.settings.writes()[i].second);
        }
        EXPECT_EQ(stored, std::vector<std::string>{std::to_string(c.slider)});
        // The threshold's label and the meter follow.
        EXPECT_EQ(f.ProgressBar1.thresholdPeak(), c.slider / 63);
        EXPECT_EQ(f.lblStatus.notice(), c.warning) << f.lblStatus.text();
        EXPECT_NE(f.lblStatus.text().find(c.warning ? "above the top of the slider" : "threshold set to"),
                  std::string::npos)
            << f.lblStatus.text();
        // Capture of its own stops; monitoring goes on as it was.
        EXPECT_EQ(form->controller().clsRecorder()->IsRecording(), c.monitoring);
        EXPECT_EQ(f.PushButton1.Caption(), c.monitoring ? "Stop Monitoring" : "Start Monitoring");
        EXPECT_EQ(rig.settings.get("StartStopState"), c.monitoring ? "On" : "Off");
        if (!c.monitoring) {
            EXPECT_TRUE(rig.recordings().empty());
        }
        EXPECT_TRUE(rig.boxes.shown().empty());
        // The note gives way to the usual line after a while.
        rig.run(Form1::kNoteTime + 1s);
        EXPECT_EQ(f.lblStatus.text().find("noise"), std::string::npos) << f.lblStatus.text();
        form.reset();
        rig.clearRecordings();
    }
}

// Capture that only listens belongs to the toggle when the user starts
// monitoring meanwhile, and to the orderly close at the end.
TEST_F(Form1NoiseTest, startingMonitoringOrQuittingWhileItListensEndsTheListeningCleanly) {
    rig.settings.set("Text1", recordingsFolder());
    playNoise(rig, 100, 100);
    SimForm1& f = load();
    form->ShowAfterLoad();
    f.cmdNoise.Press();
    rig.run(1s);
    f.PushButton1.Press();
    EXPECT_FALSE(form->listeningToNoise());
    EXPECT_TRUE(rig.boxes.shown().empty());  // no "Could not start monitoring!"
    EXPECT_EQ(f.PushButton1.Caption(), "Stop Monitoring");
    EXPECT_TRUE(form->controller().clsRecorder()->IsRecording());
    // What it heard in that second set the threshold.
    EXPECT_EQ(f.Slider2.Value(), 200 * 63);

    f.PushButton1.Press();
    f.cmdNoise.Press();
    rig.run(1s);
    f.window.Close();
    EXPECT_FALSE(form->listeningToNoise());
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(f.Slider2.Value(), 200 * 63);  // a close sets nothing
    EXPECT_TRUE(rig.boxes.shown().empty());
}

// An input that cannot be opened is said so at once; the threshold stays.
TEST_F(Form1NoiseTest, anInputThatCannotBeOpenedLeavesTheThreshold) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("Sound Level", "30000");
    SimForm1& f = load();
    form->ShowAfterLoad();
    rig.waveIn.failCall(platform::sim::SimWaveIn::Call::Open, 1);
    f.cmdNoise.Press();
    EXPECT_FALSE(form->listeningToNoise());
    EXPECT_EQ(f.lblStatus.text(), "Could not open the input to listen to the noise.");
    EXPECT_TRUE(f.lblStatus.notice());
    EXPECT_EQ(f.Slider2.Value(), 30000);
}

}  // namespace
