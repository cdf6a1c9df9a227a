#include <gtest/gtest.h>

#include <map>
#include <set>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/WaveInRecorder.h"
#if SONIVELL_HAVE_FLAC
#include "encoder/EncoderFLAC.h"
#endif
#include "encoder/EncoderWAV.h"
#include "monitor/MonitorView.h"
#include "monitor/MonitoringController.h"
#include "monitor/OutputPath.h"
#include "support/SimPlatformRig.h"
#if SONIVELL_HAVE_FLAC
#include "support/FlacTools.h"
#endif
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;
using platform::sim::SimFiles;
using platform::sim::SimWaveIn;

namespace {

constexpr std::uint64_t kBufferFrames = SoundScript::kFramesPerBuffer;
constexpr double kBufferSeconds = static_cast<double>(kBufferFrames) / SoundScript::kRate;

// The window as the controller sees it.
struct TestView final : MonitorView {
    std::string caption = "Start Monitoring";
    // A desktop theme may add keyboard accelerators to a button's text.
    bool themeAddsAccelerators = false;
    std::string folder;
    std::int32_t slider = 11000;
    std::int32_t sliderMax = 65535;
    std::vector<std::int32_t> meter;

    void SetPushButton1Caption(const std::string& text) override {
        caption = themeAddsAccelerators ? "&" + text : text;
    }
    std::string Text1Text() const override { return folder; }
    std::int32_t Slider2Value() const override { return slider; }
    std::int32_t Slider2Max() const override { return sliderMax; }
    void SetProgressBar1Value(std::int32_t value) override { meter.push_back(value); }
    std::vector<std::int32_t> peaks;
    void SetLevelPeak(std::int32_t peak) override { peaks.push_back(peak); }
    std::vector<bool> inputDead;
    void InputDeadChanged(bool dead) override { inputDead.push_back(dead); }
    std::vector<std::string> startFailures;
    void MonitoringStartFailed(const std::string& why) override { startFailures.push_back(why); }
    // Every state change as told, with whether the named file was complete
    // (a valid header) at that moment.
    struct Told {
        MonitoringState state;
        std::string file;
    };
    std::vector<Told> told;
    std::function<void(const Told&)> onTold;
    std::vector<int> dropped;
    void ShortRecordingsDropped(int count) override { dropped.push_back(count); }
    void MonitoringStateChanged(MonitoringState state, const std::string& file) override {
        told.push_back({state, file});
        if (onTold) onTold(told.back());
    }
    std::uint64_t heardFrames = 0;
    std::int32_t loudestHeard = 0;
    void InputHeard(std::int32_t peak, std::uint64_t frames) override {
        heardFrames += frames;
        loudestHeard = std::max(loudestHeard, peak);
    }
    std::vector<std::pair<std::string, std::uint64_t>> finished;  // path, frames
    std::vector<std::string> deleted;
    void RecordingFileFinished(const std::string& file, std::uint64_t frames) override {
        finished.emplace_back(file, frames);
    }
    void RecordingFileDeleted(const std::string& file) override { deleted.push_back(file); }
};

// The index of the first frame of a recording in the played stream: the
// recording must hold a contiguous run of the script's frames starting on a
// buffer boundary; -1 when it does not.
std::int64_t alignedStart(const SoundScript& script, const std::vector<std::int16_t>& samples) {
    const std::uint64_t frames = samples.size() / 2;
    for (std::uint64_t first = 0; first < 1000 * kBufferFrames; first += kBufferFrames) {
        if (script.sample(first, 0) != samples[0] || script.sample(first, 1) != samples[1]) continue;
        if (script.frames(first, frames) == samples) return static_cast<std::int64_t>(first);
    }
    return -1;
}

// Recordings sorted by time stamp, then by the number a repeated name got.
std::vector<std::string> inOpeningOrder(std::vector<std::string> names) {
    const auto key = [](const std::string& name) {
        const auto open = name.find(" (");
        const int number = open == std::string::npos ? 1 : std::stoi(name.substr(open + 2));
        return std::make_pair(name.substr(0, std::min(open, name.size() - 4)), number);
    };
    std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return names;
}

struct MonitoringControllerTest : ::testing::Test {
    SimPlatformRig rig;
    TestView view;
    std::unique_ptr<MonitoringController> c;

    void SetUp() override {
        c.reset();
        view = TestView{};
        view.folder = rig.folder.string() + "/";
        c = std::make_unique<MonitoringController>(
            MonitorServices{rig.loop, rig.loop, rig.fileSystem, rig.boxes, rig.settings, rig.appTitle, rig.log}, view);
        c->SetRecorder(std::make_unique<WaveInRecorder>(rig.capture()));
        c->SetEncoder(std::make_unique<EncoderWAV>(rig.files, rig.streams, rig.formatChooser));
    }
    void TearDown() override { c.reset(); }

