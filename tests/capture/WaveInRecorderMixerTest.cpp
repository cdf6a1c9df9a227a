// Device, recording line and input volume members of WaveInRecorder over
// the simulated wave-in and mixer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/WaveInRecorder.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageBoxes.h"
#include "platform/sim/SimMessageWindows.h"
#include "platform/sim/SimMixer.h"
#include "platform/sim/SimWaveIn.h"

using namespace sonivell;
using namespace sonivell::platform;
using sonivell::platform::sim::SimEventLog;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimMessageBoxes;
using sonivell::platform::sim::SimMessageWindows;
using sonivell::platform::sim::SimMixer;
using sonivell::platform::sim::SimWaveIn;
using Op = SimMixer::Op;

namespace {

constexpr UInt kSpeakers = 4;  // a playback destination, listed before the recording one

// The usual sound card: a playback destination, then the recording
// destination (index 1) with four source lines, each with a volume, and a
// selector with one item per line.
struct Card {
    // Destination index returned for the recording destination.
    UInt recording = 0;
    // Control id of the recording destination's selector.
    UInt mux = 0;
    // Volume control ids, one per line, in the order of the lines.
    std::vector<UInt> volumes;
};

struct Line {
    std::string name;
    UInt type;
    UInt channels;
};

// Microphone has one channel and the other three have two each; the order of the lines sets which
// selector item each line maps to.
const std::vector<Line> kFourLines = {
    {"Microphone", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1},
    {"Line In", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2},
    {"CD Audio", 0x1005, 2},
    {"Stereo Mix", MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED, 2},
};

// Builds destination 0 for playback with one source, then destination 1 for recording with one
// source, a volume control per line and a selector; with the default lines that selector has four
// items.
Card buildCard(SimMixer::Device& device, const std::vector<Line>& lines = kFourLines) {
    Card card;
    const UInt playback = device.addDestination(kSpeakers, "Volume Control");
    device.addSource(playback, "Wave", 0x1008);
    card.recording = device.addDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control");
    for (const Line& line : lines) {
        const UInt s = device.addSource(card.recording, line.name, line.type, line.channels);
        // Each volume starts at 1000 plus the source's index within the destination, once per
        // channel: Microphone (index 0, one channel) reads {1000}, and CD Audio (index 2, two
        // channels) reads {1002, 1002}.
        card.volumes.push_back(device.addVolume(card.recording, s, 1000 + s));
    }
    // Without an item count the selector gets one item per source, all off.
    card.mux = device.addMux(card.recording);
    return card;
}

struct WaveInRecorderMixerTest : testing::Test {
    SimEventLoop loop;
    SimMessageWindows windows{loop};
    SimWaveIn waveIn{loop, windows};
    SimMessageBoxes boxes;
    SimEventLog log;
    SimMixer mixer;
    // Given the mixer by pointer; a recorder built without one lists devices but cannot select
    // them.
    std::unique_ptr<WaveInRecorder> recorder =
        std::make_unique<WaveInRecorder>(CaptureServices{waveIn, windows, loop, boxes, log, &mixer});

    // Two wave-in devices, so indices 0 and 1 can be selected and 2 is out of range.
    WaveInRecorderMixerTest() { waveIn.setDevices({"Sim Card", "USB Microphone"}); }

    // Returned by reference, so tests can read the selector's items and also set them as another
    // program would.
    std::vector<UInt>& muxValues(UInt device, const Card& card) { return mixer.device(device).values(card.mux); }

