// The threshold's label, the meter's value and peaks, the status line, the
// tray's state and the dead-input notice, on the simulated face.
#include "Form1SimFixture.h"

#include <algorithm>
#include <span>

#include "form/LevelScale.h"
#include "monitor/MonitoringController.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1MeterTest = Form1SimFixture;
using platform::sim::SimTrayIcon;

const std::string kMinus = "\u2212";
constexpr const char* kNotice = "No sound from the input: check the device, line and volume.";

// Every sample the same value: a buffer whose peak is exactly that.
platform::sim::SimWaveIn::Generator constant(std::int16_t value) {
    return [value](std::uint64_t, std::uint16_t, std::span<std::int16_t> out) {
        std::fill(out.begin(), out.end(), value);
    };
}
// Exact zeros, except one sample of 1 at `oneAt` seconds (none when negative).
platform::sim::SimWaveIn::Generator zerosWithOne(double oneAt) {
    const auto frame = static_cast<std::int64_t>(oneAt * 44100);
    return [frame](std::uint64_t first, std::uint16_t channels, std::span<std::int16_t> out) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
        const auto offset = frame - static_cast<std::int64_t>(first);
        if (frame >= 0 && offset >= 0 && static_cast<std::size_t>(offset) * channels < out.size()) {
            out[static_cast<std::size_t>(offset) * channels] = 1;
        }
    };
}