    void play(const SoundScript& script) { rig.play(script); }
    void toggle() { c->PushButton1_Click(); }
    void run(std::chrono::microseconds span) { rig.run(span); }
    // Runs until the condition holds (checked every millisecond), at most limit.
    std::chrono::microseconds runUntil(const std::function<bool()>& done, std::chrono::microseconds limit = 20s) {
        const auto start = rig.loop.nowMicros();
        while (!done() && rig.loop.nowMicros() - start < limit) run(1ms);
        return rig.loop.nowMicros() - start;
    }
    [[nodiscard]] bool capturing() const { return c->clsRecorder()->IsRecording(); }
    [[nodiscard]] WavContents wav(const std::string& name) const { return readWav((rig.folder / name).string()); }
};

// ---- Starting and stopping ----

TEST_F(MonitoringControllerTest, startingFromIdleCapturesArmsTheOneSecondWatchdogAndStoresOn) {
    toggle();
    EXPECT_TRUE(capturing());
    EXPECT_EQ(view.caption, "Stop Monitoring");
    EXPECT_TRUE(c->Timer1().enabled());
    EXPECT_EQ(c->Timer1().interval(), 1000ms);
    EXPECT_FALSE(c->Timer2().enabled());
    EXPECT_EQ(rig.settings.get("StartStopState"), "On");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

TEST_F(MonitoringControllerTest, aRefusedStartShowsItsMessageAndChangesNothing) {
    rig.waveIn.setOpenFailure("no sound server answered: is PulseAudio or PipeWire running?");
    rig.waveIn.failCall(SimWaveIn::Call::Open, 1);
    toggle();
    // The box keeps its words; the window and the log hear why.
    const std::string why =
        "Could not start monitoring the default input: no sound server answered: is PulseAudio or PipeWire running?";
    EXPECT_EQ(view.startFailures, std::vector<std::string>{why});
    EXPECT_EQ(rig.log.errors(), std::vector<std::string>{why});
    EXPECT_FALSE(capturing());
    EXPECT_EQ(view.caption, "Start Monitoring");
    EXPECT_FALSE(c->Timer1().enabled());
    EXPECT_EQ(rig.settings.get("StartStopState"), "<absent>");
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_EQ(rig.boxes.shown()[0].text, "Could not start monitoring!");
    EXPECT_EQ(rig.boxes.shown()[0].caption, "Sonivell");
    EXPECT_EQ(rig.boxes.shown()[0].icon, platform::MessageIcon::None);
}

TEST_F(MonitoringControllerTest, aMissingFolderBlocksStartingButNeverStopping) {
    view.folder = (rig.folder / "missing").string() + "/";
    toggle();
    EXPECT_FALSE(capturing());
    EXPECT_EQ(view.caption, "Start Monitoring");
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Folder does not exist. Please select another folder."});

    view.folder = rig.folder.string();
    toggle();
    ASSERT_TRUE(capturing());
    view.folder = (rig.folder / "missing").string();
    toggle();  // stops although the folder is gone
    EXPECT_FALSE(capturing());
    EXPECT_EQ(view.caption, "Start Monitoring");
    EXPECT_FALSE(c->Timer1().enabled());
    EXPECT_EQ(c->Timer1().interval(), 0ms);
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_EQ(rig.boxes.shown().size(), 1u);
}

TEST_F(MonitoringControllerTest, failuresInsideTheToggleAreReportedWithTheirStatementAndItGoesOn) {
    rig.settings.failWrites(true);
    toggle();
    EXPECT_TRUE(capturing());
    EXPECT_EQ(view.caption, "Stop Monitoring");
    ASSERT_EQ(rig.boxes.shown().size(), 1u);
    EXPECT_EQ(rig.boxes.shown()[0].caption, "Application Error");
    EXPECT_NE(rig.boxes.shown()[0].text.find("in Sonivell2021/08/31.Form1.PushButton1_Click at line 114\r\r"),
              std::string::npos);

    toggle();
    EXPECT_FALSE(capturing());
    ASSERT_EQ(rig.boxes.shown().size(), 2u);
    EXPECT_NE(rig.boxes.shown()[1].text.find("at line 126"), std::string::npos);

    // An error in StartRecord goes on into its governed step: the message.
    rig.settings.failWrites(false);
    rig.boxes.clear();
    c->clsRecorder()->SetBufferCount(0);
    toggle();
    ASSERT_EQ(rig.boxes.shown().size(), 2u);
    EXPECT_NE(rig.boxes.shown()[0].text.find("at line 104"), std::string::npos);
    EXPECT_EQ(rig.boxes.shown()[1].text, "Could not start monitoring!");
    EXPECT_EQ(view.caption, "Start Monitoring");
}

// ---- Ticks, the trigger and the silence timeout ----

TEST_F(MonitoringControllerTest, silentBuffersOpenNothing) {
    play(SoundScript{});
    toggle();
    run(3s);
    EXPECT_FALSE(c->blnRecording());
    EXPECT_FALSE(c->Timer2().enabled());
    EXPECT_TRUE(rig.recordings().empty());
}

// Nothing polls: the level is judged once per delivered buffer, no timer
// ticks while buffers come, and the watchdog is armed again only every
// kWatchdogRearm, not with every buffer; one by one or held back.
TEST_F(MonitoringControllerTest, eachBufferIsJudgedOnceAndNoTimerPollsWhileBuffersCome) {
    for (const bool watched : {true, false}) {
        SetUp();
        c->SetLevelWatched(watched);
        play(SoundScript{});
        toggle();
        const auto startsBefore = rig.loop.timerStarts();
        const auto ticksBefore = rig.loop.timerTicks();
        run(10s);
        const std::size_t buffers = 10 * 44100 / kBufferFrames;
        // Once per buffer, from the buffer; none from a timer.
        EXPECT_EQ(view.meter.size(), buffers) << watched;
        EXPECT_EQ(rig.loop.timerTicks() - ticksBefore, 0u) << watched;
        EXPECT_LE(rig.loop.timerStarts() - startsBefore, 10s / MonitoringController::kWatchdogRearm + 1) << watched;
        c.reset();
    }
}

TEST_F(MonitoringControllerTest, soundOpensAFileThatBeginsWithTheBufferThatTriggeredIt) {
    const SoundScript script{{{1.0, 2.0}}};
    play(script);
    toggle();
    run(1500ms);
    ASSERT_TRUE(c->blnRecording());
    // Named for when its first frame was captured (buffer 17, from 0.987 s),
    // not for when it arrived.
    EXPECT_EQ(c->RecordingFile(), rig.folder.string() + "/Recorded_12-06-26 091530.wav");
    run(8s);
    EXPECT_FALSE(c->blnRecording());
    ASSERT_EQ(rig.recordings(), std::vector<std::string>{"Recorded_12-06-26 091530.wav"});

    const WavContents file = wav("Recorded_12-06-26 091530.wav");
    EXPECT_TRUE(file.headerValid);
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.sampleRate, 44100u);
    // The buffer that held the onset opened the file and is the first written.
    const std::uint64_t onsetBuffer = static_cast<std::uint64_t>(1.0 * SoundScript::kRate) / kBufferFrames;
    EXPECT_EQ(alignedStart(script, file.samples), static_cast<std::int64_t>(onsetBuffer * kBufferFrames));
    // As long as the sound from there, plus the five-second tail, within two buffers.
    const double seconds = static_cast<double>(file.samples.size() / 2) / SoundScript::kRate;
    const double expected = 2.0 + 5.0 - static_cast<double>(onsetBuffer * kBufferFrames) / SoundScript::kRate;
    EXPECT_NEAR(seconds, expected, 2 * kBufferSeconds);
}

TEST_F(MonitoringControllerTest, aPeakEqualToTheThresholdIsSound) {
    // Buffers handed in directly; the device plays silence meanwhile.
    play(SoundScript{});
    struct Case {
        std::vector<std::int16_t> buffer;
        bool sound;
    };
    const std::vector<Case> cases = {
        {{174, 0, 0, 0}, true},    // T = 174 for 11000
        {{173, 0, -173, 0}, false},
        {{0, -174, 0, 0}, true},   // right channel
        {{0, 0, 0, 0, 174}, true}, // odd count: the last sample is left
        {{-32768, 0}, true},
    };
    for (const auto& k : cases) {
        SetUp();
        toggle();
        std::vector<std::int16_t> buffer = k.buffer;
        std::int32_t length = static_cast<std::int32_t>(buffer.size() * 2);
        c->clsRecorder_GotData(buffer, length);
        EXPECT_EQ(c->blnRecording(), k.sound) << ::testing::PrintToString(k.buffer);
        c.reset();
    }
}

// Past the bytes the device wrote, the array holds an earlier fill: the
// short buffer a stop hands back, silent now, must not open a recording of
// the sound that filled it before, nor move the meter.
TEST_F(MonitoringControllerTest, onlyTheSamplesTheDeviceWroteAreHeard) {
    play(SoundScript{});
    struct Case {
        std::vector<std::int16_t> buffer;
        std::int32_t length;  // bytes written, from the start
        bool sound;
        std::int32_t peak;
    };
    const std::vector<Case> cases = {
        {{174, 0, 0, 0}, 4, true, 174},                   // the written frame is loud
        {{0, 0, 20000, -20000}, 4, false, 0},             // only the old fill is loud
        {{0, 0, 0, 0, 0, 0, 32767, 32767}, 12, false, 0},  // three silent frames, one old loud one
        {{0, 173, 0, 0, 174, 0}, 6, false, 173},           // three samples written: the fourth is old
        {{0, 0, 0, 174}, 8, true, 174},                   // the whole array written
    };
    for (const auto& k : cases) {
        SetUp();
        toggle();
        std::vector<std::int16_t> buffer = k.buffer;
        std::int32_t length = k.length;
        view.peaks.clear();
        c->clsRecorder_GotData(buffer, length);
        EXPECT_EQ(c->blnRecording(), k.sound) << ::testing::PrintToString(k.buffer) << " " << k.length;
        ASSERT_FALSE(view.peaks.empty());
        EXPECT_EQ(view.peaks.back(), k.peak) << ::testing::PrintToString(k.buffer) << " " << k.length;
        c.reset();
    }
}

TEST_F(MonitoringControllerTest, nothingIsDecidedBeforeTheFirstBufferAndAnAllZeroBufferHasPeakOne) {
    play(SoundScript{});
    struct Case {
        std::int32_t slider;
        bool sound;
    };
    for (const auto& k : {Case{63, true}, Case{125, true}, Case{126, false}, Case{0, true}}) {
        SetUp();
        view.slider = k.slider;
        toggle();
        run(30ms);  // no buffer yet (the first comes after 58 ms): no decision
        EXPECT_EQ(c->intLevelBuffer(), std::vector<std::int16_t>(1024, 0));
        EXPECT_FALSE(c->blnRecording()) << k.slider;
        std::vector<std::int16_t> zeros(1024, 0);
        std::int32_t length = 2048;
        c->clsRecorder_GotData(zeros, length);
        EXPECT_EQ(c->blnRecording(), k.sound) << k.slider;
        c.reset();
    }
}

TEST_F(MonitoringControllerTest, aShortPauseKeepsOneFile) {
    const SoundScript script{{{0.5, 1.5}, {3.5, 4.5}}};
    play(script);
    toggle();
    run(2s);
    EXPECT_TRUE(c->Timer2().enabled());  // trailing
    run(2s);
    EXPECT_FALSE(c->Timer2().enabled());  // sound again: recording
    run(8s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = wav(rig.recordings()[0]);
    EXPECT_TRUE(file.headerValid);
    // From the buffer that held the onset at 0.5 s.
    const std::uint64_t onsetBuffer = static_cast<std::uint64_t>(0.5 * SoundScript::kRate) / kBufferFrames;
    EXPECT_EQ(alignedStart(script, file.samples), static_cast<std::int64_t>(onsetBuffer * kBufferFrames));
    EXPECT_NEAR(static_cast<double>(file.samples.size() / 2) / SoundScript::kRate,
                4.5 + 5.0 - static_cast<double>(onsetBuffer * kBufferFrames) / SoundScript::kRate, 2 * kBufferSeconds);
}

TEST_F(MonitoringControllerTest, fiveSecondsOfSilenceCloseTheFileAndTheNextSoundOpensANewName) {
    const SoundScript script{{{0.5, 1.0}, {8.0, 8.5}}};
    play(script);
    toggle();
    run(16s);
    // The second from buffer 137, captured from 7.953 s.
    EXPECT_EQ(rig.recordings(),
              (std::vector<std::string>{"Recorded_12-06-26 091530.wav", "Recorded_12-06-26 091537.wav"}));
    for (const auto& name : rig.recordings()) {
        const WavContents file = wav(name);
        EXPECT_TRUE(file.headerValid) << name;
        EXPECT_GE(alignedStart(script, file.samples), 0) << name;
    }
    EXPECT_TRUE(rig.boxes.shown().empty());
}

// The countdown runs from the first silent buffer in captured frames: the file
// ends with the last buffer that ends within five seconds of it, whether
// buffers come one by one or held back; later silent buffers leave it running.
TEST_F(MonitoringControllerTest, theCountdownIsFiveSecondsOfCapturedSilenceFromTheFirstSilentBuffer) {
    const SoundScript script{{{0.5, 1.0}}};
    const std::uint64_t onset = static_cast<std::uint64_t>(0.5 * SoundScript::kRate) / kBufferFrames;       // 8
    const std::uint64_t firstSilent = static_cast<std::uint64_t>(1.0 * SoundScript::kRate) / kBufferFrames + 1;  // 18
    const std::uint64_t tailBuffers = 5 * 44100 / kBufferFrames;  // 86 end within 5 s of the first silent one
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "one by one" : "held back");
        SetUp();
        rig.clearRecordings();
        c->SetLevelWatched(watched);
        play(script);
        toggle();
        runUntil([&] { return c->Timer2().enabled(); });
        ASSERT_TRUE(c->blnRecording());
        runUntil([&] { return !c->blnRecording(); });
        EXPECT_FALSE(c->Timer2().enabled());
        ASSERT_EQ(rig.recordings().size(), 1u);
        const WavContents file = wav(rig.recordings()[0]);
        ASSERT_TRUE(file.headerValid);
        EXPECT_EQ(alignedStart(script, file.samples), static_cast<std::int64_t>(onset * kBufferFrames));
        EXPECT_EQ(file.samples.size() / 2, (firstSilent + 1 + tailBuffers - onset) * kBufferFrames);
    }
}

