// The real mixer path: ALSA's device list and simple mixer against the
// PulseAudio session of the tests (null sink "vsink", default source
// vsink.monitor). Run under scripts/pulseaudio-session.sh.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mixer.h"
#include "platform/linux/AlsaDeviceList.h"
#include "platform/linux/AlsaMixer.h"
#include "support/SoundServer.h"

using namespace sonivell::platform;
using namespace sonivell::platform::linux_;
using namespace sonivell::test;
using namespace std::chrono_literals;

namespace {

// Looks through a fresh device list and returns the position of the entry whose PCM is "pulse", or
// -1 if there is none. The tests pass that position to mixer.open as the device id, so the list
// order and the mixer ids must agree.
int soundServerId() {
    const auto devices = listAlsaCaptureDevices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].pcm == "pulse") return static_cast<int>(i);
    }
    return -1;
}

struct AlsaMixerAudioTest : testing::Test {
    void SetUp() override {
        SONIVELL_NEED_SOUND_SERVER();
    }
    // Closes the mixer only if the test opened one. It then sets the default source back, so a
    // volume or mute set by one test does not carry into the next. The result of the reset is
    // dropped so that teardown cannot fail on it.
    void TearDown() override {
        if (handle != 0) mixer.close(handle);
        (void)resetDefaultSource();
    }

    AlsaMixer mixer;
    HMixer handle = 0;