TEST_F(Form1MeterTest, theThresholdMarkerAndLabelSitWhereTheTriggerFires) {
    SimForm1& f = load();
    form->ShowAfterLoad();
    struct Case {
        int soundLevel;
        int thresholdPeak;  // value / (65535 / 1024), the trigger's own
                std::string label;
    };
    const std::vector<Case> cases = {
        {0, 0, kMinus + "\u221E dBFS"},
        {6300, 100, kMinus + "50.3 dBFS"},
        {11000, 174, kMinus + "45.5 dBFS"},
        {65535, 1040, kMinus + "30.0 dBFS"},
    };
    int previousX = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundLevel);
        f.Slider2.MoveTo(c.soundLevel);
        EXPECT_EQ(f.ProgressBar1.thresholdPeak(), c.thresholdPeak);
        // Where every face draws the marker, on a scale of a thousand steps.
        const int x = LevelScale::OffsetOfPeak(f.ProgressBar1.thresholdPeak(), 0, 1000);
        EXPECT_GT(x, previousX);
        previousX = x;
        EXPECT_EQ(f.lblThreshold.caption(), c.label);
        EXPECT_TRUE(f.lblThreshold.toolTip().starts_with("Sound Level " + std::to_string(c.soundLevel) + ": "));
        EXPECT_EQ(f.Slider2.toolTip(), f.lblThreshold.toolTip());
    }
    // The slider's top is the -30 dBFS tick, to the step.
    EXPECT_NEAR(previousX, LevelScale::OffsetOfDbfs(-30, 0, 1000), 1);
    rig.run(300ms);  // the drag's last write
    EXPECT_EQ(rig.settings.get("Sound Level"), "65535");  // stored as ever: only what is shown changed
}
TEST_F(Form1MeterTest, theMeterReadsTheLatestPeakInDbfs) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    SimForm1& f = load();
    form->ShowAfterLoad();
    struct Case {
        std::int16_t peak;
        std::string text;
        int bar;  // the threshold's scale, capped as ever
    };
    const std::vector<Case> cases = {
        {1, kMinus + "90.3 dBFS", 1},
        {1024, kMinus + "30.1 dBFS", 1024},
        {16384, kMinus + "6.0 dBFS", 1024},
        {32767, "0.0 dBFS", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        rig.waveIn.setGenerator(constant(c.peak));
        rig.run(2s);  // past the peak hold of the one before
        EXPECT_EQ(f.ProgressBar1.peak(), c.peak);
        EXPECT_EQ(LevelScale::PeakText(f.ProgressBar1.peak()), c.text);
        EXPECT_EQ(f.ProgressBar1.Value(), c.bar);
    }
    f.PushButton1.Press();  // stopped: the meter falls to nothing
    EXPECT_EQ(f.ProgressBar1.peak(), 0);
    EXPECT_EQ(f.ProgressBar1.Value(), 0);
}
// The status line and the tray through one scripted recording: sound from
// 1.0 s to 4.5 s, then silence; the window's clock ticks once a second.
TEST_F(Form1MeterTest, theStatusLineAndTheTrayFollowARecording) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.fileSystem.setFreeBytes(recordingsFolder(), 41ull * 3600 * 176400 + 1000);
    rig.play(SoundScript{{{1.0, 4.5}}});
    SimForm1& f = load();
    form->ShowAfterLoad();
    const std::string dot = " \u00B7 ";
    const std::string dash = " \u2014 ";
    struct Step {
        std::chrono::milliseconds at;
        std::string line;  // "%s": the recording's name
        std::string tip;
        platform::IconHandle picture;
    };
    const std::vector<Step> steps = {
        {500ms, "Listening" + dot + "0 recordings" + dot + "41 h free", "Sonivell" + dash + "Listening" + dot + "0 recordings",
         SimTrayIcon::kListeningIconHandle},
        {4200ms, "Recording %s" + dash + "00:02" + dot + "1 recording" + dot + "41 h free",
         "Sonivell" + dash + "Recording %s" + dot + "1 recording", SimTrayIcon::kRecordingIconHandle},
        {5200ms, "Finishing (5 s of silence)" + dash + "00:03" + dot + "1 recording" + dot + "41 h free",
         "Sonivell" + dash + "Finishing (5 s of silence)" + dot + "1 recording", SimTrayIcon::kRecordingIconHandle},
        {10200ms, "Listening" + dot + "1 recording" + dot + "41 h free",
         "Sonivell" + dash + "Listening" + dot + "1 recording", SimTrayIcon::kListeningIconHandle},
    };
    const auto start = rig.loop.now();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at.count());
        rig.run(s.at - (rig.loop.now() - start));
        const std::string name = rig.recordings().empty() ? "" : rig.recordings()[0];
        auto fill = [&](std::string text) {
            if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
            return text;
        };
        EXPECT_EQ(f.lblStatus.text(), fill(s.line));
        ASSERT_NE(trayIcon(), nullptr);
        EXPECT_EQ(trayIcon()->tip, fill(s.tip));
        EXPECT_EQ(trayIcon()->picture, s.picture);
    }
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(rig.recordings()[0].starts_with("Recorded_"));

    f.PushButton1.Press();
    EXPECT_EQ(f.lblStatus.text(), "Stopped" + dot + "1 recording" + dot + "41 h free");
    EXPECT_EQ(trayIcon()->tip, "Sonivell" + dash + "Stopped" + dot + "1 recording");
    EXPECT_EQ(trayIcon()->picture, SimTrayIcon::kProgramIconHandle);
    // A new start counts afresh.
    f.PushButton1.Press();
    EXPECT_EQ(f.lblStatus.text(), "Listening" + dot + "0 recordings" + dot + "41 h free");
}
TEST_F(Form1MeterTest, theFreeSpaceIsAskedOnlyWhileTheWindowIsShownAndAtMostOnceASecond) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.fileSystem.setFreeBytes(recordingsFolder(), 2ull * 3600 * 176400);
    rig.play(SoundScript{{{1.0, 3.0}}});
    SimForm1& f = load();
    form->ShowAfterLoad();  // to the tray, never shown
    rig.run(20s);
    EXPECT_EQ(rig.fileSystem.freeBytesQueries(), 0);
    doubleClickTray(1);
    ASSERT_TRUE(f.window.IsVisible());
    rig.run(10s);
    EXPECT_GE(rig.fileSystem.freeBytesQueries(), 10);
    EXPECT_LE(rig.fileSystem.freeBytesQueries(), 12);
    EXPECT_TRUE(f.lblStatus.text().ends_with("2.0 h free"));
    // The tray kept up meanwhile: its tip tells of the recording made while hidden.
    EXPECT_EQ(trayIcon()->tip, "Sonivell \u2014 Listening \u00B7 1 recording");
}
std::vector<SimTrayIcon::Call> notices(const std::vector<SimTrayIcon::Call>& balloons) {
    std::vector<SimTrayIcon::Call> found;
    for (const auto& b : balloons) {
        if (b.balloonText == kNotice) found.push_back(b);
    }
    return found;
}