// Nobody watching the level: the device hands buffers back in groups, the
// GUI thread wakes once per group, and yet the files are the same frame for
// frame, their tails counted in captured silence instead of by the timer.
TEST_F(MonitoringControllerTest, buffersHeldBackWhileTheLevelIsUnwatchedRecordTheSameFiles) {
    const SoundScript script{{{0.5, 1.0}, {1.2, 2.0}, {8.0, 8.5}}};
    struct Take {
        std::int64_t start;
        std::size_t frames;
    };
    std::map<bool, std::vector<Take>> takes;
    std::map<bool, std::size_t> deliveryTimes;
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "unwatched");
        SetUp();
        rig.clearRecordings();
        c->SetLevelWatched(watched);
        std::set<std::int64_t> times;
        rig.waveIn.clearCalls();
        play(script);
        toggle();
        EXPECT_EQ(c->clsRecorder()->HandBackInterval(),
                  watched ? 0ms : MonitoringController::kUnwatchedHandBack);
        for (int ms = 0; ms < 18'000; ++ms) {
            const std::size_t before = view.peaks.size();
            run(1ms);
            if (view.peaks.size() != before) times.insert(rig.loop.nowMicros().count());
        }
        deliveryTimes[watched] = times.size();
        for (const auto& name : inOpeningOrder(rig.recordings())) {
            const WavContents file = wav(name);
            EXPECT_TRUE(file.headerValid) << name;
            takes[watched].push_back({alignedStart(script, file.samples), file.samples.size() / 2});
        }
        toggle();
    }
    // 18 s: one delivery a buffer (310) against one per hand-back (9).
    EXPECT_GT(deliveryTimes[true], 300u);
    EXPECT_LE(deliveryTimes[false], static_cast<std::size_t>(18s / MonitoringController::kUnwatchedHandBack) + 1);
    ASSERT_EQ(takes[true].size(), 2u);
    ASSERT_EQ(takes[false].size(), takes[true].size());
    for (std::size_t i = 0; i < takes[true].size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(takes[false][i].start, 0);
        EXPECT_EQ(takes[false][i].start, takes[true][i].start);
        EXPECT_EQ(takes[false][i].frames, takes[true][i].frames);
    }
}

// Held back or not, a device that stops delivering still ends the file:
// a second without buffers is silence, five more close it.
TEST_F(MonitoringControllerTest, aHeldBackDeviceThatStopsDeliveringStillClosesTheFile) {
    c->SetLevelWatched(false);
    play(SoundScript{{{0.0, 1000.0}}});
    toggle();
    run(2s);
    ASSERT_TRUE(c->blnRecording());
    rig.waveIn.setDevicePresent(false);
    const auto closedAfter = runUntil([&] { return !c->blnRecording(); });
    EXPECT_LE(closedAfter, 6000ms + MonitoringController::kUnwatchedHandBack + 1ms);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(wav(rig.recordings()[0]).headerValid);
}

// ---- Stopping with a file open ----

TEST_F(MonitoringControllerTest, stoppingWithSoundLeavesTheFileOpenAndStartingAgainAppends) {
    const SoundScript script{{{0.0, 1000.0}}};
    play(script);
    toggle();
    run(1s);
    ASSERT_TRUE(c->blnRecording());
    const std::string name = c->RecordingFile();
    const std::size_t captured = 1000 * 44100 / 1000;  // frames captured in 1 s
    toggle();
    EXPECT_EQ(view.caption, "Start Monitoring");
    EXPECT_TRUE(c->blnRecording());  // stopped, file open
    EXPECT_FALSE(c->Timer2().enabled());
    run(20s);
    EXPECT_TRUE(c->blnRecording());  // nothing closes it while stopped

    toggle();
    run(1s);
    toggle();
    c->ReleaseEncoder();
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_EQ(rig.folder.string() + "/" + rig.recordings()[0], name);
    const WavContents file = wav(rig.recordings()[0]);
    ASSERT_TRUE(file.headerValid);
    // Every frame of the first run (buffer 0 triggered, the stop delivered the
    // one being filled), then every frame of the second.
    std::vector<std::int16_t> expected = script.frames(0, captured);
    const auto second = script.frames(0, captured);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(file.samples.size(), expected.size());
    EXPECT_TRUE(file.samples == expected);
}

// Every frame captured before a stop is in the file, bit for bit, whatever
// the device still held: one by one or held back, with or without a
// pre-roll, WAV or FLAC; the stop leaves the file open, a quit completes it.
TEST_F(MonitoringControllerTest, aStopWritesEveryFrameCapturedUntilItBitForBit) {
    struct Case {
        const char* what;
        bool watched;
        double preRoll;
        bool flac;
    };
    const SoundScript script{{{3.0, 1000.0}}};
    const std::uint64_t onset = static_cast<std::uint64_t>(3.0 * SoundScript::kRate) / kBufferFrames * kBufferFrames;
    const std::uint64_t stopAt = 4321 * 44100 / 1000;  // within a buffer, and within a held-back group
    for (const Case& k : {Case{"one by one", true, 0, false}, Case{"held back", false, 0, false},
                          Case{"one by one, 2 s pre-roll", true, 2, false}, Case{"held back, 2 s pre-roll", false, 2, false},
                          Case{"held back, FLAC", false, 2, true}, Case{"one by one, FLAC", true, 0, true}}) {
        SCOPED_TRACE(k.what);
#if SONIVELL_HAVE_FLAC
        if (k.flac && !test::haveFlacTools()) continue;
#else
        if (k.flac) continue;  // a build without FLAC
#endif
        SetUp();
        rig.clearRecordings();
        c->SetLevelWatched(k.watched);
        c->SetPreRoll(k.preRoll);
#if SONIVELL_HAVE_FLAC
        if (k.flac) c->SetEncoder(std::make_unique<EncoderFLAC>(rig.files));
#endif
        play(script);
        toggle();
        run(std::chrono::microseconds(stopAt * 1'000'000 / 44100 + 1));
        toggle();
        EXPECT_TRUE(c->blnRecording());  // stopped, file open
        c->ReleaseEncoder();
        const auto names = rig.recordings(k.flac ? ".flac" : ".wav");
        ASSERT_EQ(names.size(), 1u);
        std::vector<std::int16_t> samples;
#if SONIVELL_HAVE_FLAC
        if (k.flac) {
            const auto decoded = test::flacDecode((rig.folder / names[0]).string());
            ASSERT_TRUE(decoded);
            samples.resize(decoded->size() / 2);
            std::memcpy(samples.data(), decoded->data(), samples.size() * 2);
        } else
#endif
        {
            const WavContents file = wav(names[0]);
            ASSERT_TRUE(file.headerValid);
            samples = file.samples;
        }
        const std::uint64_t first = onset - static_cast<std::uint64_t>(k.preRoll * 44100);
        EXPECT_EQ(samples.size() / 2, stopAt - first);
        EXPECT_TRUE(samples == script.frames(first, stopAt - first));
    }
}

// A stop during the tail writes the silence captured until then and keeps
// the countdown; a stop with no file open writes nothing.
TEST_F(MonitoringControllerTest, aStopDuringTheTailOrWithoutAFileWritesOnlyWhatBelongsToAFile) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "one by one" : "held back");
        SetUp();
        rig.clearRecordings();
        c->SetLevelWatched(watched);
        const SoundScript script{{{0.5, 1.0}}};
        play(script);
        toggle();
        run(3333ms);  // in the tail
        toggle();
        ASSERT_TRUE(c->blnRecording());
        EXPECT_EQ(c->state(), MonitoringState::StoppedTrailing);
        c->ReleaseEncoder();
        ASSERT_EQ(rig.recordings().size(), 1u);
        const WavContents file = wav(rig.recordings()[0]);
        const std::uint64_t onset = 8 * kBufferFrames;
        EXPECT_EQ(file.samples.size() / 2, 3333u * 44100 / 1000 - onset);
        EXPECT_TRUE(file.samples == script.frames(onset, 3333u * 44100 / 1000 - onset));

        // Nothing to record when the stop comes: no file.
        SetUp();
        rig.clearRecordings();
        c->SetLevelWatched(watched);
        play(SoundScript{});
        toggle();
        run(1777ms);
        toggle();
        c->ReleaseEncoder();
        EXPECT_TRUE(rig.recordings().empty());
    }
}

