// The window over the real devices of the session's sound server (ALSA's
// default through PulseAudio or PipeWire): what a first start shows.
#include "Form1Fixture.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaWaveIn.h"
#include "support/SoundServer.h"

using namespace std::chrono_literals;
using namespace sonivell;
using namespace sonivell::testing;

namespace {

struct Form1WindowSoundServerTest : Form1Fixture {
    void SetUp() override {
        Form1Fixture::SetUp();
        SONIVELL_NEED_SOUND_SERVER();
        waveInInstead = &waveIn;
        mixerInstead = &alsaMixer;
    }
    void TearDown() override {
        form.reset();
        (void)test::resetDefaultSource();
        Form1Fixture::TearDown();
    }
    platform::linux_::AlsaWaveIn waveIn{rig.windows};
    platform::linux_::AlsaMixer alsaMixer;
};

// Nothing stored: Device, Line and Volume show what monitoring records from,
// the default device at the volume the server has (pactl), and none of it is
// stored or set.
TEST_F(Form1WindowSoundServerTest, aFirstStartShowsTheDefaultDeviceItsLineAndTheServersVolume) {
    ASSERT_TRUE(test::setDefaultSourceVolume(20000));
    ASSERT_EQ(test::defaultSourceVolume(), 20000);
    platform::WaveInCaps first;
    ASSERT_EQ(waveIn.getDevCaps(0, first), platform::MMSYSERR_NOERROR);

    Form1Window& f = load();
    EXPECT_EQ(cboDev(f)->currentIndex(), 0);
    EXPECT_EQ(cboDev(f)->currentText().toStdString(), first.szPname);
    ASSERT_GT(cboRecLine(f)->count(), 0);
    EXPECT_GE(cboRecLine(f)->currentIndex(), 0);
    // The server's 0..65536 is the slider's 0..65535.
    EXPECT_NEAR(sldVol(f)->value(), 20000.0 * 65535 / 65536, 1.0);
    EXPECT_EQ(lblVolPer(f)->text(), "30%");
    EXPECT_EQ(rig.settings.writes(), (Writes{{"Text1", (home / "Desktop").string() + "/"}}));
    EXPECT_EQ(test::defaultSourceVolume(), 20000);
    EXPECT_TRUE(rig.boxes.shown().empty());
}

}  // namespace
