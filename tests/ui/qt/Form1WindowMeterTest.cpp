// The meter, the threshold's label, the status line, the tray's state and
// the dead-input notice, through the window on the simulated platform.
#include "Form1Fixture.h"

#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <memory>

#include "monitor/MonitoringController.h"
#include "ui/qt/LevelMeter.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

using Form1WindowMeterTest = Form1Fixture;
using platform::sim::SimTrayIcon;

const std::string kMinus = "\u2212";
constexpr const char* kNotice = "No sound from the input: check the device, line and volume.";

LevelMeter* meter(const Form1Window& f) { return named<LevelMeter>(f, "ProgressBar1"); }
QLabel* lblThreshold(const Form1Window& f) { return named<QLabel>(f, "lblThreshold"); }
QLabel* lblStatus(const Form1Window& f) { return named<QLabel>(f, "lblStatus"); }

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

// Where the scale puts a level: the floor to -60 dBFS on its first 15 %,
// -60 to 0 dBFS on the rest.
int expectedX(const LevelMeter& m, double dbfs) {
    const double floor = 20 * std::log10(1.0 / 32768);
    const double position = dbfs < -60 ? 0.15 * (dbfs - floor) / (-60 - floor) : 0.15 + 0.85 * (dbfs + 60) / 60;
    return m.scaleLeft() + static_cast<int>(std::lround(position * (m.scaleRight() - m.scaleLeft())));
}

TEST_F(Form1WindowMeterTest, theThresholdMarkerAndLabelSitWhereTheTriggerFires) {
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    struct Case {
        int soundLevel;
        int thresholdPeak;  // value / (65535 / 1024), the trigger's own
        double dbfs;        // NaN: no threshold, the scale's start
        std::string label;
    };
    const std::vector<Case> cases = {
        {0, 0, NAN, kMinus + "\u221E dBFS"},
        {6300, 100, -50.309, kMinus + "50.3 dBFS"},
        {11000, 174, -45.498, kMinus + "45.5 dBFS"},
        {65535, 1040, -29.968, kMinus + "30.0 dBFS"},
    };
    int previousX = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soundLevel);
        Slider2(f)->setValue(c.soundLevel);
        EXPECT_EQ(meter(f)->thresholdPeak(), c.thresholdPeak);
        const int x = meter(f)->markerX();
        EXPECT_EQ(x, std::isnan(c.dbfs) ? meter(f)->scaleLeft() : expectedX(*meter(f), c.dbfs));
        EXPECT_GT(x, previousX);
        previousX = x;
        EXPECT_EQ(lblThreshold(f)->text().toStdString(), c.label);
        EXPECT_TRUE(lblThreshold(f)->toolTip().startsWith(QString("Sound Level %1: ").arg(c.soundLevel)));
        EXPECT_EQ(Slider2(f)->toolTip(), lblThreshold(f)->toolTip());
    }
    // The slider's top is the -30 dBFS tick, to the pixel.
    EXPECT_NEAR(meter(f)->markerX(), meter(f)->xOfDbfs(-30), 1);
    rig.run(300ms);  // the drag's last write
    EXPECT_EQ(rig.settings.get("Sound Level"), "65535");  // stored as ever: only what is shown changed
}

TEST_F(Form1WindowMeterTest, theMeterReadsTheLatestPeakInDbfs) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    Form1Window& f = load();
    f.form().ShowAfterLoad();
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
        EXPECT_EQ(meter(f)->peak(), c.peak);
        EXPECT_EQ(meter(f)->peakText().toStdString(), c.text);
        EXPECT_EQ(meter(f)->heldPeak(), c.peak);
        EXPECT_EQ(ProgressBar1(f)->value(), c.bar);
    }
    PushButton1(f)->click();  // stopped: the meter falls to nothing, its hold too
    EXPECT_EQ(meter(f)->peak(), 0);
    EXPECT_EQ(meter(f)->heldPeak(), 0);
    EXPECT_EQ(meter(f)->peakText().toStdString(), kMinus + "\u221E dBFS");
}

TEST_F(Form1WindowMeterTest, aPeakIsHeldBrieflyThenFollowsTheLevel) {
    Form1Window& f = load();
    LevelMeter& m = *meter(f);
    m.setPeak(16384, 10000ms);
    m.setPeak(100, 10500ms);
    EXPECT_EQ(m.peak(), 100);
    EXPECT_EQ(m.heldPeak(), 16384);
    m.setPeak(200, 11499ms);
    EXPECT_EQ(m.heldPeak(), 16384);
    m.setPeak(150, 11500ms);
    EXPECT_EQ(m.heldPeak(), 150);
    m.setPeak(20000, 11600ms);  // a higher peak takes the hold at once
    EXPECT_EQ(m.heldPeak(), 20000);
}