TEST_F(MonitoringControllerTest, aStoppedTrailingFileClosesAtTheTimeoutAndAStartKeepsTheCountdown) {
    play(SoundScript{{{0.5, 1.0}}});
    toggle();
    runUntil([&] { return c->Timer2().enabled(); });
    run(1s);
    toggle();  // stopped, trailing
    EXPECT_TRUE(c->Timer2().enabled());
    EXPECT_FALSE(c->Timer1().enabled());
    play(SoundScript{});
    run(1s);
    toggle();  // trailing again; the countdown keeps what it had counted
    const auto rest = runUntil([&] { return !c->blnRecording(); });
    // Five seconds of captured silence in all, a second of it before the stop.
    EXPECT_NEAR(std::chrono::duration<double>(rest).count(), 4.0, kBufferSeconds + 0.002);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = wav(rig.recordings()[0]);
    EXPECT_TRUE(file.headerValid);
    // From the onset buffer (8) through the first silent one (18), then the
    // silence of both runs: at most five seconds, less than a buffer short.
    const std::uint64_t silence = file.samples.size() / 2 - (18 + 1 - 8) * kBufferFrames;
    EXPECT_LE(silence, 5u * 44100);
    EXPECT_GT(silence, 5u * 44100 - kBufferFrames);

    // And stopped, trailing -> idle when it fires while stopped.
    SetUp();
    play(SoundScript{{{0.5, 1.0}}});
    toggle();
    runUntil([&] { return c->Timer2().enabled(); });
    toggle();
    run(5s);
    EXPECT_FALSE(c->blnRecording());
    EXPECT_FALSE(c->Timer2().enabled());
    EXPECT_EQ(view.caption, "Start Monitoring");
}

TEST_F(MonitoringControllerTest, theStateFollowsEveryTransitionAndTheCaptionFollowsTheState) {
    using enum MonitoringState;
    view.themeAddsAccelerators = true;  // what the button shows decides nothing
    const auto expectState = [&](MonitoringState state, const char* caption, const char* when) {
        EXPECT_EQ(c->state(), state) << when;
        EXPECT_EQ(view.caption, caption) << when;
        EXPECT_EQ(c->Timer2().enabled(), isTrailing(state)) << when;
        EXPECT_EQ(c->blnRecording(), hasOpenFile(state)) << when;
        EXPECT_EQ(capturing(), isMonitoring(state)) << when;
    };
    EXPECT_EQ(c->state(), Idle);

    play(SoundScript{{{0.5, 1.5}, {2.5, 3.0}}});
    toggle();
    expectState(Listening, "&Stop Monitoring", "started");
    runUntil([&] { return c->blnRecording(); });
    expectState(Recording, "&Stop Monitoring", "sound");
    runUntil([&] { return c->Timer2().enabled(); });
    expectState(Trailing, "&Stop Monitoring", "first silence");
    runUntil([&] { return !c->Timer2().enabled(); });
    expectState(Recording, "&Stop Monitoring", "sound again");
    toggle();
    expectState(StoppedRecording, "&Start Monitoring", "stopped with the file open");
    toggle();
    expectState(Recording, "&Stop Monitoring", "resumed into the same file");
    runUntil([&] { return c->Timer2().enabled(); });
    toggle();
    expectState(StoppedTrailing, "&Start Monitoring", "stopped while trailing");
    toggle();
    expectState(Trailing, "&Stop Monitoring", "resumed while trailing");
    runUntil([&] { return !c->blnRecording(); });
    expectState(Listening, "&Stop Monitoring", "five seconds of silence");
    toggle();
    expectState(Idle, "&Start Monitoring", "stopped");
    ASSERT_EQ(rig.recordings().size(), 1u);

    // The view was told each change once, in order, with the file while one
    // was open (the sound's own pauses add Recording/Trailing pairs).
    const std::string file = rig.folder.string() + "/" + rig.recordings()[0];
    const std::vector<std::pair<MonitoringState, std::string>> checkpoints{
        {Listening, ""}, {Recording, file}, {Trailing, file}, {Recording, file}, {StoppedRecording, file},
        {Recording, file}, {Trailing, file}, {StoppedTrailing, file}, {Trailing, file}, {Listening, ""},
        {Idle, ""}};
    std::size_t reached = 0;
    for (std::size_t i = 0; i < view.told.size(); ++i) {
        const auto& t = view.told[i];
        EXPECT_EQ(t.file.empty(), !hasOpenFile(t.state)) << i;
        if (i > 0) {
            EXPECT_FALSE(t.state == view.told[i - 1].state && t.file == view.told[i - 1].file) << i;
        }
        if (reached < checkpoints.size() && checkpoints[reached] == std::make_pair(t.state, t.file)) ++reached;
    }
    EXPECT_EQ(reached, checkpoints.size());
    ASSERT_FALSE(view.told.empty());
    EXPECT_EQ(view.told.back().state, Idle);
}

TEST_F(MonitoringControllerTest, theViewIsToldOfAClosedFileOnlyOnceItIsComplete) {
    std::vector<std::string> closed;
    std::string open;
    view.onTold = [&](const TestView::Told& t) {
        if (!open.empty() && t.file.empty()) {
            const WavContents contents = readWav(open);
            EXPECT_TRUE(contents.headerValid);
            EXPECT_EQ(contents.dataSize + 46, std::filesystem::file_size(open));
            EXPECT_EQ(contents.fileLength, std::filesystem::file_size(open));
            closed.push_back(open);
        }
        open = t.file;
    };
    play(SoundScript{{{0.5, 1.0}, {7.0, 7.5}}});
    toggle();
    run(15s);
    EXPECT_EQ(closed.size(), 2u);
}

// ---- The onset and the pre-roll ----

TEST_F(MonitoringControllerTest, aRecordingBeginsThePreRollBeforeItsTriggeringBufferSampleForSample) {
    // Loud from 40 s, so that even 30 s of pre-roll were captured after the start.
    const SoundScript script{{{40.0, 41.0}}};
    const std::uint64_t triggerFrame = static_cast<std::uint64_t>(40.0 * SoundScript::kRate) / kBufferFrames * kBufferFrames;
    for (const double preRoll : {0.0, 0.5, 2.0, 30.0}) {
        SetUp();
        c->SetPreRoll(preRoll);
        play(script);
        toggle();
        run(50s);
        toggle();
        c->ReleaseEncoder();
        ASSERT_EQ(rig.recordings().size(), 1u) << preRoll;
        const WavContents file = wav(rig.recordings()[0]);
        ASSERT_TRUE(file.headerValid) << preRoll;
        const std::uint64_t first = triggerFrame - static_cast<std::uint64_t>(preRoll * SoundScript::kRate);
        const std::uint64_t frames = file.samples.size() / 2;
        ASSERT_GE(frames, triggerFrame - first + kBufferFrames) << preRoll;
        // Every frame from the pre-roll's first on, once, in order.
        EXPECT_TRUE(file.samples == script.frames(first, frames)) << preRoll;
        EXPECT_NEAR(static_cast<double>(frames) / SoundScript::kRate,
                    41.0 + 5.0 - static_cast<double>(first) / SoundScript::kRate, 2 * kBufferSeconds)
            << preRoll;
        rig.clearRecordings();
    }
}

TEST_F(MonitoringControllerTest, aPreRollReachesBackOnlyToTheStartOfMonitoringOrTheEndOfTheLastFile) {
    // Loud at 2 s: 30 s of pre-roll can only give what came since the start.
    const SoundScript early{{{2.0, 2.5}}};
    c->SetPreRoll(30);
    play(early);
    toggle();
    run(10s);
    toggle();
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents fromStart = wav(rig.recordings()[0]);
    EXPECT_TRUE(fromStart.samples == early.frames(0, fromStart.samples.size() / 2));

    // Two events 5.1 s apart: the second file begins where the first ended.
    rig.clearRecordings();
    SetUp();
    const SoundScript two{{{1.0, 2.0}, {7.3, 8.0}}};
    c->SetPreRoll(30);
    play(two);
    toggle();
    run(16s);
    toggle();
    c->ReleaseEncoder();
    const std::vector<std::string> names = inOpeningOrder(rig.recordings());
    ASSERT_EQ(names.size(), 2u);
    const WavContents a = wav(names[0]);
    const WavContents b = wav(names[1]);
    ASSERT_TRUE(a.headerValid && b.headerValid);
    EXPECT_TRUE(a.samples == two.frames(0, a.samples.size() / 2));
    // No sample shared, none lost at the seam.
    EXPECT_TRUE(b.samples == two.frames(a.samples.size() / 2, b.samples.size() / 2));
}