    // Every recorded mixer call of one kind, in call order.
    std::vector<SimMixer::Call> callsOf(Op op) const {
        std::vector<SimMixer::Call> found;
        for (const auto& c : mixer.calls()) {
            if (c.op == op) found.push_back(c);
        }
        return found;
    }
};

TEST_F(WaveInRecorderMixerTest, withNoDeviceSelectedEveryQueryAnswersNothingAndNoMixerIsAsked) {
    buildCard(mixer.addDevice(0));

    EXPECT_EQ(recorder->SelectedDevice(), -1);
    EXPECT_EQ(recorder->MixerLineCount(), 0);
    EXPECT_EQ(recorder->MixerLineName(0), "");
    EXPECT_EQ(recorder->MixerLineType(0), 0);
    EXPECT_EQ(recorder->MixerLineType(-1), 0);
    EXPECT_FALSE(recorder->SelectMixerLine(0));
    // With no device, the selected line reads 0, not -1.
    EXPECT_EQ(recorder->SelectedMixerLine(), 0);
    EXPECT_EQ(recorder->MixerLineVolume(), 0);
    recorder->SetMixerLineVolume(30000);

    // Nothing touches the mixer, not even an open, until a device is selected.
    EXPECT_TRUE(mixer.calls().empty());
}

TEST_F(WaveInRecorderMixerTest, withoutMixerServiceDevicesAreListedButNotSelected) {
    // CaptureServices without a mixer pointer.
    WaveInRecorder bare{CaptureServices{waveIn, windows, loop, boxes, log}};
    EXPECT_EQ(bare.DeviceCount(), 2);
    // Selection needs the mixer, so it fails though the device exists.
    EXPECT_FALSE(bare.SelectDevice(0));
    EXPECT_EQ(bare.SelectedDevice(), -1);
    EXPECT_EQ(bare.MixerLineCount(), 0);
    EXPECT_EQ(bare.MixerLineVolume(), 0);
}

TEST_F(WaveInRecorderMixerTest, devicesAreTheWaveInDevicesWithTheirNamesUpToTheFirstZero) {
    // The second name is eight bytes with trailing zeros and is cut at the first zero; the third,
    // at 31 characters, comes back whole.
    waveIn.setDevices({"Sim Card", std::string("Short\0\0\0", 8), "A name of exactly thirty-one ch"});
    EXPECT_EQ(recorder->DeviceCount(), 3);
    EXPECT_EQ(recorder->DeviceName(0), "Sim Card");
    EXPECT_EQ(recorder->DeviceName(1), "Short");
    EXPECT_EQ(recorder->DeviceName(2), "A name of exactly thirty-one ch");
    // Indices past the end or below zero give an empty name.
    EXPECT_EQ(recorder->DeviceName(3), "");
    EXPECT_EQ(recorder->DeviceName(-1), "");

    // When the device's capabilities cannot be read, its name is empty.
    waveIn.failAlways(SimWaveIn::Call::GetDevCaps);
    EXPECT_EQ(recorder->DeviceName(0), "");
}

TEST_F(WaveInRecorderMixerTest, linesAreTheSourcesOfTheFirstRecordingDestination) {
    buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    EXPECT_EQ(recorder->SelectedDevice(), 0);

    // The four sources of the recording destination; the playback source "Wave" is not among them.
    ASSERT_EQ(recorder->MixerLineCount(), 4);
    for (std::size_t i = 0; i < kFourLines.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        EXPECT_EQ(recorder->MixerLineName(index), kFourLines[i].name);
        EXPECT_EQ(recorder->MixerLineType(index), static_cast<std::int32_t>(kFourLines[i].type));
    }
    EXPECT_EQ(recorder->MixerLineName(4), "");
    EXPECT_EQ(recorder->MixerLineType(4), 0);

    // The destination's lines are looked up by destination index 1, not 0.
    const auto lookups = callsOf(Op::GetLineInfo);
    ASSERT_FALSE(lookups.empty());
    // The last source lookup addresses destination 1, where buildCard put the recording
    // destination after the playback one.
    EXPECT_EQ(lookups.back().flags, MIXER_GETLINEINFOF_SOURCE);
    EXPECT_EQ(lookups.back().line.dwDestination, 1u);
}

TEST_F(WaveInRecorderMixerTest, selectingALineSwitchesOnTheSelectorItemInReverseOrder) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));

    struct Case {
        std::int32_t line;
        std::vector<UInt> items;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 1}},
        {1, {0, 0, 1, 0}},
        {2, {0, 1, 0, 0}},
        {3, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(recorder->SelectMixerLine(c.line));
        EXPECT_EQ(muxValues(0, card), c.items);
        EXPECT_EQ(recorder->SelectedMixerLine(), c.line);
        // Index -1 asks for the type of the selected line.
        EXPECT_EQ(recorder->MixerLineType(-1), static_cast<std::int32_t>(kFourLines[static_cast<std::size_t>(c.line)].type));
    }
}

