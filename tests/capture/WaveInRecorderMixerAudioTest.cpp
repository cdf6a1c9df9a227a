// The engine's device, line and volume members on the real platform: ALSA's
// wave-in and mixer against the PulseAudio session of the tests (null sink
// "vsink", default source vsink.monitor). Run under
// scripts/pulseaudio-session.sh.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "capture/WaveInRecorder.h"
#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimMessageBoxes.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/SoundServer.h"
#include "support/TestWav.h"

using namespace sonivell;
using namespace sonivell::platform;
using namespace sonivell::test;
using namespace std::chrono_literals;

namespace {

// A stereo 1 kHz tone at half scale, as interleaved 16-bit samples.
std::vector<std::int16_t> halfScaleTone(double seconds) {
    // The frame count at 44100 frames per second; 2.0 seconds gives 88200 frames.
    const auto frames = static_cast<std::uint32_t>(44100 * seconds);
    std::vector<std::int16_t> samples;
    // Two interleaved samples per frame, reserved in one step.
    samples.reserve(2 * std::size_t{frames});
    for (std::uint32_t f = 0; f < frames; ++f) {
        // An amplitude of 16000 is about half of the 16-bit maximum of 32767.
        const auto s = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000 * f / 44100.0));
        // The same sample goes to the left and the right channel.
        samples.push_back(s);
        samples.push_back(s);
    }
    return samples;
}

struct WaveInRecorderMixerAudioTest : testing::Test {
    // Runs once, before any fixture and its Qt loop and windows are built.
    static void SetUpTestSuite() {
        ensureCoreApplication();
    }

    void SetUp() override {
        SONIVELL_NEED_SOUND_SERVER();
    }
    void TearDown() override {
        // Destroyed here, ahead of the other members and of the default source reset, so the
        // engine closes its device and mixer first.
        recorder.reset();
        (void)resetDefaultSource();
    }

    // Linear search over the listed device names; -1 when none matches.
    std::int32_t indexOf(const std::string& name) const {
        for (std::int32_t i = 0; i < recorder->DeviceCount(); ++i) {
            if (recorder->DeviceName(i) == name) return i;
        }
        return -1;
    }

    linux_::QtEventLoop loop;
    linux_::QtMessageWindows windows;
    linux_::AlsaWaveIn waveIn{windows};
    linux_::AlsaMixer mixer;
    sim::SimMessageBoxes boxes;
    sim::SimEventLog log;
    // Declared last, so it is built after the services it is handed and destroyed before them; the
    // mixer is passed by pointer.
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

    recorder->SetMixerLineVolume(30000);
    EXPECT_NEAR(recorder->MixerLineVolume(), 30000, 1);
    const auto pulse = defaultSourceVolume();
    ASSERT_TRUE(pulse);
    // The recorder's scale tops out at 65535 and the default source's at 65536, so 30000 is
    // expected as 30000 × 65536 / 65535, about 30000.46, within 1.
    EXPECT_NEAR(static_cast<double>(*pulse), 30000.0 * 65536 / 65535, 1.0);

    recorder->SetMixerLineVolume(65535);
    EXPECT_EQ(recorder->MixerLineVolume(), 65535);
    // Full scale maps exactly: 65535 on the recorder is 65536 on the default source.
    EXPECT_EQ(defaultSourceVolume(), std::optional<long>(65536));
}

TEST_F(WaveInRecorderMixerAudioTest, aSoundServerThatIsGoneWhenSelectedLeavesNothingOpen) {
    const std::int32_t server = indexOf("PulseAudio Sound Server");
    ASSERT_GE(server, 0);
    ASSERT_TRUE(recorder->SelectDevice(0));
    // Selecting the default device opens one mixer, which the failed selection below must also
    // close.
    ASSERT_EQ(mixer.openCount(), 1u);

    // From here on the server cannot be reached, as if it had stopped.
    bool selected = false;
    {
        // Points the client at a socket path that does not exist; the override lasts only for this
        // block.
        const ScopedEnv unreachable("PULSE_SERVER", "unix:/nonexistent/sonivell-test");
        selected = recorder->SelectDevice(server);
    }

    EXPECT_FALSE(selected);
    // A failed selection leaves no device selected rather than keeping device 0.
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
    // Full volume, so the monitored tone arrives undiminished.
    recorder->SetMixerLineVolume(65535);

    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
    char dir[] = "/tmp/sonivell-tone.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string tone = std::string(dir) + "/tone.wav";
    ASSERT_TRUE(writeStereoWav16(tone, halfScaleTone(2.0)));

    int buffers = 0;
    int full = 0;
    int peak = 0;
    // Only the first lngLen / 2 samples are scanned, so lngLen is taken as a byte count: a full
    // buffer of 10240 is 5120 samples.
    recorder->SetGotData([&](std::span<std::int16_t> intBuffer, std::int32_t& lngLen) {
        ++buffers;
        if (lngLen == 10240) ++full;
        for (std::int32_t i = 0; i < lngLen / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(intBuffer[static_cast<std::size_t>(i)])));
    });
    ASSERT_TRUE(recorder->StartRecord(44100, 2));
    // paplay plays the tone into the null sink; with pclose as the deleter, the reset below waits
    // for it to finish.
    std::unique_ptr<FILE, int (*)(FILE*)> player(popen(("paplay -d vsink " + tone).c_str(), "r"), pclose);
    ASSERT_TRUE(player);
    // Waits up to 10 seconds for ten full buffers and a peak above 8000.
    loop.waitFor(10s, [&] { return full >= 10 && peak > 8000; });
    recorder->StopRecord();
    player.reset();  // waits for the tone to end
    std::remove(tone.c_str());
    rmdir(dir);

    EXPECT_GE(full, 10);
    // The tone at half scale arrives through the sink's monitor at full volume.
    EXPECT_GT(peak, 8000);
    // At most 16500: the tone's 16000 amplitude with a small margin.
    EXPECT_LE(peak, 16500);
}

}  // namespace
