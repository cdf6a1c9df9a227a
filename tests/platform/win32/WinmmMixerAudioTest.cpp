// The mixer of a wave-in device on winmm, under Wine on the session's sound
// server: what the mixer offers is found through our calls, and every misuse
// gets its error code with the records left as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/WinmmMixer.h"
#include "platform/win32/WinmmWaveIn.h"
#include "support/WineHost.h"

using namespace sonivell::platform;
using sonivell::platform::win32::WinmmMixer;

namespace {

// Each test opens its mixer into h; TearDown closes whatever is still open there, so a test that
// closes h itself must set it back to 0.
struct WinmmMixerTest : testing::Test {
    void SetUp() override { SONIVELL_NEED_HOST_SOUND_SERVER(); }
    void TearDown() override {
        if (h != 0) {
            EXPECT_EQ(mixer.close(h), MMSYSERR_NOERROR);
        }
    }

    // Looks up the line of the wave-in destination type on the open h, checking with EXPECT
    // because gtest's fatal assertions only work in functions returning void.
    MixerLine destination() {
        MixerLine line;
        line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        EXPECT_EQ(mixer.getLineInfo(h, line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_NOERROR);
        return line;
    }
    // Asks for the one control of the given type on line lineId and copies it into out only when
    // the call succeeds, so on failure out keeps what it held; the misuse test relies on this to
    // see that found is untouched.
    MmResult control(UInt lineId, UInt type, MixerControl& out) {
        MixerLineControls controls;
        controls.dwLineID = lineId;
        controls.dwControlType = type;
        controls.cControls = 1;
        // cControls and the array's size together give room for exactly one control; without that
        // room the call is refused with MMSYSERR_INVALPARAM, as the misuse test checks.
        controls.pamxctrl.resize(1);
        const MmResult result = mixer.getLineControls(h, controls, MIXER_GETLINECONTROLSF_ONEBYTYPE);
        if (result == MMSYSERR_NOERROR) out = controls.pamxctrl[0];
        return result;
    }

    WinmmMixer mixer;
    HMixer h = 0;
};

TEST_F(WinmmMixerTest, theDefaultInputsMixerShowsItsRecordingDestinationItsSourcesAndTheirVolume) {
    // The default input and device 0 both have a mixer.
    ASSERT_EQ(mixer.open(h, 0, 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    // Device 0 is closed before h is reused for the mapper, so TearDown is left with a single
    // handle to close.
    EXPECT_EQ(mixer.close(h), MMSYSERR_NOERROR);
    ASSERT_EQ(mixer.open(h, WAVE_MAPPER, 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    ASSERT_NE(h, HMixer{0});
    MixerCaps caps;
    ASSERT_EQ(mixer.getDevCaps(h, caps), MMSYSERR_NOERROR);
    ASSERT_GE(caps.cDestinations, 1u);

    // The recording destination, found by its type and by its index alike.
    const MixerLine dest = destination();
    EXPECT_EQ(dest.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    // The same destination, looked up by index, must give the same line id and name.
    MixerLine byIndex;
    byIndex.dwDestination = dest.dwDestination;
    ASSERT_EQ(mixer.getLineInfo(h, byIndex, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(byIndex.dwLineID, dest.dwLineID);
    EXPECT_EQ(byIndex.szName, dest.szName);
    // The loop below needs at least one source line to test anything.
    ASSERT_GE(dest.cConnections, 1u) << "a recording destination without a source line";

    // Each source line names itself; Wine's one is a microphone with a volume.
    for (UInt s = 0; s < dest.cConnections; ++s) {
        SCOPED_TRACE(s);
        MixerLine source;
        source.dwDestination = dest.dwDestination;
        source.dwSource = s;
        ASSERT_EQ(mixer.getLineInfo(h, source, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
        EXPECT_EQ(source.dwDestination, dest.dwDestination);
        EXPECT_EQ(source.dwSource, s);
        EXPECT_FALSE(source.szName.empty());
        EXPECT_LE(source.szName.size(), kMixerLineNameMax);
        // In mmsystem.h, source component types start at the undefined-source value, so this tells
        // a source from a destination type.
        EXPECT_GE(source.dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED);

        MixerControl volume;
        // Only volume is checked; a source without one is passed over.
        if (control(source.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, volume) != MMSYSERR_NOERROR) continue;
        EXPECT_EQ(volume.dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
        EXPECT_LT(volume.dwMinimum, volume.dwMaximum);
        // A value within the bounds is taken. Wine's is taken and then
        // forgotten (it reads 0 and the capture level does not follow), so
        // tests set levels with pactl.
        std::vector<UInt> values(1);
        // One channel and no multiple items, so a single value in values.
        MixerControlDetails details{volume.dwControlID, 1, 0, values};
        ASSERT_EQ(mixer.getControlDetails(h, details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
        EXPECT_LE(values[0], volume.dwMaximum);
        // The level goes to a third of its maximum and then back to the first reading, so the
        // device is left as found; since Wine forgets the value, only result codes are checked.
        const UInt before = values[0];
        values[0] = volume.dwMaximum / 3;
        EXPECT_EQ(mixer.setControlDetails(h, details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
        values[0] = before;
        EXPECT_EQ(mixer.setControlDetails(h, details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    }

    // The destination's own volume keeps what is set.
    MixerControl master;
    if (control(dest.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, master) == MMSYSERR_NOERROR) {
        std::vector<UInt> values(1);
        MixerControlDetails details{master.dwControlID, 1, 0, values};
        ASSERT_EQ(mixer.getControlDetails(h, details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
        const UInt before = values[0];
        values[0] = master.dwMaximum / 3;
        ASSERT_EQ(mixer.setControlDetails(h, details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
        // Cleared first so the read below has to supply the value rather than leave the one just
        // set.
        values[0] = 0;
        ASSERT_EQ(mixer.getControlDetails(h, details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
        // Within a hundredth of the maximum: with a maximum of 65535, say, the set value is 21845
        // and the reading may lie between 21190 and 22500.
        EXPECT_NEAR(values[0], master.dwMaximum / 3, master.dwMaximum / 100);
        values[0] = before;
        EXPECT_EQ(mixer.setControlDetails(h, details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    }

    // A selector of the source lines where the system has one; Wine has none,
    // and says so instead of failing otherwise.
    MixerControl mux;
    const MmResult muxResult = control(dest.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, mux);
    if (muxResult == MMSYSERR_NOERROR) {
        // A selector has one item per source connection; its values are read as one channel of
        // cMultipleItems items.
        EXPECT_EQ(mux.cMultipleItems, dest.cConnections);
        std::vector<UInt> items(mux.cMultipleItems);
        MixerControlDetails details{mux.dwControlID, 1, mux.cMultipleItems, items};
        ASSERT_EQ(mixer.getControlDetails(h, details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    } else {
        EXPECT_EQ(muxResult, MIXERR_INVALCONTROL);
    }
}

TEST_F(WinmmMixerTest, misuseGetsItsErrorCodeAndLeavesTheRecordsAsTheyWere) {
    // Opening.
    HMixer other = 7;
    // Opening by mixer id is expected to be refused as a bad flag, with the handle zeroed even on
    // failure; 7 is preset only so the zeroing shows.
    EXPECT_EQ(mixer.open(other, 0, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_INVALFLAG);
    EXPECT_EQ(other, HMixer{0});
    other = 7;
    // A nonzero third argument with only the wave-in flag set is refused as a bad parameter.
    EXPECT_EQ(mixer.open(other, 0, 0x1234, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_INVALPARAM);
    EXPECT_EQ(other, HMixer{0});
    win32::WinmmWaveIn waveIn;
    // None of these failed opens may leave a handle counted by openCount.
    EXPECT_EQ(mixer.open(other, waveIn.getNumDevs() + 3, 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(mixer.openCount(), 0u);

    ASSERT_EQ(mixer.open(h, WAVE_MAPPER, 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR);
    const MixerLine dest = destination();

    // Lines that are not there.
    struct LineCase {
        const char* what;
        UInt destination;
        UInt source;
        UInt componentType;
        UInt flags;
        MmResult expected;
    };
    // Each row fills the fields its query reads; destination 9 and source 99 are taken to lie past
    // the mixer's lines, and query flag 7 is not one the wrapper accepts.
    const LineCase lines[] = {
        {"destination past the last", 9, 0, 0, MIXER_GETLINEINFOF_DESTINATION, MIXERR_INVALLINE},
        {"source past the last", dest.dwDestination, 99, 0, MIXER_GETLINEINFOF_SOURCE, MIXERR_INVALLINE},
        {"source of a missing destination", 9, 0, 0, MIXER_GETLINEINFOF_SOURCE, MIXERR_INVALLINE},
        {"a type the mixer lacks", 0, 0, 4 /* speakers */, MIXER_GETLINEINFOF_COMPONENTTYPE, MIXERR_INVALLINE},
        {"an unknown query", 0, 0, 0, 7, MMSYSERR_INVALFLAG},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.what);
        MixerLine line;
        line.dwDestination = c.destination;
        line.dwSource = c.source;
        line.dwComponentType = c.componentType;
        // The preset name and the starting line id of 0 show whether a failed lookup wrote
        // anything into the record.
        line.szName = "unchanged";
        EXPECT_EQ(mixer.getLineInfo(h, line, c.flags), c.expected);
        EXPECT_EQ(line.szName, "unchanged");
        EXPECT_EQ(line.dwLineID, 0u);
    }

    // Controls that are not there.
    MixerControl found;
    found.szName = "unchanged";
    EXPECT_EQ(control(0x00FF1234, MIXERCONTROL_CONTROLTYPE_VOLUME, found), MIXERR_INVALLINE);
    EXPECT_EQ(control(dest.dwLineID, 0x12345678, found), MIXERR_INVALCONTROL);
    EXPECT_EQ(found.szName, "unchanged");
    // none asks for one volume control but has no room: cControls is not set and pamxctrl is
    // empty.
    MixerLineControls none;
    none.dwLineID = dest.dwLineID;
    none.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    EXPECT_EQ(mixer.getLineControls(h, none, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_INVALPARAM) << "no room";
    none.cControls = 1;
    none.pamxctrl.resize(1);
    // Even with room for one control, asking for all of a line's controls with flag 0 is refused
    // as a bad flag.
    EXPECT_EQ(mixer.getLineControls(h, none, 0 /* all */), MMSYSERR_INVALFLAG);

    // Values of a control that is not there, or without room for them.
    std::vector<UInt> values{11, 22};
    // 0x7777 is taken as a control id the mixer lacks; the failed get and set must leave both
    // values as they were.
    MixerControlDetails missing{0x7777, 1, 0, values};
    EXPECT_EQ(mixer.getControlDetails(h, missing, MIXER_GETCONTROLDETAILSF_VALUE), MIXERR_INVALCONTROL);
    EXPECT_EQ(mixer.setControlDetails(h, missing, MIXER_SETCONTROLDETAILSF_VALUE), MIXERR_INVALCONTROL);
    EXPECT_EQ(values, (std::vector<UInt>{11, 22}));
    // Three channels asked for, but values holds only two.
    MixerControlDetails tooSmall{0, 3, 0, values};
    EXPECT_EQ(mixer.getControlDetails(h, tooSmall, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_INVALPARAM);
    EXPECT_EQ(mixer.getControlDetails(h, missing, 1 /* list texts */), MMSYSERR_INVALFLAG);

    // Unknown and closed handles.
    MixerCaps caps;
    MixerLine line;
    // An offset from the open handle stands for one the mixer never handed out; every call on it
    // must be refused as a bad handle.
    const HMixer unknown = h + 0x100;
    EXPECT_EQ(mixer.getDevCaps(unknown, caps), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixer.getLineInfo(unknown, line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixer.getLineControls(unknown, none, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixer.getControlDetails(unknown, missing, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixer.setControlDetails(unknown, missing, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixer.close(unknown), MMSYSERR_INVALHANDLE);
    ASSERT_EQ(mixer.close(h), MMSYSERR_NOERROR);
    // A closed handle counts as unknown too, and closing it leaves nothing open.
    EXPECT_EQ(mixer.close(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixer.getDevCaps(h, caps), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mixer.openCount(), 0u);
    // Already closed, so TearDown must not close it again.
    h = 0;
}

}  // namespace