// Capture switches of a sound server are not exclusive: several may be on.
TEST_F(WaveInRecorderMixerTest, selectingALineThatIsAlreadyOnLeavesTheOtherSwitchesAsTheyAre) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    struct Case {
        std::int32_t line;
        std::vector<UInt> before;
        std::vector<UInt> after;
        bool written;
    };
    const Case cases[] = {
        {0, {0, 1, 0, 1}, {0, 1, 0, 1}, false},  // on, with line 2
        {2, {0, 1, 0, 1}, {0, 1, 0, 1}, false},
        {1, {0, 1, 0, 1}, {0, 0, 1, 0}, true},   // off: it alone is switched on
        {-1, {0, 1, 0, 1}, {0, 0, 0, 0}, true},  // no line: everything off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The selector is set directly and the call record cleared, so each case starts from the
        // same state and counts only its own writes.
        mixer.device(0).values(card.mux) = c.before;
        mixer.clearCalls();
        EXPECT_TRUE(recorder->SelectMixerLine(c.line));
        EXPECT_EQ(muxValues(0, card), c.after);
        const bool written = std::any_of(mixer.calls().begin(), mixer.calls().end(),
                                         [](const SimMixer::Call& call) { return call.op == Op::SetControlDetails; });
        EXPECT_EQ(written, c.written);
    }
}

TEST_F(WaveInRecorderMixerTest, selectingALineAsksTheMixerStepByStep) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    (void)recorder->MixerLineCount();  // the selection below counts lines first
    // Cleared after the line count, so the record holds only the selection's calls.
    mixer.clearCalls();
    EXPECT_TRUE(recorder->SelectMixerLine(0));
    // Skip the line count; the selector's own steps follow it.
    const auto& calls = mixer.calls();
    auto it = std::find_if(calls.begin(), calls.end(), [](const SimMixer::Call& c) {
        return c.op == Op::GetLineInfo && c.flags == MIXER_GETLINEINFOF_COMPONENTTYPE;
    });
    ASSERT_NE(it, calls.end());
    const std::vector<SimMixer::Call> steps(it, calls.end());
    // Five steps: the recording destination is found by component type and reread by index, its
    // selector is found by type, and the selector's items are read and then written.
    ASSERT_EQ(steps.size(), 5u);

    EXPECT_EQ(steps[0].line.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(steps[1].op, Op::GetLineInfo);
    EXPECT_EQ(steps[1].flags, MIXER_GETLINEINFOF_DESTINATION);
    EXPECT_EQ(steps[1].line.dwDestination, card.recording);
    EXPECT_EQ(steps[2].op, Op::GetLineControls);
    EXPECT_EQ(steps[2].flags, MIXER_GETLINECONTROLSF_ONEBYTYPE);
    EXPECT_EQ(steps[2].controlType, MIXERCONTROL_CONTROLTYPE_MUX);
    // The selector is looked up on the recording destination's line id.
    EXPECT_EQ(steps[2].lineId, MixerTopology::destinationLineId(card.recording));
    EXPECT_EQ(steps[2].cControls, 1u);
    EXPECT_EQ(steps[3].op, Op::GetControlDetails);
    EXPECT_EQ(steps[3].controlId, card.mux);
    EXPECT_EQ(steps[3].channels, 1u);
    // One channel, with an item per line: four.
    EXPECT_EQ(steps[3].items, 4u);
    EXPECT_EQ(steps[4].op, Op::SetControlDetails);
    EXPECT_EQ(steps[4].values, (std::vector<UInt>{0, 0, 0, 1}));
}

