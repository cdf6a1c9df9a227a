// The engine's device, line and volume members on the real platform: ALSA's
// wave-in and mixer against the PulseAudio session of the tests (null sink
// "vsink", default source vsink.monitor). Run under
// scripts/pulseaudio-session.sh.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "capture/WaveInRecorder.h"
#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimMessageBoxes.h"

using namespace sonivell;
using namespace sonivell::platform;
using namespace std::chrono_literals;

namespace {

// Tests the recorder's device, mixer-line and volume calls against a live PulseAudio server,
// checking each effect from outside through pactl. The capture test plays a tone into the null
// sink and reads it back from the sink's monitor. Each fixture gives one recorder the real ALSA
// wave-in and mixer, the Qt loop and windows, and simulated boxes and log. SetUp skips the test
// when pactl reports no source volume. SetUp and TearDown both put the default source back to full
// volume, unmuted.
std::string run(const std::string& command) {
    std::string out;
    // stderr is merged in so a failing pactl call leaves its message in the text; pclose as
    // deleter closes the pipe and waits for the command on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 512> chunk{};
    while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe.get()) != nullptr) out += chunk.data();
    return out;
}

std::optional<long> pulseSourceVolume() {
    const std::string out = run("pactl get-source-volume @DEFAULT_SOURCE@");
    // Only front-left is read; 11 is the label's length, so strtol starts right after it, skips
    // spaces and reads the raw volume. No label, as when no server answers, gives an empty result.
    const auto at = out.find("front-left:");
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(out.c_str() + at + 11, nullptr, 10);
}

void putLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A stereo 1 kHz tone at half scale, as a 16-bit PCM WAV file.
void writeTone(const std::string& path, double seconds) {
    // For 2.0 seconds this is 88200 frames of 4 bytes (two 16-bit channels), so the data chunk is
    // 352800 bytes and the RIFF size 36 more.
    const std::uint32_t frames = static_cast<std::uint32_t>(44100 * seconds);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    putLe(out, 36 + frames * 4, 4);
    out.write("WAVEfmt ", 8);
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, 2, 2);
    putLe(out, 44100, 4);
    putLe(out, 176400, 4);
    putLe(out, 4, 2);
    putLe(out, 16, 2);
    out.write("data", 4);
    putLe(out, frames * 4, 4);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const auto s = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000 * f / 44100.0));
        putLe(out, static_cast<std::uint16_t>(s), 2);
        putLe(out, static_cast<std::uint16_t>(s), 2);
    }
}

struct WaveInRecorderMixerAudioTest : testing::Test {
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they are static to outlive it;
        // one instance serves every test.
        static int argc = 1;
        static char name[] = "capture_mixer_engine_audio_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        if (!pulseSourceVolume()) GTEST_SKIP() << "no PulseAudio server; run under scripts/pulseaudio-session.sh";
        run("pactl set-source-volume @DEFAULT_SOURCE@ 65536");
        run("pactl set-source-mute @DEFAULT_SOURCE@ 0");
    }
    void TearDown() override {
        // Destroyed first, while the services it refers to still exist, and before the volume is
        // restored.
        recorder.reset();
        run("pactl set-source-volume @DEFAULT_SOURCE@ 65536");
        run("pactl set-source-mute @DEFAULT_SOURCE@ 0");
    }

    std::int32_t indexOf(const std::string& name) const {
        for (std::int32_t i = 0; i < recorder->DeviceCount(); ++i) {
            if (recorder->DeviceName(i) == name) return i;
        }
        return -1;
    }

    linux_::QtEventLoop loop;
    linux_::QtMessageWindows windows;
    // waveIn takes windows by reference, so windows must be declared above it; recorder comes last
    // because it is built from all of these.
    linux_::AlsaWaveIn waveIn{windows};
    linux_::AlsaMixer mixer;
    sim::SimMessageBoxes boxes;
    sim::SimEventLog log;
    std::unique_ptr<WaveInRecorder> recorder =
        std::make_unique<WaveInRecorder>(CaptureServices{waveIn, windows, loop, boxes, log, &mixer});
};

TEST_F(WaveInRecorderMixerAudioTest, theDeviceListHoldsTheDefaultDeviceAndTheSoundServer) {
    EXPECT_GE(recorder->DeviceCount(), 2);
    EXPECT_EQ(indexOf("Default"), 0);
    EXPECT_GT(indexOf("PulseAudio Sound Server"), 0);
}