// The user changes the pre-roll while monitoring: it applies from then on,
// and reaches back no further than the change.
TEST_F(MonitoringControllerTest, aPreRollChangedWhileMonitoringAppliesAtOnceAndReachesBackOnlyToTheChange) {
    struct Case {
        double changeAt;   // seconds into monitoring
        double preRoll;
        double firstFrameAt;  // where the file should begin, seconds (on the buffer grid)
    };
    const double sound = 6.0;
    const std::uint64_t trigger = static_cast<std::uint64_t>(sound * 44100) / kBufferFrames * kBufferFrames;
    for (const Case& k : {Case{3.0, 2.0, -1}, Case{5.5, 2.0, 5.5}}) {
        SCOPED_TRACE(k.changeAt);
        rig.clearRecordings();
        SetUp();
        const SoundScript script{{{sound, sound + 0.5}}};
        play(script);
        toggle();
        run(std::chrono::microseconds(static_cast<std::int64_t>(k.changeAt * 1e6)));
        c->SetPreRoll(k.preRoll);
        run(10s);
        toggle();
        ASSERT_EQ(rig.recordings().size(), 1u);
        const WavContents file = wav(rig.recordings()[0]);
        // The whole pre-roll, or from the first buffer delivered after the
        // change (the one that was being captured when it came).
        const std::uint64_t start =
            k.firstFrameAt < 0 ? trigger - static_cast<std::uint64_t>(k.preRoll * 44100)
                               : static_cast<std::uint64_t>(k.firstFrameAt * 44100) / kBufferFrames * kBufferFrames;
        EXPECT_TRUE(file.samples == script.frames(start, file.samples.size() / 2));
    }
}

TEST_F(MonitoringControllerTest, aPreRollOutsideZeroToThirtySecondsIsRefused) {
    for (const double bad : {-0.1, 30.5, std::nan("")}) {
        EXPECT_THROW(c->SetPreRoll(bad), std::out_of_range) << bad;
        EXPECT_EQ(c->PreRoll(), 0.0);
    }
    c->SetPreRoll(30);
    EXPECT_EQ(c->PreRoll(), 30.0);
}

#if SONIVELL_HAVE_FLAC
TEST_F(MonitoringControllerTest, aFormatChosenWhileRecordingAppliesFromTheNextFileBitForBit) {
    SONIVELL_NEED_FLAC_TOOLS();
    const SoundScript script{{{0.5, 1.0}, {7.0, 7.5}}};
    play(script);
    toggle();
    runUntil([&] { return c->blnRecording(); });
    c->UseEncoderForNextFile(std::make_unique<EncoderFLAC>(rig.files));
    EXPECT_NE(c->RecordingFile().find(".wav"), std::string::npos);  // the open file stays WAV
    run(14s);
    toggle();
    c->ReleaseEncoder();
    const std::vector<std::string> names = inOpeningOrder(rig.recordings(".flac"));
    ASSERT_EQ(rig.recordings().size(), 1u);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(names[0].size() - 5), ".flac");
    // The FLAC file decodes to the played frames from its triggering buffer on.
    const auto decoded = test::flacDecode((rig.folder / names[0]).string());
    ASSERT_TRUE(decoded && !decoded->empty());
    std::vector<std::int16_t> samples(decoded->size() / 2);
    std::memcpy(samples.data(), decoded->data(), samples.size() * 2);
    const std::uint64_t onset = static_cast<std::uint64_t>(7.0 * SoundScript::kRate) / kBufferFrames * kBufferFrames;
    EXPECT_TRUE(samples == script.frames(onset, samples.size() / 2));
}
#endif

// ---- The encoder refusing ----

TEST_F(MonitoringControllerTest, aRefusedFileShowsItsMessageAndTheNextBufferWithSoundTriesAgain) {
    play(SoundScript{{{0.0, 1000.0}}});
    rig.files.failNext(SimFiles::Op::CreateFile, 1);
    toggle();
    runUntil([&] { return !rig.boxes.shown().empty(); });
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Could not init the encoder!"});
    EXPECT_FALSE(c->blnRecording());
    run(std::chrono::microseconds(static_cast<std::int64_t>(kBufferSeconds * 1e6) + 1000));
    EXPECT_TRUE(c->blnRecording());
    EXPECT_EQ(rig.recordings().size(), 1u);
}

TEST_F(MonitoringControllerTest, aLastingRefusalIsToldOnceWithoutStackingBoxes) {
    play(SoundScript{{{0.0, 1000.0}}});
    rig.files.failNext(SimFiles::Op::CreateFile, 100000);
    int depth = 0;
    int deepest = 0;
    // Ticks go on while the box is open.
    rig.boxes.setWhileOpen([&] {
        ++depth;
        deepest = std::max(deepest, depth);
        run(500ms);
        --depth;
    });
    toggle();
    run(3s);
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Could not init the encoder!"});
    EXPECT_EQ(deepest, 1);
    EXPECT_FALSE(c->blnRecording());
    EXPECT_TRUE(capturing());

    // Once a file could be opened, a new refusal is told again.
    rig.files.clearFailures();
    run(100ms);
    ASSERT_TRUE(c->blnRecording());
    c->SetEncoder(std::make_unique<EncoderWAV>(rig.files, rig.streams, rig.formatChooser));  // closes it
    rig.files.failNext(SimFiles::Op::CreateFile, 100000);
    run(100ms);
    EXPECT_EQ(rig.boxes.shown().size(), 2u);
}

// ---- Faults while recording ----

TEST_F(MonitoringControllerTest, aFullDiskStopsMonitoringOnceAndLeavesAValidFile) {
    play(SoundScript{{{0.0, 1000.0}}});
    rig.files.setDiskLimit(46 + 5 * 10240 + 100);
    toggle();
    run(3s);
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Write error (no disk space left?)!"});
    EXPECT_FALSE(capturing());
    EXPECT_EQ(view.caption, "Start Monitoring");
    EXPECT_FALSE(c->Timer1().enabled());
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_FALSE(c->blnRecording());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = wav(rig.recordings()[0]);
    EXPECT_TRUE(file.headerValid);
    EXPECT_EQ(file.dataSize, 5u * 10240);
    run(10s);
    EXPECT_EQ(rig.boxes.shown().size(), 1u);
}

TEST_F(MonitoringControllerTest, aFolderDeletedWhileRecordingStopsMonitoringWithOneMessage) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to delete a folder that holds an open file";
#endif
    play(SoundScript{{{0.0, 1000.0}}});
    toggle();
    run(1s);
    ASSERT_TRUE(c->blnRecording());
    std::filesystem::remove_all(rig.folder);
    run(10s);
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Write error (no disk space left?)!"});
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(c->blnRecording());
    EXPECT_EQ(rig.files.openFiles(), 0u);
    EXPECT_EQ(view.caption, "Start Monitoring");
    toggle();
    EXPECT_EQ(rig.messages().back(), "Folder does not exist. Please select another folder.");
}

TEST_F(MonitoringControllerTest, aMovedFolderKeepsRecordingIntoTheSameFile) {
    const SoundScript script{{{0.0, 3.0}}};
    play(script);
    toggle();
    run(1s);
    ASSERT_TRUE(c->blnRecording());
    const std::filesystem::path moved = rig.folder.string() + "-moved";
    std::filesystem::rename(rig.folder, moved);
    run(10s);
    toggle();
    c->ReleaseEncoder();
    std::filesystem::rename(moved, rig.folder);
    EXPECT_TRUE(rig.messages().empty());
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = wav(rig.recordings()[0]);
    ASSERT_TRUE(file.headerValid);
    // The whole take, the sound and its tail, in the one file.
    EXPECT_TRUE(file.samples == script.frames(0, file.samples.size() / 2));
    EXPECT_NEAR(static_cast<double>(file.samples.size() / 2) / SoundScript::kRate, 8.0, 2 * kBufferSeconds);
}

TEST_F(MonitoringControllerTest, aFolderMadeAgainAtItsPathGetsANewFileFromTheNextBufferOn) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to delete a folder that holds an open file";
#endif
    const SoundScript script{{{0.0, 3.0}}};
    play(script);
    toggle();
    run(2s);
    ASSERT_TRUE(c->blnRecording());
    const std::string first = c->RecordingFile();
    std::filesystem::remove_all(rig.folder);
    std::filesystem::create_directory(rig.folder);
    run(10s);
    EXPECT_TRUE(capturing());
    EXPECT_TRUE(rig.messages().empty());
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_NE(rig.folder.string() + "/" + rig.recordings()[0], first);
    ASSERT_EQ(rig.log.errors().size(), 1u);
    EXPECT_NE(rig.log.errors()[0].find(first), std::string::npos);
    // The view hears of the new file.
    const std::string second = rig.folder.string() + "/" + rig.recordings()[0];
    EXPECT_TRUE(std::any_of(view.told.begin(), view.told.end(), [&](const TestView::Told& t) {
        return t.file == second && t.state == MonitoringState::Recording;
    }));
    const WavContents file = wav(rig.recordings()[0]);
    ASSERT_TRUE(file.headerValid);
    // The buffers after the deletion, contiguous, from the first delivered after it.
    const std::int64_t start = alignedStart(script, file.samples);
    EXPECT_EQ(start, static_cast<std::int64_t>(2000 * 44100 / 1000 / kBufferFrames * kBufferFrames));
}