TEST_F(Form1MeterTest, thirtySecondsOfExactZerosGiveOneNoticeInTheTray) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.waveIn.setGenerator(zerosWithOne(-1));
    load();
    form->ShowAfterLoad();
    rig.run(29900ms);
    EXPECT_TRUE(notices(balloons()).empty());
    EXPECT_FALSE(form->inputDeadNoticeShown());
    rig.run(200ms);
    ASSERT_EQ(notices(balloons()).size(), 1u);
    EXPECT_EQ(notices(balloons())[0].balloonTitle, "Sonivell");
    EXPECT_TRUE(form->inputDeadNoticeShown());
    rig.run(60s);  // more zeros: no second notice
    EXPECT_EQ(notices(balloons()).size(), 1u);
    EXPECT_TRUE(rig.boxes.shown().empty());

    // Any sound clears it; the next notice needs the next 30 s of zeros.
    rig.waveIn.setGenerator(constant(1));
    rig.run(1s);
    EXPECT_FALSE(form->inputDeadNoticeShown());
    rig.waveIn.setGenerator(zerosWithOne(-1));
    rig.run(29s);
    EXPECT_EQ(notices(balloons()).size(), 1u);
    rig.run(2s);
    EXPECT_EQ(notices(balloons()).size(), 2u);
}
TEST_F(Form1MeterTest, oneSampleOfOneIsNotADeadInput) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.waveIn.setGenerator(zerosWithOne(10.0));
    load();
    rig.run(30100ms);
    EXPECT_TRUE(notices(balloons()).empty());
    EXPECT_FALSE(form->inputDeadNoticeShown());
    rig.run(10s);  // thirty seconds of zeros after the one
    EXPECT_EQ(notices(balloons()).size(), 1u);
}
TEST_F(Form1MeterTest, withoutATrayTheNoticeIsTheStatusLineInRed) {
    tray.setSystemTrayAvailable(false);
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.waveIn.setGenerator(zerosWithOne(-1));
    SimForm1& f = load();
    form->ShowAfterLoad();
    EXPECT_FALSE(f.lblStatus.notice());
    rig.run(30100ms);
    EXPECT_EQ(f.lblStatus.text(), kNotice);
    EXPECT_TRUE(f.lblStatus.notice());
    EXPECT_TRUE(notices(balloons()).empty());
    rig.waveIn.setGenerator(constant(3));
    rig.run(1s);
    EXPECT_TRUE(f.lblStatus.text().starts_with("Listening"));
    EXPECT_FALSE(f.lblStatus.notice());
}

// The box keeps its words; the status line says which device and why, in
// the notice colour, until monitoring starts.
TEST_F(Form1MeterTest, aStartThatFailsSaysWhyInTheStatusLineUntilMonitoringStarts) {
    rig.settings.set("Text1", recordingsFolder());
    SimForm1& f = load();
    form->ShowAfterLoad();
    rig.waveIn.setOpenFailure("ALSA has no 'default' device: install libasound2-plugins");
    rig.waveIn.failCall(platform::sim::SimWaveIn::Call::Open, 1, platform::MMSYSERR_NODRIVER);
    form->PushButton1_Click();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Could not start monitoring!"});
    const std::string why =
        "Could not start monitoring the default input: ALSA has no 'default' device: install libasound2-plugins";
    EXPECT_EQ(f.lblStatus.text(), why);
    EXPECT_TRUE(f.lblStatus.notice());
    rig.run(2s);  // the status line's clock does not wipe it
    EXPECT_EQ(f.lblStatus.text(), why);

    form->PushButton1_Click();
    EXPECT_TRUE(f.lblStatus.text().starts_with("Listening"));
    EXPECT_FALSE(f.lblStatus.notice());
}

}  // namespace