TEST_F(WaveInRecorderMixerTest, anUnreadableSelectorReportsTheLastLine) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->SelectMixerLine(1));

    struct Case {
        const char* what;
        Op op;
        std::function<bool(const SimMixer::Call&)> when;
    };
    const Case cases[] = {
        {"selector query fails", Op::GetLineControls,
         [](const SimMixer::Call& c) { return c.controlType == MIXERCONTROL_CONTROLTYPE_MUX; }},
        {"destination refresh fails", Op::GetLineInfo,
         [](const SimMixer::Call& c) { return c.flags == MIXER_GETLINEINFOF_DESTINATION && c.line.dwComponentType == 7; }},
        {"values cannot be read", Op::GetControlDetails,
         [card](const SimMixer::Call& c) { return c.controlId == card.mux; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case fails one step of reading the selector, picked out by its predicate, and
        // clears the failure after its check so the cases stay independent.
        mixer.failCalls(c.op, MMSYSERR_ERROR, c.when);
        EXPECT_EQ(recorder->SelectedMixerLine(), 3);
        mixer.clearFailures();
    }
    // Reading failed, nothing was switched.
    EXPECT_EQ(muxValues(0, card), (std::vector<UInt>{0, 0, 1, 0}));
}

TEST_F(WaveInRecorderMixerTest, aSelectorThatCannotBeFoundRefusesTheSelection) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    // Every selector lookup fails, so nothing can be written and the items stay off as built.
    mixer.failCalls(Op::GetLineControls, MIXERR_INVALCONTROL);
    EXPECT_FALSE(recorder->SelectMixerLine(0));
    EXPECT_EQ(muxValues(0, card), (std::vector<UInt>{0, 0, 0, 0}));
}

TEST_F(WaveInRecorderMixerTest, indexMinusOneSwitchesEveryItemOff) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->SelectMixerLine(2));

    // -1 is accepted and switches every item off.
    EXPECT_TRUE(recorder->SelectMixerLine(-1));
    EXPECT_EQ(muxValues(0, card), (std::vector<UInt>{0, 0, 0, 0}));
    // With no item on the selector reads as item 0, the last line.
    EXPECT_EQ(recorder->SelectedMixerLine(), 3);
}

TEST_F(WaveInRecorderMixerTest, aLineIndexOutsideTheLinesIsRefusedAndChangesNothing) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->SelectMixerLine(1));
    mixer.clearCalls();

    // With four lines, -1 to 3 are accepted; these indices lie outside that range and are refused
    // without any write.
    for (const std::int32_t index : {4, 5, 1000, -2, -1000}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(recorder->SelectMixerLine(index));
    }
    EXPECT_EQ(muxValues(0, card), (std::vector<UInt>{0, 0, 1, 0}));
    EXPECT_TRUE(callsOf(Op::SetControlDetails).empty());
    EXPECT_EQ(recorder->SelectedMixerLine(), 1);
}

TEST_F(WaveInRecorderMixerTest, aSelectorWithFewerItemsThanTheItemLeavesItAlone) {
    auto& device = mixer.addDevice(0);
    const UInt rec = device.addDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control");
    for (const char* name : {"Mic", "Line", "Aux", "Video"}) device.addSource(rec, name, 0x1000);
    // A selector with two items for four sources.
    const UInt mux = device.addMux(rec, 2);
    device.values(mux) = {0, 1};
    ASSERT_TRUE(recorder->SelectDevice(0));

    EXPECT_TRUE(recorder->SelectMixerLine(0));  // item 3 is past the two items
    EXPECT_EQ(device.values(mux), (std::vector<UInt>{0, 1}));
    EXPECT_TRUE(recorder->SelectMixerLine(2));  // item 1
    EXPECT_EQ(device.values(mux), (std::vector<UInt>{0, 1}));
    EXPECT_TRUE(recorder->SelectMixerLine(3));  // item 0
    EXPECT_EQ(device.values(mux), (std::vector<UInt>{1, 0}));
}