// Each repaint wakes the GUI thread several times: a level that changes
// with every buffer (17 a second) is painted at most ten times a second,
// and a change is never left unpainted.
TEST_F(Form1WindowMeterTest, aMovingLevelIsRepaintedAtMostTenTimesASecondAndItsLastChangeIsPainted) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    // Shared with the generator, which runs on until the window closes.
    const auto shared = std::make_shared<std::int16_t>(1000);
    std::int16_t& level = *shared;
    rig.waveIn.setGenerator([shared](std::uint64_t, std::uint16_t, std::span<std::int16_t> out) {
        std::fill(out.begin(), out.end(), *shared);
    });
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    meter(f)->installEventFilter(&counter);
    int buffers = 0;
    for (auto end = rig.loop.now() + 5s; rig.loop.now() < end;) {
        const std::int16_t before = level;
        rig.run(1ms);
        if (meter(f)->peak() != before) continue;
        ++buffers;
        level = static_cast<std::int16_t>(level == 1000 ? 2000 : 1000);  // every buffer a new level
        QCoreApplication::processEvents();
    }
    EXPECT_GE(buffers, 80);
    EXPECT_LE(counter.paints, 55);  // 5 s at ten a second, and a little slack
    EXPECT_GE(counter.paints, 35);

    // A change right after a repaint waits; when the level then stays put,
    // the next buffer paints it.
    const auto nextBuffer = [&] {
        const std::int16_t before = meter(f)->peak();
        for (int i = 0; i < 100 && meter(f)->peak() == before; ++i) rig.run(1ms);
        QCoreApplication::processEvents();
    };
    for (int i = 0, painted = counter.paints; i < 10 && counter.paints == painted; ++i) {
        level = static_cast<std::int16_t>(level == 1000 ? 2000 : 1000);
        nextBuffer();
    }
    const int paintsBefore = counter.paints;
    level = 3000;
    nextBuffer();
    ASSERT_EQ(meter(f)->peak(), 3000);
    EXPECT_EQ(counter.paints, paintsBefore) << "painted within a tenth of a second of the last paint";
    rig.run(300ms);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, paintsBefore) << "the last change was never painted";
}

TEST_F(Form1WindowMeterTest, theLevelAboveTheThresholdIsDrawnInItsOwnColour) {
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    LevelMeter& m = *meter(f);
    Slider2(f)->setValue(11000);  // -45.5 dBFS
    m.setPeak(1024, 0ms);         // -30.1 dBFS
    const QImage image = m.grab().toImage();
    const int y = 3 + 15 / 2;  // the bar's middle
    const int marker = m.markerX();
    const int level = m.xOfPeak(1024);
    ASSERT_GT(marker - 10, m.scaleLeft());
    ASSERT_LT(marker + 10, level - 5);
    EXPECT_EQ(image.pixelColor(marker - 10, y), m.palette().color(QPalette::Highlight));
    EXPECT_EQ(image.pixelColor(marker + 10, y), QColor(0xe0, 0x31, 0x31));
    EXPECT_EQ(image.pixelColor(level + 10, y), m.palette().color(QPalette::Base));
}

// The reading beside the bar takes the room its text needs in the meter's
// font: a larger font moves the scale's end, and the marker with it.
TEST_F(Form1WindowMeterTest, aNewFontMakesRoomForTheReadingAndMovesTheScale) {
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    LevelMeter& m = *meter(f);
    const int right = m.scaleRight();
    const int marker = m.markerX();
    QFont larger = m.font();
    larger.setPointSizeF(m.font().pointSizeF() * 2);
    m.setFont(larger);
    EXPECT_LT(m.scaleRight(), right);
    EXPECT_LT(m.markerX(), marker);
}

// The reading is laid out once per text and font: after a font change a
// reading shown before is drawn in the new font and in its place, as by a
// meter that had that font from the start.
TEST_F(Form1WindowMeterTest, aReadingShownBeforeAFontChangeIsDrawnInTheNewFont) {
    const auto drawn = [](LevelMeter& m) {
        m.resize(520, 60);
        m.setThresholdPeak(3000);
        m.setPeak(12000, 0ms);
        return m.grab().toImage();
    };
    LevelMeter changed;
    const QImage before = drawn(changed);
    QFont larger = changed.font();
    larger.setPointSizeF(changed.font().pointSizeF() * 2);
    changed.setFont(larger);
    LevelMeter fresh;
    fresh.setFont(larger);
    const QImage after = drawn(changed);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, drawn(fresh));
}