TEST_F(MonitoringControllerTest, aFileRollsOverBeforeItsSizesWouldOverflowWithoutLosingOrSplittingABuffer) {
    const SoundScript script{{{0.0, 1000.0}}};
    play(script);
    auto encoder = std::make_unique<EncoderWAV>(rig.files, rig.streams, rig.formatChooser);
    encoder->SetFileLengthLimit(46 + 4 * 10240 + 1000);  // four buffers per file
    c->SetEncoder(std::move(encoder));
    toggle();
    run(1500ms);
    toggle();
    c->ReleaseEncoder();

    // Several open within one second: an earlier file is never replaced, the
    // next one gets a number.
    const std::vector<std::string> names = inOpeningOrder(rig.recordings());
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names[0], "Recorded_12-06-26 091530.wav");
    EXPECT_EQ(names[1], "Recorded_12-06-26 091530 (2).wav");
    EXPECT_EQ(names[2], "Recorded_12-06-26 091530 (3).wav");
    std::vector<std::int16_t> all;
    for (const auto& name : names) {
        const WavContents file = wav(name);
        EXPECT_TRUE(file.headerValid) << name;
        // Whole buffers, but for the last: the stop delivers the one being filled.
        if (name != names.back()) {
            EXPECT_EQ(file.dataSize % 10240, 0u) << name;
        }
        EXPECT_LE(file.fileLength, 46u + 4 * 10240 + 1000) << name;
        all.insert(all.end(), file.samples.begin(), file.samples.end());
    }
    // One after the other, every frame from the triggering buffer to the stop.
    EXPECT_EQ(all.size() / 2, 1500u * 44100 / 1000);
    EXPECT_TRUE(all == script.frames(0, 1500 * 44100 / 1000));
}

// The roll-over before a file outgrows its format is no new recording: in
// the tail the countdown runs on, and the files one after the other are the
// file the recording would have been.
TEST_F(MonitoringControllerTest, aRollOverDuringTheTailKeepsTheCountdownAndEveryFrame) {
    const SoundScript script{{{0.5, 2.0}}};
    std::vector<std::int16_t> whole;
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "rolled over" : "one file");
        SetUp();
        rig.clearRecordings();
        auto encoder = std::make_unique<EncoderWAV>(rig.files, rig.streams, rig.formatChooser);
        if (limited) encoder->SetFileLengthLimit(46 + 40 * 10240 + 1000);  // 40 buffers per file
        c->SetEncoder(std::move(encoder));
        play(script);
        toggle();
        run(12s);
        toggle();
        EXPECT_FALSE(c->blnRecording());
        const std::vector<std::string> names = inOpeningOrder(rig.recordings());
        ASSERT_EQ(names.size(), limited ? 3u : 1u);
        std::vector<std::int16_t> all;
        for (const auto& name : names) {
            const WavContents file = wav(name);
            ASSERT_TRUE(file.headerValid) << name;
            all.insert(all.end(), file.samples.begin(), file.samples.end());
        }
        if (limited) {
            EXPECT_TRUE(all == whole);
        } else {
            whole = all;
        }
        c.reset();
    }
}

TEST_F(MonitoringControllerTest, aVanishedDeviceStillLetsTheFileComplete) {
    play(SoundScript{{{0.0, 1000.0}}});
    toggle();
    run(1s);
    ASSERT_TRUE(c->blnRecording());
    rig.waveIn.setDevicePresent(false);
    run(7s);
    EXPECT_FALSE(c->blnRecording());
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(wav(rig.recordings()[0]).headerValid);
    toggle();
    EXPECT_EQ(view.caption, "Start Monitoring");
    EXPECT_FALSE(capturing());
}

// The engine can end capture without the toggle (its own stop after a failed
// device call): a second without buffers counts as silence, the silence
// timeout completes the file, and the toggle still stops monitoring.
TEST_F(MonitoringControllerTest, captureEndedUnderTheControllerStillCompletesTheFileAfterFiveSeconds) {
    play(SoundScript{{{0.0, 1000.0}}});
    toggle();
    // Half-way between two ticks of the watchdog: it counts from the last
    // buffer, not from its own last tick.
    run(1500ms);
    ASSERT_TRUE(c->blnRecording());
    ASSERT_TRUE(c->clsRecorder()->StopRecord());
    const auto closedAfter = runUntil([&] { return !c->blnRecording(); });
    // A second from the last buffer (up to one buffer before the stop), then five.
    EXPECT_GE(closedAfter, 6000ms - 60ms);
    EXPECT_LE(closedAfter, 6000ms + 1ms);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = wav(rig.recordings()[0]);
    EXPECT_TRUE(file.headerValid);
    EXPECT_GT(file.samples.size(), 0u);
    EXPECT_EQ(view.caption, "Stop Monitoring");
    toggle();
    EXPECT_EQ(view.caption, "Start Monitoring");
    EXPECT_EQ(rig.settings.get("StartStopState"), "Off");
    EXPECT_TRUE(rig.boxes.shown().empty());
}

// ---- The user's limits: silence timeout, minimum sound, longest file, free space ----

// The countdown the user chose, in captured frames like the fixed one: the
// file ends with the last buffer that ends within it of the first silent
// one; the timer's interval follows for when no buffers come.
TEST_F(MonitoringControllerTest, aChosenSilenceTimeoutEndsTheFileAfterThatMuchCapturedSilence) {
    const SoundScript script{{{0.5, 1.0}}};
    const std::uint64_t onset = 8;
    const std::uint64_t firstSilent = 18;
    for (const double timeout : {1.0, 2.5, 12.0}) {
        for (const bool watched : {true, false}) {
            SCOPED_TRACE(::testing::Message() << timeout << (watched ? " one by one" : " held back"));
            SetUp();
            rig.clearRecordings();
            c->SetLevelWatched(watched);
            c->SetSilenceTimeout(timeout);
            EXPECT_EQ(c->Timer2().interval(), std::chrono::milliseconds(static_cast<std::int64_t>(timeout * 1000)));
            play(script);
            toggle();
            runUntil([&] { return c->Timer2().enabled(); });
            runUntil([&] { return !c->blnRecording(); }, std::chrono::seconds(static_cast<int>(timeout) + 5));
            ASSERT_EQ(rig.recordings().size(), 1u);
            const WavContents file = wav(rig.recordings()[0]);
            ASSERT_TRUE(file.headerValid);
            const std::uint64_t tail = static_cast<std::uint64_t>(std::llround(timeout * 44100)) / kBufferFrames;
            EXPECT_EQ(file.samples.size() / 2, (firstSilent + 1 + tail - onset) * kBufferFrames);
        }
    }
    // No buffers at all: the timer ends it after the chosen time.
    SetUp();
    c->SetSilenceTimeout(2);
    play(SoundScript{{{0.0, 1000.0}}});
    toggle();
    run(1s);
    ASSERT_TRUE(c->blnRecording());
    ASSERT_TRUE(c->clsRecorder()->StopRecord());
    const auto closedAfter = runUntil([&] { return !c->blnRecording(); });
    EXPECT_GE(closedAfter, 3000ms - 60ms);
    EXPECT_LE(closedAfter, 3000ms + 1ms);
}

TEST_F(MonitoringControllerTest, limitsOutsideTheirRangesAreRefusedAndLeaveTheValueAsItWas) {
    struct Case {
        const char* what;
        std::function<void(double)> set;
        std::function<double()> get;
        double low, high, fallback;
    };
    const std::vector<Case> cases = {
        {"silence timeout", [&](double v) { c->SetSilenceTimeout(v); }, [&] { return c->SilenceTimeout(); }, 1, 600, 5},
        {"minimum sound", [&](double v) { c->SetMinimumSound(v); }, [&] { return c->MinimumSound(); }, 0, 60, 0},
        {"maximum length", [&](double v) { c->SetMaximumLength(v); }, [&] { return c->MaximumLength(); }, 0, 1440, 0},
        {"keep free", [&](double v) { c->SetKeepFree(v); }, [&] { return c->KeepFree(); }, 0, 1000, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.get(), k.fallback);
        for (const double bad : {k.low - 0.01, k.high + 0.01, std::nan(""), -1e300}) {
            EXPECT_THROW(k.set(bad), std::out_of_range) << bad;
            EXPECT_EQ(k.get(), k.fallback);
        }
        k.set(k.high);
        EXPECT_EQ(k.get(), k.high);
        k.set(k.low);
        EXPECT_EQ(k.get(), k.low);
    }
}