TEST_F(WaveInRecorderMixerTest, volumeSetsEveryChannelOfTheSelectedLineAndReadsChannelZero) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->SelectMixerLine(1));  // "Line In", two channels

    // Both channels of Line In get the value; the reading comes from channel 0.
    recorder->SetMixerLineVolume(30000);
    EXPECT_EQ(mixer.device(0).values(card.volumes[1]), (std::vector<UInt>{30000, 30000}));
    EXPECT_EQ(recorder->MixerLineVolume(), 30000);
    // The other lines keep theirs.
    EXPECT_EQ(mixer.device(0).values(card.volumes[0]), (std::vector<UInt>{1000}));
    EXPECT_EQ(mixer.device(0).values(card.volumes[2]), (std::vector<UInt>{1002, 1002}));

    const auto sets = callsOf(Op::SetControlDetails);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back().controlId, card.volumes[1]);
    // The volume is written as one value per channel, with no items.
    EXPECT_EQ(sets.back().channels, 2u);
    EXPECT_EQ(sets.back().items, 0u);

    // With the channels set unequal, the reading follows channel 0.
    mixer.device(0).values(card.volumes[1]) = {12345, 54321};
    EXPECT_EQ(recorder->MixerLineVolume(), 12345);
}

TEST_F(WaveInRecorderMixerTest, volumeReachesEveryChannelWhateverTheLineHas) {
    for (const UInt channels : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(channels);
        // Each pass builds a one-line card as device 0, whose line has the given channel count,
        // and selects it.
        const Card card = buildCard(mixer.addDevice(0), {{"Array Microphone", 0x1003, channels}});
        ASSERT_TRUE(recorder->SelectDevice(0));
        ASSERT_TRUE(recorder->SelectMixerLine(0));
        recorder->SetMixerLineVolume(30000);
        // One value of 30000 per channel, whatever the count.
        EXPECT_EQ(mixer.device(0).values(card.volumes[0]), std::vector<UInt>(channels, 30000));
        EXPECT_EQ(recorder->MixerLineVolume(), 30000);
    }
}

TEST_F(WaveInRecorderMixerTest, volumeFollowsTheLineTheMixerHasSelected) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    // Another program picks "CD Audio" (item 1).
    muxValues(0, card) = {0, 1, 0, 0};
    recorder->SetMixerLineVolume(40000);
    EXPECT_EQ(mixer.device(0).values(card.volumes[2]), (std::vector<UInt>{40000, 40000}));
}

TEST_F(WaveInRecorderMixerTest, aNegativeVolumeIsTakenAsSilence) {
    const Card card = buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->SelectMixerLine(1));
    // A negative volume is written as 0 on both channels.
    recorder->SetMixerLineVolume(-5);
    EXPECT_EQ(mixer.device(0).values(card.volumes[1]), (std::vector<UInt>{0, 0}));
}

TEST_F(WaveInRecorderMixerTest, aLineWithoutVolumeReadsZeroAndIsNotWritten) {
    auto& device = mixer.addDevice(0);
    const UInt rec = device.addDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control");
    device.addSource(rec, "Digital In", 0x1001);
    const UInt mux = device.addMux(rec);
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->SelectMixerLine(0));
    EXPECT_EQ(device.values(mux), (std::vector<UInt>{1}));

    EXPECT_EQ(recorder->MixerLineVolume(), 0);
    recorder->SetMixerLineVolume(30000);
    // The selector write from SelectMixerLine is the only one; the volume write found no control
    // to set.
    EXPECT_TRUE(callsOf(Op::SetControlDetails).size() == 1u);  // the selector only
}