// The status line and the tray through one scripted recording: sound from
// 1.0 s to 4.5 s, then silence; the window's clock ticks once a second.
TEST_F(Form1WindowMeterTest, theStatusLineAndTheTrayFollowARecording) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.fileSystem.setFreeBytes(recordingsFolder(), 41ull * 3600 * 176400 + 1000);
    rig.play(SoundScript{{{1.0, 4.5}}});
    Form1Window& f = load();
    f.form().ShowAfterLoad();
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
        EXPECT_EQ(lblStatus(f)->text().toStdString(), fill(s.line));
        ASSERT_NE(trayIcon(), nullptr);
        EXPECT_EQ(trayIcon()->tip, fill(s.tip));
        EXPECT_EQ(trayIcon()->picture, s.picture);
    }
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(rig.recordings()[0].starts_with("Recorded_"));

    PushButton1(f)->click();
    EXPECT_EQ(lblStatus(f)->text().toStdString(), "Stopped" + dot + "1 recording" + dot + "41 h free");
    EXPECT_EQ(trayIcon()->tip, "Sonivell" + dash + "Stopped" + dot + "1 recording");
    EXPECT_EQ(trayIcon()->picture, SimTrayIcon::kProgramIconHandle);
    // A new start counts afresh.
    PushButton1(f)->click();
    EXPECT_EQ(lblStatus(f)->text().toStdString(), "Listening" + dot + "0 recordings" + dot + "41 h free");
}

TEST_F(Form1WindowMeterTest, theFreeSpaceIsAskedOnlyWhileTheWindowIsShownAndAtMostOnceASecond) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.settings.set("Minimized", "On");
    rig.fileSystem.setFreeBytes(recordingsFolder(), 2ull * 3600 * 176400);
    rig.play(SoundScript{{{1.0, 3.0}}});
    Form1Window& f = load();
    f.form().ShowAfterLoad();  // to the tray, never shown
    rig.run(20s);
    EXPECT_EQ(rig.fileSystem.freeBytesQueries(), 0);
    doubleClickTray(1);
    ASSERT_TRUE(f.isVisible());
    rig.run(10s);
    EXPECT_GE(rig.fileSystem.freeBytesQueries(), 10);
    EXPECT_LE(rig.fileSystem.freeBytesQueries(), 12);
    EXPECT_TRUE(lblStatus(f)->text().endsWith(QString::fromUtf8("2.0 h free")));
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

TEST_F(Form1WindowMeterTest, thirtySecondsOfExactZerosGiveOneNoticeInTheTray) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.waveIn.setGenerator(zerosWithOne(-1));
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    rig.run(29900ms);
    EXPECT_TRUE(notices(balloons()).empty());
    EXPECT_FALSE(f.form().inputDeadNoticeShown());
    rig.run(200ms);
    ASSERT_EQ(notices(balloons()).size(), 1u);
    EXPECT_EQ(notices(balloons())[0].balloonTitle, "Sonivell");
    EXPECT_TRUE(f.form().inputDeadNoticeShown());
    rig.run(60s);  // more zeros: no second notice
    EXPECT_EQ(notices(balloons()).size(), 1u);
    EXPECT_TRUE(rig.boxes.shown().empty());

    // Any sound clears it; the next notice needs the next 30 s of zeros.
    rig.waveIn.setGenerator(constant(1));
    rig.run(1s);
    EXPECT_FALSE(f.form().inputDeadNoticeShown());
    rig.waveIn.setGenerator(zerosWithOne(-1));
    rig.run(29s);
    EXPECT_EQ(notices(balloons()).size(), 1u);
    rig.run(2s);
    EXPECT_EQ(notices(balloons()).size(), 2u);
}

TEST_F(Form1WindowMeterTest, oneSampleOfOneIsNotADeadInput) {
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.waveIn.setGenerator(zerosWithOne(10.0));
    Form1Window& f = load();
    rig.run(30100ms);
    EXPECT_TRUE(notices(balloons()).empty());
    EXPECT_FALSE(f.form().inputDeadNoticeShown());
    rig.run(10s);  // thirty seconds of zeros after the one
    EXPECT_EQ(notices(balloons()).size(), 1u);
}

TEST_F(Form1WindowMeterTest, withoutATrayTheNoticeIsTheStatusLineInRed) {
    tray.setSystemTrayAvailable(false);
    rig.settings.set("Text1", recordingsFolder());
    rig.settings.set("StartStopState", "On");
    rig.waveIn.setGenerator(zerosWithOne(-1));
    Form1Window& f = load();
    f.form().ShowAfterLoad();
    const QColor normal = lblStatus(f)->palette().color(QPalette::WindowText);
    rig.run(30100ms);
    EXPECT_EQ(lblStatus(f)->text().toStdString(), kNotice);
    const QColor red = lblStatus(f)->palette().color(QPalette::WindowText);
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.green(), 80);
    EXPECT_TRUE(notices(balloons()).empty());
    rig.waveIn.setGenerator(constant(3));
    rig.run(1s);
    EXPECT_TRUE(lblStatus(f)->text().startsWith("Listening"));
    EXPECT_EQ(lblStatus(f)->palette().color(QPalette::WindowText), normal);
}

}  // namespace