TEST_F(WaveInRecorderMixerAudioTest, theSoundServerShowsItsCaptureLineAndTakesTheVolume) {
    const std::int32_t server = indexOf("PulseAudio Sound Server");
    ASSERT_GE(server, 0);
    ASSERT_TRUE(recorder->SelectDevice(server));
    EXPECT_EQ(recorder->SelectedDevice(), server);

    ASSERT_EQ(recorder->MixerLineCount(), 1);
    EXPECT_EQ(recorder->MixerLineName(0), "Capture");
    EXPECT_EQ(recorder->SelectedMixerLine(), 0);
    EXPECT_TRUE(recorder->SelectMixerLine(0));
    EXPECT_EQ(recorder->SelectedMixerLine(), 0);

    // Line volume runs 0..65535 while PulseAudio's 100% is 65536, so 30000 should read about
    // 30000.46 on the server.
    recorder->SetMixerLineVolume(30000);
    EXPECT_NEAR(recorder->MixerLineVolume(), 30000, 1);
    const auto pulse = pulseSourceVolume();
    ASSERT_TRUE(pulse);
    EXPECT_NEAR(static_cast<double>(*pulse), 30000.0 * 65536 / 65535, 1.0);

    recorder->SetMixerLineVolume(65535);
    EXPECT_EQ(recorder->MixerLineVolume(), 65535);
    EXPECT_EQ(pulseSourceVolume(), std::optional<long>(65536));
}

TEST_F(WaveInRecorderMixerAudioTest, aSoundServerThatIsGoneWhenSelectedLeavesNothingOpen) {
    const std::int32_t server = indexOf("PulseAudio Sound Server");
    ASSERT_GE(server, 0);
    ASSERT_TRUE(recorder->SelectDevice(0));
    // One mixer is open now, so the zero below shows the failed selection closed this one too.
    ASSERT_EQ(mixer.openCount(), 1u);

    // From here on the server cannot be reached, as if it had stopped.
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/sonivell-test", 1);
    const bool selected = recorder->SelectDevice(server);
    // Restored before any check, so a failing expectation cannot leave later steps pointed at the
    // dead socket.
    if (saved != nullptr) setenv("PULSE_SERVER", previous.c_str(), 1);
    else unsetenv("PULSE_SERVER");

    EXPECT_FALSE(selected);
    // A failed selection leaves nothing selected, not the previous device.
    EXPECT_EQ(recorder->SelectedDevice(), -1);
    EXPECT_EQ(mixer.openCount(), 0u);
    EXPECT_EQ(recorder->MixerLineCount(), 0);

    // Once it answers again it can be selected.
    EXPECT_TRUE(recorder->SelectDevice(server));
    EXPECT_EQ(recorder->MixerLineCount(), 1);
}

TEST_F(WaveInRecorderMixerAudioTest, captureAfterSelectingTheSoundServerRecordsFromIt) {
    const std::int32_t server = indexOf("PulseAudio Sound Server");
    ASSERT_GE(server, 0);
    ASSERT_TRUE(recorder->SelectDevice(server));
    recorder->SetMixerLineVolume(65535);

    char dir[] = "/tmp/sonivell-tone.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string tone = std::string(dir) + "/tone.wav";
    writeTone(tone, 2.0);

    int buffers = 0;
    int full = 0;
    int peak = 0;
    // lngLen is read as bytes: a full buffer of 10240 holds 5120 samples, and only the first
    // lngLen / 2 are scanned.
    recorder->SetGotData([&](std::span<std::int16_t> intBuffer, std::int32_t& lngLen) {
        ++buffers;
        if (lngLen == 10240) ++full;
        for (std::int32_t i = 0; i < lngLen / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(intBuffer[static_cast<std::size_t>(i)])));
    });
    ASSERT_TRUE(recorder->StartRecord(44100, 2));
    // The null sink's monitor is the default source being captured.
    std::unique_ptr<FILE, int (*)(FILE*)> player(popen(("paplay -d vsink " + tone).c_str(), "r"), pclose);
    ASSERT_TRUE(player);
    loop.waitFor(10s, [&] { return full >= 10 && peak > 8000; });
    recorder->StopRecord();
    player.reset();  // waits for the tone to end
    std::remove(tone.c_str());
    rmdir(dir);

    EXPECT_GE(full, 10);
    // The tone at half scale arrives through the sink's monitor at full volume.
    EXPECT_GT(peak, 8000);
    // Allows slight gain over the written 16000, no more.
    EXPECT_LE(peak, 16500);
}

}  // namespace