// The sound of a recording runs from its triggering buffer to the end of its
// last loud one, silence between included, pre-roll and tail not: a
// recording with less is deleted when it ends (by its silence or by quitting),
// told once in the log and to the view; one with exactly the minimum stays.
TEST_F(MonitoringControllerTest, aRecordingWithLessSoundThanTheMinimumIsDeletedWhenItEnds) {
    // Tenth-of-a-second buffers handed in directly: sounds of exact lengths.
    constexpr std::size_t kFrames = 4410;
    struct Case {
        const char* what;
        double minimum;
        double preRoll;
        std::string pattern;  // L loud, s silent buffer, after 20 silent ones
        bool quit;            // ended by releasing the encoder, not by its silence
        bool kept;
    };
    const std::vector<Case> cases = {
        {"exactly the minimum", 1, 0, "LLLLLLLLLL", false, true},
        {"a buffer short", 1, 0, "LLLLLLLLL", false, false},
        {"silence between counts", 1, 0, "LssssssssL", false, true},
        {"short, with a pre-roll longer than the minimum", 1, 2, "LLLLLLLLL", false, false},
        {"exactly the minimum, with a pre-roll", 1, 2, "LLLLLLLLLL", false, true},
        {"ended by quitting", 1, 0, "LLLLL", true, false},
        {"a minimum of 0 keeps a click", 0, 0, "L", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        rig.clearRecordings();
        rig.log.clear();
        c->SetSilenceTimeout(1);
        c->SetMinimumSound(k.minimum);
        c->SetPreRoll(k.preRoll);
        toggle();
        std::vector<std::int16_t> loud(kFrames * 2, 5000);
        std::vector<std::int16_t> quiet(kFrames * 2, 0);
        const auto feed = [&](char kind) {
            std::vector<std::int16_t> buffer = kind == 'L' ? loud : quiet;
            std::int32_t length = static_cast<std::int32_t>(buffer.size() * 2);
            c->clsRecorder_GotData(buffer, length);
        };
        for (int i = 0; i < 20; ++i) feed('s');
        for (const char kind : k.pattern) feed(kind);
        ASSERT_TRUE(c->blnRecording());
        const std::string name = c->RecordingFile();
        if (k.quit) {
            toggle();
            c->ReleaseEncoder();
        } else {
            // The first silent buffer starts the countdown; ten more fill it.
            for (int i = 0; i < 12; ++i) feed('s');
            ASSERT_FALSE(c->blnRecording());
        }
        EXPECT_EQ(std::filesystem::exists(name), k.kept);
        EXPECT_EQ(rig.log.errors().size(), k.kept ? 0u : 1u);
        EXPECT_EQ(view.dropped, k.kept ? std::vector<int>{} : std::vector<int>{1});
        EXPECT_EQ(c->ShortRecordingsDropped(), k.kept ? 0 : 1);
        if (k.kept) {
            const WavContents file = wav(rig.recordings()[0]);
            EXPECT_TRUE(file.headerValid);
            EXPECT_EQ(file.samples.size() / 2,
                      (static_cast<std::size_t>(k.preRoll * 10) + k.pattern.size() + (k.quit ? 0 : 11)) * kFrames);
        } else {
            EXPECT_NE(rig.log.errors()[0].find(name), std::string::npos);
        }
        c.reset();
    }
}

// Clicks and phrases as the device delivers them: only the phrases stay,
// and the view hears the count grow.
TEST_F(MonitoringControllerTest, clicksAreDroppedAndPhrasesKeptWithTheCountTold) {
    const SoundScript script{{{0.5, 0.6}, {3.0, 3.1}, {6.0, 8.0}, {11.0, 11.05}}};
    c->SetSilenceTimeout(2);
    c->SetMinimumSound(1);
    play(script);
    toggle();
    run(16s);
    ASSERT_EQ(rig.recordings().size(), 1u);
    const WavContents file = wav(rig.recordings()[0]);
    ASSERT_TRUE(file.headerValid);
    EXPECT_EQ(alignedStart(script, file.samples), static_cast<std::int64_t>(6 * 44100 / kBufferFrames * kBufferFrames));
    EXPECT_EQ(view.dropped, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rig.log.errors().size(), 3u);
}

namespace {
// The seconds of the day in a recording's name.
int secondOfDay(const std::string& name) {
    const auto key = RecordingNameKey(name);
    return key ? (*key)[3] * 3600 + (*key)[4] * 60 + (*key)[5] : -1;
}
}  // namespace

// A recording longer than the longest file goes on in a new file from the
// very next frame, cut inside a buffer when it must: in the middle of the
// sound or in its tail, the files one after the other are the file the
// recording would have been without the limit, frame for frame, and each
// is named for its first frame. (Three-second files: the limit is in
// minutes, and a decimal one.)
TEST_F(MonitoringControllerTest, theLongestFileCutsTheRecordingIntoFilesThatTogetherAreTheWholeOfIt) {
    struct Case {
        const char* what;
        SoundScript script;
        double onset;
        double preRoll;
        std::size_t files;
    };
    constexpr double kLimitMinutes = 0.05;
    constexpr std::uint64_t kLimitFrames = 3 * 44100;  // not a whole number of buffers
    const std::vector<Case> cases = {
        {"in the sound", SoundScript{{{0.5, 8.0}}}, 0.5, 0, 5},
        {"in the tail", SoundScript{{{0.5, 2.0}}}, 0.5, 0, 3},
        {"in the sound, with a pre-roll", SoundScript{{{4.5, 9.0}}}, 4.5, 2, 4},
    };
    for (const Case& k : cases) {
        const std::uint64_t first = static_cast<std::uint64_t>(k.onset * 44100) / kBufferFrames * kBufferFrames -
                                    static_cast<std::uint64_t>(k.preRoll * 44100);
        for (const bool watched : {true, false}) {
            SCOPED_TRACE(::testing::Message() << k.what << (watched ? ", one by one" : ", held back"));
            std::vector<std::int16_t> whole;
            for (const double limit : {0.0, kLimitMinutes}) {
                SetUp();
                rig.clearRecordings();
                c->SetLevelWatched(watched);
                c->SetPreRoll(k.preRoll);
                c->SetMaximumLength(limit);
                play(k.script);
                toggle();
                run(20s);
                toggle();
                EXPECT_FALSE(c->blnRecording());
                const std::vector<std::string> names = inOpeningOrder(rig.recordings());
                ASSERT_EQ(names.size(), limit == 0 ? 1u : k.files);
                std::vector<std::int16_t> all;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const WavContents file = wav(names[i]);
                    ASSERT_TRUE(file.headerValid) << names[i];
                    if (i + 1 < names.size()) {
                        EXPECT_EQ(file.samples.size() / 2, kLimitFrames) << names[i];
                    }
                    // Named for its first frame: three seconds after the one before.
                    EXPECT_EQ(secondOfDay(names[i]), secondOfDay(names[0]) + 3 * static_cast<int>(i)) << names[i];
                    all.insert(all.end(), file.samples.begin(), file.samples.end());
                }
                if (limit == 0) {
                    whole = all;
                } else {
                    EXPECT_EQ(all.size(), whole.size());
                    EXPECT_TRUE(all == whole);
                }
                EXPECT_TRUE(all == k.script.frames(first, all.size() / 2));
                c.reset();
            }
        }
    }
}

// A recording cut by the longest file is one recording: a short one is
// dropped whole, a long one is kept whole, tail included.
TEST_F(MonitoringControllerTest, aRecordingCutIntoFilesIsJudgedWholeAgainstTheMinimum) {
    struct Case {
        double sound;
        bool kept;
    };
    for (const Case& k : {Case{0.5, false}, Case{4.0, true}}) {
        SCOPED_TRACE(k.sound);
        SetUp();
        rig.clearRecordings();
        c->SetMinimumSound(2);
        c->SetMaximumLength(0.05);
        play(SoundScript{{{0.5, 0.5 + k.sound}}});
        toggle();
        run(15s);
        EXPECT_FALSE(c->blnRecording());
        if (k.kept) {
            EXPECT_EQ(rig.recordings().size(), 4u);
            EXPECT_TRUE(view.dropped.empty());
        } else {
            EXPECT_TRUE(rig.recordings().empty());
            EXPECT_EQ(view.dropped, std::vector<int>{1});
            EXPECT_EQ(rig.log.errors().size(), 2u);  // one line per file
        }
        rig.log.clear();
        c.reset();
    }
}

namespace {
void makeFile(const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}
}  // namespace

// Below the free space to keep, the oldest of our recordings in the folder
// go, oldest (by the time in their names) first, exactly until it is kept
// again; foreign files, even ones named much like ours, never.
TEST_F(MonitoringControllerTest, keepingFreeSpaceDeletesExactlyTheOldestOfOurRecordingsThatAreNeeded) {
    // Oldest first.
    const std::vector<std::string> ours = {
        "Recorded_11-30-25 120000.wav", "Recorded_12-31-25 235959.wav", "Recorded_12-31-25 235959 (2).flac",
        "Recorded_01-02-26 000000.wav", "Recorded_06-15-26 080910.flac",
    };
    const std::vector<std::string> foreign = {
        "Recorded_x.wav.bak", "recorded_01-01-20 000000.wav", "Recorded_01-01-20 000000.wav.bak",
        "Recorded_01-01-20 000000 (1).wav", "Recorded_13-01-20 000000.wav", "Recorded_01-01-20 00000.wav",
        "Recorded_01-01-20 000000.mp3", "notes.txt",
    };
    struct Case {
        std::uint64_t free;
        std::size_t deleted;
    };
    constexpr std::uint64_t kKeep = 5000;  // 0.000005 GB
    for (const Case& k : {Case{2500, 3}, Case{4999, 1}, Case{5000, 0}, Case{1'000'000, 0}}) {
        SCOPED_TRACE(k.free);
        SetUp();
        rig.clearRecordings();
        rig.log.clear();
        for (const auto& name : ours) makeFile(rig.folder / name, 1000);
        for (const auto& name : foreign) makeFile(rig.folder / name, 100000);
        rig.fileSystem.setFreeBytes(rig.folder.string(), k.free);
        c->SetKeepFree(static_cast<double>(kKeep) / 1e9);
        play(SoundScript{});
        toggle();
        run(1s);
        EXPECT_TRUE(capturing());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(std::filesystem::exists(rig.folder / ours[i]), i >= k.deleted) << ours[i];
        }
        for (const auto& name : foreign) EXPECT_TRUE(std::filesystem::exists(rig.folder / name)) << name;
        EXPECT_EQ(rig.log.errors().size(), k.deleted);
        toggle();
        for (const auto& name : foreign) std::filesystem::remove(rig.folder / name);
        c.reset();
    }
}