TEST_F(WaveInRecorderMixerTest, selectingASecondDeviceClosesTheFirstMixerBeforeOpeningTheSecond) {
    buildCard(mixer.addDevice(0));
    buildCard(mixer.addDevice(1), {{"Microphone", 0x1003, 1}});
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(1));

    const auto& calls = mixer.calls();
    std::vector<std::pair<Op, long>> sequence;
    for (const auto& c : calls) {
        // Opens are keyed by device id and closes by the handle they close.
        if (c.op == Op::Open) sequence.emplace_back(c.op, static_cast<long>(c.id));
        if (c.op == Op::Close) sequence.emplace_back(c.op, static_cast<long>(c.mixer));
    }
    // The first recorded call is the open of device 0, and its handle is the one closed before
    // device 1 is opened.
    const HMixer first = calls[0].mixer;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(sequence, (std::vector<std::pair<Op, long>>{
                            {Op::Open, 0}, {Op::Close, static_cast<long>(first)}, {Op::Open, 1}}));
    // The mixer is opened by wave-in device id.
    EXPECT_EQ(calls[0].flags, MIXER_OBJECTF_WAVEIN);
    // Only the second device's mixer stays open.
    EXPECT_EQ(mixer.openHandles(), 1u);
    EXPECT_EQ(recorder->SelectedDevice(), 1);
    EXPECT_EQ(recorder->MixerLineCount(), 1);
    EXPECT_EQ(recorder->MixerLineName(0), "Microphone");
}

TEST_F(WaveInRecorderMixerTest, aDeviceIndexOutOfRangeIsRefusedAndChangesNothing) {
    buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    mixer.clearCalls();

    for (const std::int32_t index : {2, 3, -1, -2}) {
        SCOPED_TRACE(index);
        // -1 and -2 are refused along with 2 and 3, so no negative index deselects the device.
        EXPECT_FALSE(recorder->SelectDevice(index));
    }
    // Not one mixer call was made, so the index is checked before anything is opened or closed.
    EXPECT_TRUE(mixer.calls().empty());
    EXPECT_EQ(recorder->SelectedDevice(), 0);
    EXPECT_EQ(mixer.openHandles(), 1u);
    // Device 0 keeps its mixer and its four lines.
    EXPECT_EQ(recorder->MixerLineCount(), 4);
}

TEST_F(WaveInRecorderMixerTest, aDeviceThatVanishedBeforeItIsSelectedLeavesNothingOpen) {
    buildCard(mixer.addDevice(0));
    buildCard(mixer.addDevice(1));
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_EQ(recorder->DeviceCount(), 2);  // listed ...
    // Device 1 is still listed by wave-in but no longer known to the mixer.
    mixer.removeDevice(1);                  // ... and unplugged

    // The failed selection also closes device 0's mixer, leaving no device selected and nothing
    // open.
    EXPECT_FALSE(recorder->SelectDevice(1));
    EXPECT_EQ(recorder->SelectedDevice(), -1);
    EXPECT_EQ(mixer.openHandles(), 0u);
    EXPECT_EQ(recorder->MixerLineCount(), 0);
    EXPECT_EQ(recorder->MixerLineVolume(), 0);
    EXPECT_FALSE(recorder->SelectMixerLine(0));

    // Capture then falls back to the default input.
    ASSERT_TRUE(recorder->StartRecord(44100, 2));
    const auto& opens = waveIn.calls();
    const auto open = std::find_if(opens.begin(), opens.end(),
                                   [](const SimWaveIn::CallRecord& c) { return c.call == SimWaveIn::Call::Open; });
    ASSERT_NE(open, opens.end());
    // With no device selected, capture opens WAVE_MAPPER.
    EXPECT_EQ(open->deviceId, WAVE_MAPPER);
    recorder->StopRecord();
}