    // The volume control and channels of source line 0 of the open mixer.
    std::pair<UInt, UInt> lineZeroVolume() {
        // The helper returns a value, so failures are recorded with EXPECT rather than ASSERT.
        // After a failed call it still returns whatever the structs hold.
        MixerLine line;
        EXPECT_EQ(mixer.getLineInfo(handle, line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
        MixerLineControls controls;
        controls.dwLineID = line.dwLineID;
        // ONEBYTYPE asks for exactly one control, so cControls and the pamxctrl vector are both
        // sized to 1 before the call.
        controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        controls.cControls = 1;
        controls.pamxctrl.resize(1);
        EXPECT_EQ(mixer.getLineControls(handle, controls, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
        return {controls.pamxctrl[0].dwControlID, line.cChannels};
    }
};

TEST_F(AlsaMixerAudioTest, theListHoldsTheDefaultDeviceAndTheSoundServer) {
    const auto devices = listAlsaCaptureDevices();
    // Index 0 must be the default device, and at least one more entry must follow, so the pulse
    // entry has somewhere to be.
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[0].pcm, "default");
    EXPECT_EQ(devices[0].name, "Default");
    ASSERT_GE(soundServerId(), 0);
    EXPECT_EQ(devices[static_cast<std::size_t>(soundServerId())].name, "PulseAudio Sound Server");
    std::vector<std::string> names;
    for (const auto& d : devices) {
        EXPECT_FALSE(d.name.empty());
        EXPECT_LE(d.name.size(), kDeviceNameMax);
        names.push_back(d.name);
    }
    // After sorting, equal names sit next to each other. adjacent_find then returns end() only
    // when no two names are the same.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "names must be unique";

    // Listing again keeps every identifier on its device.
    const auto again = listAlsaCaptureDevices();
    // The second list may be longer, but each earlier position must still name the same PCM. Only
    // the first devices.size() entries are compared.
    ASSERT_GE(again.size(), devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) EXPECT_EQ(again[i].pcm, devices[i].pcm);
    EXPECT_EQ(alsaPcmForDevice(soundServerId()), "pulse");
    // Id -1 stands for the default device. An id one past the end of the list maps to no PCM name.
    EXPECT_EQ(alsaPcmForDevice(-1), "default");
    EXPECT_EQ(alsaPcmForDevice(static_cast<int>(again.size())), "");
}

TEST_F(AlsaMixerAudioTest, theSoundServerShowsItsCaptureLineWithVolumeAndSelector) {
    // The wave-in flag makes the id a capture device index, the same index soundServerId found in
    // the list.
    ASSERT_EQ(mixer.open(handle, static_cast<UInt>(soundServerId()), 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    MixerCaps caps;
    ASSERT_EQ(mixer.getDevCaps(handle, caps), MMSYSERR_NOERROR);
    // A single wave-in destination with a single connection, and that source is the stereo
    // "Capture" line.
    ASSERT_EQ(caps.cDestinations, 1u);

    MixerLine destination;
    ASSERT_EQ(mixer.getLineInfo(handle, destination, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(destination.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    ASSERT_EQ(destination.cConnections, 1u);

    MixerLine line;
    ASSERT_EQ(mixer.getLineInfo(handle, line, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(line.szName, "Capture");
    EXPECT_EQ(line.cChannels, 2u);

    MixerLineControls selector;
    selector.dwLineID = destination.dwLineID;
    selector.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    // The control array is sized to the destination's control count. Only pamxctrl[0], the MUX
    // found by type, is checked.
    selector.cControls = destination.cControls;
    selector.pamxctrl.resize(destination.cControls);
    ASSERT_EQ(mixer.getLineControls(handle, selector, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
    // One item means the selector has only the one "Capture" source to choose from.
    EXPECT_EQ(selector.pamxctrl[0].cMultipleItems, 1u);
}

TEST_F(AlsaMixerAudioTest, volumeSetOnTheLineReachesTheServerAndComesBack) {
    ASSERT_EQ(mixer.open(handle, static_cast<UInt>(soundServerId()), 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    const auto [control, channels] = lineZeroVolume();
    ASSERT_EQ(channels, 2u);

    std::vector<UInt> values{30000, 30000};
    MixerControlDetails details;
    details.dwControlID = control;
    details.cChannels = channels;
    details.paDetails = values;
    ASSERT_EQ(mixer.setControlDetails(handle, details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);

    // The server's scale is 0..65536: one step of ours is at most one of its.
    const auto server = defaultSourceVolume();
    ASSERT_TRUE(server);
    EXPECT_NEAR(static_cast<double>(*server), 30000.0 * 65536 / 65535, 1.0);

    // values is zeroed first, so the near-30000 checks pass only if the read fills it again.
    values = {0, 0};
    ASSERT_EQ(mixer.getControlDetails(handle, details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    EXPECT_NEAR(values[0], 30000, 1);
    EXPECT_NEAR(values[1], 30000, 1);
}

TEST_F(AlsaMixerAudioTest, aVolumeChangedByAnotherProgramIsReadBack) {
    ASSERT_EQ(mixer.open(handle, static_cast<UInt>(soundServerId()), 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    const auto [control, channels] = lineZeroVolume();
    // The volume is changed on the server directly, not through the mixer handle, just as another
    // program would do it.
    setDefaultSourceVolume(20000);

    std::vector<UInt> values(channels, 0);
    MixerControlDetails details;
    details.dwControlID = control;
    details.cChannels = channels;
    details.paDetails = values;
    // The server tells its clients shortly after the change.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // The do-while reads at least once and stops at the first reading off the top of the scale. If
    // 65535 is still read at the deadline, the check below fails. The expected value is 20000 *
    // 65535 / 65536, about 19999.69.
    do {
        ASSERT_EQ(mixer.getControlDetails(handle, details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
        if (values[0] != 65535) break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_NEAR(values[0], 20000.0 * 65535 / 65536, 1.0);
}

TEST_F(AlsaMixerAudioTest, theSelectorSwitchesTheSourceOnAndOff) {
    ASSERT_EQ(mixer.open(handle, static_cast<UInt>(soundServerId()), 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    MixerLine destination;
    ASSERT_EQ(mixer.getLineInfo(handle, destination, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    MixerLineControls selector;
    selector.dwLineID = destination.dwLineID;
    selector.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    selector.cControls = 1;
    selector.pamxctrl.resize(1);
    ASSERT_EQ(mixer.getLineControls(handle, selector, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);

    std::vector<UInt> item{0};
    MixerControlDetails details;
    details.dwControlID = selector.pamxctrl[0].dwControlID;
    details.cChannels = 1;
    details.cMultipleItems = 1;
    details.paDetails = item;
    // Selector item 0 turns the only source off, which shows on the server as a muted default
    // source. Item 1 turns it back on.
    ASSERT_EQ(mixer.setControlDetails(handle, details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    EXPECT_EQ(defaultSourceMuted(), std::optional<bool>(true));

    item = {1};
    ASSERT_EQ(mixer.setControlDetails(handle, details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    EXPECT_EQ(defaultSourceMuted(), std::optional<bool>(false));
    item = {0};
    // item is zeroed before the read, so getting 1 back shows that the read reports the switch
    // state just set.
    ASSERT_EQ(mixer.getControlDetails(handle, details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    EXPECT_EQ(item[0], 1u);
}

TEST_F(AlsaMixerAudioTest, aControlDeviceThatIsGoneCannotBeOpened) {
    // A card that does not exist fails with BADDEVICEID and leaves handle at 0.
    EXPECT_EQ(mixer.openByName(handle, "hw:CARD=NoSuchCard", false), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(handle, 0u);
    // The default device is always there, even where it has no mixer.
    ASSERT_EQ(mixer.openByName(handle, "hw:CARD=NoSuchCard", true), MMSYSERR_NOERROR);
    MixerLine destination;
    ASSERT_EQ(mixer.getLineInfo(handle, destination, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    // With the flag set, the same name still opens. The destination then has no source lines.
    EXPECT_EQ(destination.cConnections, 0u);
}

}  // namespace