// With nothing of ours left to delete (the open recording is never one of
// them), monitoring stops as at a full disk, before the disk is full, and the
// open recording is complete.
TEST_F(MonitoringControllerTest, keepingFreeSpaceWithNothingLeftToDeleteStopsAsAtAFullDiskAndKeepsTheOpenFile) {
    makeFile(rig.folder / "Recorded_01-01-26 000000.wav", 1000);
    makeFile(rig.folder / "Recorded_x.wav.bak", 1000);
    rig.fileSystem.setFreeBytes(rig.folder.string(), 2'000'000'000);
    c->SetKeepFree(1);
    play(SoundScript{{{0.0, 1000.0}}});
    toggle();
    run(2s);
    ASSERT_TRUE(c->blnRecording());
    const std::string open = c->RecordingFile();
    rig.fileSystem.setFreeBytes(rig.folder.string(), 999'000'000);
    run(6s);
    EXPECT_EQ(rig.messages(), std::vector<std::string>{"Write error (no disk space left?)!"});
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(c->blnRecording());
    EXPECT_FALSE(std::filesystem::exists(rig.folder / "Recorded_01-01-26 000000.wav"));
    EXPECT_TRUE(std::filesystem::exists(rig.folder / "Recorded_x.wav.bak"));
    ASSERT_TRUE(std::filesystem::exists(open));
    EXPECT_TRUE(readWav(open).headerValid);
    // One line for the deleted recording, one for the stop.
    EXPECT_EQ(rig.log.errors().size(), 2u);
}

// Free space is asked about once per five seconds of audio, one by one or
// held back, and never when nothing is to be kept.
TEST_F(MonitoringControllerTest, freeSpaceIsAskedOnlyEveryFewSecondsOfAudio) {
    for (const double keep : {0.0, 1.0}) {
        for (const bool watched : {true, false}) {
            SCOPED_TRACE(::testing::Message() << keep << (watched ? " one by one" : " held back"));
            SetUp();
            rig.fileSystem.setFreeBytes(rig.folder.string(), 5'000'000'000);
            c->SetLevelWatched(watched);
            c->SetKeepFree(keep);
            const int before = rig.fileSystem.freeBytesQueries();
            play(SoundScript{{{1.0, 30.0}}});
            toggle();
            run(60s);
            toggle();
            const int asked = rig.fileSystem.freeBytesQueries() - before;
            if (keep == 0) {
                EXPECT_EQ(asked, 0);
            } else {
                EXPECT_GE(asked, 11);
                EXPECT_LE(asked, 13);
            }
            c.reset();
        }
    }
}

// ---- The meter ----

TEST_F(MonitoringControllerTest, theLevelBarShowsTheLatestPeakOnTheThresholdScale) {
    play(SoundScript{{{0.5, 1.0}}});
    toggle();
    run(300ms);
    ASSERT_FALSE(view.meter.empty());
    EXPECT_EQ(view.meter.back(), 1);  // the quiet part peaks at 1
    run(400ms);
    EXPECT_EQ(view.meter.back(), 1024);  // loud peaks are above the scale's top
    toggle();
    EXPECT_EQ(view.meter.back(), 0);
}

TEST_F(MonitoringControllerTest, theViewGetsEachBuffersPeakUncappedBesideTheCappedLevel) {
    play(SoundScript{{{0.5, 1.0}}});
    toggle();
    run(300ms);
    ASSERT_EQ(view.peaks.size(), view.meter.size());
    EXPECT_EQ(view.peaks.back(), 1);
    run(400ms);
    // The script's loud samples reach 3000 to 6999; the bar stops at its top.
    EXPECT_GE(view.peaks.back(), 3000);
    EXPECT_LT(view.peaks.back(), 7000);
    EXPECT_EQ(view.meter.back(), 1024);
}

// Exact zeros for 30 s of audio: told once; sound clears it; stopping clears
// it; a new start counts from nothing.
TEST_F(MonitoringControllerTest, aDeadInputIsToldOnceAndClearedBySoundOrAStop) {
    rig.waveIn.setGenerator([](std::uint64_t, std::uint16_t, std::span<std::int16_t> out) {
        std::fill(out.begin(), out.end(), std::int16_t{0});
    });
    toggle();
    run(29900ms);
    EXPECT_TRUE(view.inputDead.empty());
    run(200ms);
    EXPECT_EQ(view.inputDead, std::vector<bool>{true});
    EXPECT_TRUE(c->inputDead());
    run(30s);
    EXPECT_EQ(view.inputDead, std::vector<bool>{true});
    toggle();  // stopped: nothing is listened to
    EXPECT_EQ(view.inputDead, (std::vector<bool>{true, false}));
    toggle();
    run(29s);
    EXPECT_EQ(view.inputDead, (std::vector<bool>{true, false}));
    run(2s);
    EXPECT_EQ(view.inputDead, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(rig.recordings().empty());  // zeros never reach the threshold
}

// ---- Releasing while a handler is still running ----

TEST_F(MonitoringControllerTest, aCloseRequestInsideTheWriteErrorBoxIsSafeAndCompletesTheFile) {
    play(SoundScript{{{0.0, 1000.0}}});
    rig.files.setDiskLimit(46 + 3 * 10240);
    rig.boxes.setWhileOpen([&] {
        c->Timer1().setEnabled(false);
        c->ReleaseRecorder();
        c->ReleaseEncoder();
        run(1s);
    });
    toggle();
    run(2s);
    EXPECT_EQ(c->clsRecorder(), nullptr);
    EXPECT_EQ(c->clsEncoder(), nullptr);
    ASSERT_EQ(rig.recordings().size(), 1u);
    EXPECT_TRUE(wav(rig.recordings()[0]).headerValid);
    EXPECT_EQ(rig.files.openFiles(), 0u);
}

// ---- What the window hears of files and buffers ----

// The window lists finished files with their lengths and drops deleted ones:
// every file is told once as it is complete, with the frames it holds (each
// file of a recording cut at its longest), and every file the controller
// deletes (too short, to keep free space) is told as gone.
TEST_F(MonitoringControllerTest, theViewIsToldOfEveryFileAsItIsCompleteWithItsFramesAndOfEveryFileDeleted) {
    c->SetSilenceTimeout(1);
    c->SetMinimumSound(0.5);
    c->SetMaximumLength(0.05);  // 3 s
    // A click (dropped), a sound of 5 s (two files and a third), a sound of 1 s.
    play(SoundScript{{{0.5, 0.6}, {3.0, 8.0}, {12.0, 13.0}}});
    toggle();
    run(16s);
    const std::vector<std::string> kept = rig.recordings();
    ASSERT_EQ(kept.size(), 4u);
    ASSERT_EQ(view.finished.size(), 5u);
    // The click's file, told complete, then gone.
    EXPECT_EQ(view.deleted, std::vector<std::string>{view.finished[0].first});
    for (std::size_t i = 1; i < view.finished.size(); ++i) {
        const auto& [path, frames] = view.finished[i];
        SCOPED_TRACE(path);
        const WavContents file = readWav(path);
        ASSERT_TRUE(file.headerValid);
        EXPECT_EQ(file.samples.size() / 2, frames);
    }
    EXPECT_EQ(view.finished[1].second, 3u * 44100);
    EXPECT_EQ(view.finished[2].second, 3u * 44100);

    // Keep free: the oldest kept file goes, and is told.
    c->SetKeepFree(1);
    const auto oldest = std::filesystem::file_size(rig.folder / inOpeningOrder(kept)[0]);
    rig.fileSystem.setFreeBytes(view.folder, 1'000'000'000 - oldest / 2);
    run(1s);
    ASSERT_EQ(rig.fileSystem.removed().size(), 2u);
    EXPECT_EQ(view.deleted, rig.fileSystem.removed());
}

// Every buffer delivered while capture runs is heard, with monitoring off
// too (capture the window opened itself).
TEST_F(MonitoringControllerTest, everyBufferDeliveredWhileCaptureRunsIsHeardMonitoringOrNot) {
    play(SoundScript{{{1.0, 1.5}}});
    ASSERT_TRUE(c->clsRecorder()->StartRecord(44100, 2));
    run(3s);
    ASSERT_TRUE(c->clsRecorder()->StopRecord());
    EXPECT_GE(view.heardFrames, 3u * 44100 - kBufferFrames);
    EXPECT_LE(view.heardFrames, 3u * 44100 + kBufferFrames);
    EXPECT_GE(view.loudestHeard, 3000);
    EXPECT_TRUE(rig.recordings().empty());
    EXPECT_TRUE(view.peaks.empty());  // no meter without monitoring
    const std::uint64_t before = view.heardFrames;
    run(1s);
    EXPECT_EQ(view.heardFrames, before);
}

}  // namespace
