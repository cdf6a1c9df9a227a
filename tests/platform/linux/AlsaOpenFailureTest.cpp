/*
 * Tests the message given when an ALSA capture open fails. alsaOpenFailureText picks the text from
 * the PCM name, the negative errno and whether the pulse plugin is set up. The second test runs a
 * real AlsaWaveIn open, with sim event loop and windows, against a generated ALSA configuration
 * without that plugin, set through ALSA_CONFIG_PATH. It expects MMSYSERR_NODRIVER and the same
 * install message from openFailure().
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux/AlsaOpenFailure.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageWindows.h"
#include "support/AlsaWithoutPulse.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

using namespace sonivell::platform;
using namespace sonivell::platform::linux_;

namespace {

TEST(AlsaOpenFailure, namesTheReasonAndWhatToTry) {
    struct Case {
        const char* pcm;
        int error;
        bool pulsePlugin;
        const char* says;
    };
    // The message for "default" with -ENOENT depends on whether the pulse plugin is set up. Codes
    // with no message of their own, such as -EINVAL, get the general form with the system's error
    // text.
    const Case cases[] = {
        // "default" is the sound server only while one ran as ALSA read its files.
        {"default", -ENOENT, true, "no sound server answered: is PulseAudio or PipeWire running?"},
        {"default", -ENOENT, false, "ALSA has no 'default' device: install libasound2-plugins"},
        {"pulse", -ECONNREFUSED, true, "no sound server answered: is PulseAudio or PipeWire running?"},
        {"hw:3,0", -ENOENT, false, "ALSA has no device 'hw:3,0' (No such file or directory): choose another device"},
        {"hw:0,0", -EBUSY, false, "the device is in use by another program (Device or resource busy)"},
        {"hw:0,0", -EACCES, false,
         "no permission to open the device (Permission denied): is the user in the 'audio' group?"},
        {"hw:0,0", -EINVAL, false, "ALSA could not open 'hw:0,0': Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pcm) + " " + std::to_string(c.error));
        EXPECT_EQ(alsaOpenFailureText(c.pcm, c.error, AlsaSetup{c.pulsePlugin}), c.says);
    }
}

// ALSA itself, configured as a machine without the pulse plugin: the open
// fails and says what to install. Nothing here needs a sound server.
TEST(AlsaOpenFailure, anAlsaWithoutThePulsePluginSaysToInstallIt) {
    const std::filesystem::path folder = sonivell::test::MakeTempFolder("sonivell-alsa-");
    ASSERT_FALSE(folder.empty());
    const sonivell::test::ScopedEnv config("ALSA_CONFIG_PATH", sonivell::test::writeAlsaConfigWithoutPulse(folder).string());
    // A false pulsePlugin here shows that the generated configuration took effect before the open.
    EXPECT_FALSE(currentAlsaSetup().pulsePlugin);

    sim::SimEventLoop loop;
    sim::SimMessageWindows windows(loop);
    AlsaWaveIn waveIn(windows);
    sonivell::WaveFormatEx format;
    format.wFormatTag = sonivell::WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    format.wBitsPerSample = 16;
    HWaveIn handle = 0;
    // There is no callback window, since the open is expected to fail, and handle must stay at 0.
    EXPECT_EQ(waveIn.open(&handle, WAVE_MAPPER, format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(waveIn.openFailure(), "ALSA has no 'default' device: install libasound2-plugins");
    std::filesystem::remove_all(folder);
}

}  // namespace