TEST_F(WaveInRecorderMixerTest, aDeviceWithoutRecordingLinesHasNoLinesAndDoesNotFail) {
    struct Case {
        const char* what;
        std::function<void(SimMixer::Device&)> build;
    };
    const Case cases[] = {
        {"no destinations", [](SimMixer::Device&) {}},
        {"playback only",
         [](SimMixer::Device& d) { d.addSource(d.addDestination(kSpeakers, "Volume Control"), "Wave", 0x1008); }},
        {"recording destination without sources",
         [](SimMixer::Device& d) { d.addDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds device 0 before selecting it.
        c.build(mixer.addDevice(0));
        ASSERT_TRUE(recorder->SelectDevice(0));
        EXPECT_EQ(recorder->MixerLineCount(), 0);
        EXPECT_EQ(recorder->MixerLineName(0), "");
        EXPECT_EQ(recorder->MixerLineType(-1), 0);
        EXPECT_FALSE(recorder->SelectMixerLine(0));
        EXPECT_EQ(recorder->MixerLineVolume(), 0);
        recorder->SetMixerLineVolume(30000);
        // No volume or selector write is made when there is no line.
        EXPECT_TRUE(callsOf(Op::SetControlDetails).empty());
    }
}

TEST_F(WaveInRecorderMixerTest, theMixerIsClosedWhenTheEngineGoesEvenWhileCapturing) {
    buildCard(mixer.addDevice(0));
    ASSERT_TRUE(recorder->SelectDevice(0));
    ASSERT_TRUE(recorder->StartRecord(44100, 2));
    // Destroying the engine mid-capture closes both the mixer handle and the wave-in device.
    recorder.reset();
    EXPECT_EQ(mixer.openHandles(), 0u);
    EXPECT_EQ(waveIn.openCount(), 0u);
}

// Hands every call to the simulated mixer and notes, at each close, how many
// wave-in devices were still open.
class CloseWitness final : public Mixer {
public:
    // Forwards every call to the given mixer; both references must outlive it.
    CloseWitness(Mixer& mixer, const SimWaveIn& waveIn) : mixer_(mixer), waveIn_(waveIn) {}
    std::vector<std::size_t> devicesOpenAtClose;

    MmResult open(HMixer& mixer, UInt id, std::uintptr_t callback, std::uintptr_t instance, UInt flags) override {
        return mixer_.open(mixer, id, callback, instance, flags);
    }
    MmResult close(HMixer mixer) override {
        // Noted before delegating, so the count is the wave-in state at the moment the mixer is
        // closed.
        devicesOpenAtClose.push_back(waveIn_.openCount());
        return mixer_.close(mixer);
    }
    MmResult getDevCaps(HMixer mixer, MixerCaps& caps) override { return mixer_.getDevCaps(mixer, caps); }
    MmResult getLineInfo(HMixer mixer, MixerLine& line, UInt flags) override {
        return mixer_.getLineInfo(mixer, line, flags);
    }
    MmResult getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) override {
        return mixer_.getLineControls(mixer, controls, flags);
    }
    MmResult getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) override {
        return mixer_.getControlDetails(mixer, details, flags);
    }
    MmResult setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) override {
        return mixer_.setControlDetails(mixer, details, flags);
    }

private:
    Mixer& mixer_;             // not owned
    const SimWaveIn& waveIn_;  // not owned
};

TEST_F(WaveInRecorderMixerTest, theEngineThatGoesWhileCapturingClosesTheDeviceBeforeTheMixer) {
    buildCard(mixer.addDevice(0));
    CloseWitness witness(mixer, waveIn);
    // The engine gets the witness as its mixer, so every close passes through it.
    auto engine = std::make_unique<WaveInRecorder>(CaptureServices{waveIn, windows, loop, boxes, log, &witness});
    ASSERT_TRUE(engine->SelectDevice(0));
    ASSERT_TRUE(engine->StartRecord(44100, 2));
    ASSERT_EQ(waveIn.openCount(), 1u);

    engine.reset();
    // A single close, made when no wave-in device was open: the device is closed before the mixer.
    EXPECT_EQ(witness.devicesOpenAtClose, (std::vector<std::size_t>{0}));
    EXPECT_EQ(mixer.openHandles(), 0u);
    // Destroying the engine also leaves no message window.
    EXPECT_EQ(windows.windowCount(), 0u);
}

}  // namespace
