// WaveInRecorder: input devices, the recording lines of the selected
// device's mixer and the recorded line's input volume.

#include <algorithm>
#include <vector>

#include "capture/WaveInRecorder.h"

namespace sonivell {

using platform::HMixer;
using platform::MixerCaps;
using platform::MixerControl;
using platform::MixerControlDetails;
using platform::MixerLine;
using platform::MixerLineControls;
using platform::MMSYSERR_NOERROR;
using platform::UInt;

namespace {

// The values of a control read or written in one call: at least the two the
// engine keeps; a line with more channels gets channel 1's value on the rest.
std::vector<UInt> volumeValues(const MixerLine& line, std::uint32_t channel0, std::uint32_t channel1) {
    // The array has at least two values, or one per channel when the line has more, and every slot
    // but the first holds channel1; e.g. cChannels 1 gives {channel0, channel1}, and cChannels 4
    // gives {channel0, channel1, channel1, channel1}.
    std::vector<UInt> values(std::max<std::size_t>(2, line.cChannels), channel1);
    values[0] = channel0;
    return values;
}

}  // namespace

// ---- Devices ----

std::int32_t WaveInRecorder::DeviceCount() const {
    return static_cast<std::int32_t>(services_.waveIn.getNumDevs());
}

std::string WaveInRecorder::DeviceName(std::int32_t index) const {
    platform::WaveInCaps caps;
    if (services_.waveIn.getDevCaps(static_cast<UInt>(index), caps) != MMSYSERR_NOERROR) return "";
    // The reported name may carry padding after a terminating NUL, and only the part before the
    // first NUL is kept; e.g. "Mic" followed by NULs gives "Mic".
    const auto zero = caps.szPname.find('\0');
    return zero == std::string::npos ? caps.szPname : caps.szPname.substr(0, zero);
}

bool WaveInRecorder::SelectDevice(std::int32_t index) {
    if (index < 0 || index > DeviceCount() - 1) return false;
    // The selection is dropped before anything is tried, so any failure below leaves DeviceIndex
    // at -1.
    DeviceIndex = -1;
    // The old mixer goes first, even when the new one cannot be opened.
    CloseMixer();
    if (services_.mixer == nullptr) return false;
    HMixer opened = 0;
    // MIXER_OBJECTF_WAVEIN makes index a wave-in device index, so the mixer that opens is the one
    // serving that input device.
    const auto result = services_.mixer->open(opened, static_cast<UInt>(index), 0, 0, platform::MIXER_OBJECTF_WAVEIN);
    // Whatever a failed call left in opened is discarded, so hMixer ends up either a working
    // handle or 0.
    if (result != MMSYSERR_NOERROR) opened = 0;
    hMixer = opened;
    if (hMixer == 0) return false;
    DeviceIndex = index;
    return true;
}

void WaveInRecorder::CloseMixer() {
    // The handle is cleared even when there is no mixer service to close it with, so every later
    // lookup sees no mixer.
    if (hMixer != 0 && services_.mixer != nullptr) services_.mixer->close(hMixer);
    hMixer = 0;
}

// ---- Mixer lines ----

std::int32_t WaveInRecorder::RecordingDestination() const {
    // Walks the mixer's destinations in order and answers the first one whose type is the wave-in
    // destination. The answer is -1 when there is no mixer or no such destination, and the line
    // and volume operations depend on this index.
    if (hMixer == 0 || services_.mixer == nullptr) return -1;
    const std::uint32_t count = MixerDestinationCount(hMixer);
    for (std::uint32_t d = 0; d < count; ++d) {
        if (DestinationLineType(hMixer, d) == platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
            return static_cast<std::int32_t>(d);
        }
    }
    return -1;
}

std::int32_t WaveInRecorder::MixerLineCount() const {
    if (DeviceIndex < 0) return 0;
    const std::int32_t d = RecordingDestination();
    if (d < 0) return 0;
    // The lines are the source lines connected to the recording destination.
    return static_cast<std::int32_t>(DestinationSourceCount(hMixer, static_cast<std::uint32_t>(d)));
}

std::string WaveInRecorder::MixerLineName(std::int32_t index) const {
    if (DeviceIndex < 0) return "";
    const std::int32_t d = RecordingDestination();
    if (d < 0) return "";
    return SourceLineName(hMixer, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(index));
}

std::int32_t WaveInRecorder::MixerLineType(std::int32_t index) const {
    const std::int32_t d = RecordingDestination();
    if (d < 0) return 0;
    // -1 stands for the recorded line, so a caller can ask for its type without knowing its index.
    if (index == -1) index = SelectedMixerLine();
    return static_cast<std::int32_t>(
        SourceLineType(hMixer, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(index)));
}

bool WaveInRecorder::SelectMixerLine(std::int32_t index) {
    if (DeviceIndex < 0 || hMixer == 0) return false;
    const std::int32_t n = MixerLineCount();
    // -1 (record no line) is a choice; anything else outside the lines is
    // refused rather than switching every line off.
    if (index < -1 || index >= n) return false;
    return SelectMuxItem(hMixer, n - index - 1);
}

std::int32_t WaveInRecorder::SelectedMixerLine() const {
    if (hMixer == 0 || services_.mixer == nullptr) return 0;
    return MixerLineCount() - SelectedMuxItem(hMixer) - 1;
}

// ---- Input volume ----

std::int32_t WaveInRecorder::MixerLineVolume() const {
    const std::int32_t d = RecordingDestination();
    if (d < 0) return 0;
    // The volume always follows the selected line, so selecting another line changes which control
    // these calls reach.
    const std::int32_t s = SelectedMixerLine();
    const VolumeRecord volume = GetSourceVolume(hMixer, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(s));
    return static_cast<std::int32_t>(volume.channel0);
}

void WaveInRecorder::SetMixerLineVolume(std::int32_t Volume) {
    const std::int32_t d = RecordingDestination();
    if (d < 0) return;
    // A negative volume would reach the mixer as a huge unsigned one.
    const auto value = static_cast<std::uint32_t>(std::max<std::int32_t>(Volume, 0));
    // Both kept channels get the same value, and volumeValues copies channel1 onto any further
    // channels; e.g. a Volume of 40000 sets both channels of a stereo line to 40000.
    const VolumeRecord volume{value, value};
    const std::int32_t s = SelectedMixerLine();
    SetSourceVolume(hMixer, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(s), volume);
}

// ---- Private operations ----

std::uint32_t WaveInRecorder::MixerDestinationCount(HMixer hmx) const {
    MixerCaps caps;
    services_.mixer->getDevCaps(hmx, caps);
    return caps.cDestinations;
}

// The line operations leave a failed lookup's record zero-filled and so
// answer 0 or "".
std::uint32_t WaveInRecorder::DestinationLineType(HMixer hmx, std::uint32_t d) const {
    MixerLine line;
    // A lookup by destination needs only dwDestination filled in, and the component type it
    // returns tells which destination records.
    line.dwDestination = d;
    services_.mixer->getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_DESTINATION);
    return line.dwComponentType;
}

std::uint32_t WaveInRecorder::DestinationSourceCount(HMixer hmx, std::uint32_t d) const {
    MixerLine line;
    line.dwDestination = d;
    services_.mixer->getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_DESTINATION);
    // cConnections is the number of source lines feeding destination d.
    return line.cConnections;
}

std::string WaveInRecorder::SourceLineName(HMixer hmx, std::uint32_t d, std::uint32_t s) const {
    MixerLine line;
    line.dwDestination = d;
    // A source line is addressed by its destination together with its index under that
    // destination.
    line.dwSource = s;
    services_.mixer->getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_SOURCE);
    return line.szName;
}

std::uint32_t WaveInRecorder::SourceLineType(HMixer hmx, std::uint32_t d, std::uint32_t s) const {
    MixerLine line;
    line.dwDestination = d;
    line.dwSource = s;
    services_.mixer->getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_SOURCE);
    return line.dwComponentType;
}

std::uint32_t WaveInRecorder::LineControlID(HMixer hmx, std::uint32_t componentType, std::uint32_t controlType,
                                            std::uint32_t lineID) const {
    MixerLine line;
    line.dwComponentType = componentType;
    // The component-type lookup only has to succeed: if it fails, the answer is 0.
    if (services_.mixer->getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) {
        return 0;
    }
    MixerLineControls controls;
    controls.dwLineID = lineID;  // the caller's line, not the one just looked up
    controls.dwControlType = controlType;
    // Only one control of controlType is asked for, so pamxctrl gets room for exactly one.
    controls.cControls = 1;
    controls.pamxctrl.resize(1);
    if (services_.mixer->getLineControls(hmx, controls, platform::MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
        MMSYSERR_NOERROR) {
        return 0;
    }
    // 0 stands for no control found, and every caller tests for it before use.
    return controls.pamxctrl[0].dwControlID;
}

WaveInRecorder::VolumeRecord WaveInRecorder::GetSourceVolume(HMixer hmx, std::uint32_t d, std::uint32_t s) const {
    MixerLine line;
    line.dwDestination = d;
    line.dwSource = s;
    // The source line's record supplies its component type, line ID and channel count for the
    // control lookup and for the value array.
    services_.mixer->getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_SOURCE);
    const std::uint32_t id =
        LineControlID(hmx, line.dwComponentType, platform::MIXERCONTROL_CONTROLTYPE_VOLUME, line.dwLineID);
    // A line without a volume control has nothing to read.
    if (id == 0) return {};
    std::vector<UInt> values = volumeValues(line, 0, 0);
    MixerControlDetails details;
    details.dwControlID = id;
    // cChannels tells the mixer how many values it handles, while the array holds at least two, so
    // channel 1 exists even on a mono line.
    details.cChannels = line.cChannels;
    details.cMultipleItems = 0;
    details.paDetails = values;
    services_.mixer->getControlDetails(hmx, details, platform::MIXER_GETCONTROLDETAILSF_VALUE);
    // Channels beyond the second are dropped.
    return {values[0], values[1]};
}

void WaveInRecorder::SetSourceVolume(HMixer hmx, std::uint32_t d, std::uint32_t s, const VolumeRecord& volume) {
    MixerLine line;
    line.dwDestination = d;
    line.dwSource = s;
    services_.mixer->getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_SOURCE);
    const std::uint32_t id =
        LineControlID(hmx, line.dwComponentType, platform::MIXERCONTROL_CONTROLTYPE_VOLUME, line.dwLineID);
    // When the line has no volume control, the write is skipped.
    if (id == 0) return;
    std::vector<UInt> values = volumeValues(line, volume.channel0, volume.channel1);
    MixerControlDetails details;
    details.dwControlID = id;
    details.cChannels = line.cChannels;
    details.cMultipleItems = 0;
    details.paDetails = values;
    // Writes every channel in one call: channel 0 and channel 1 come from volume, and the rest
    // come from channel 1.
    services_.mixer->setControlDetails(hmx, details, platform::MIXER_SETCONTROLDETAILSF_VALUE);
}

namespace {

// Steps 1 and 2 of both selector operations: the recording destination,
// looked up by type and refreshed by index, and its selector controls.
bool querySelector(platform::Mixer& mixer, HMixer hmx, MixerLineControls& controls) {
    MixerLine line;
    line.dwComponentType = platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    // The destination is first looked up by its wave-in type and then read again by the index that
    // lookup filled in; only the second call's result decides success.
    mixer.getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_COMPONENTTYPE);
    if (mixer.getLineInfo(hmx, line, platform::MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR) return false;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = platform::MIXERCONTROL_CONTROLTYPE_MUX;
    controls.cControls = line.cControls;
    // The control array is sized from the destination's control count before the selector lookup
    // fills it.
    controls.pamxctrl.assign(line.cControls, MixerControl{});
    return mixer.getLineControls(hmx, controls, platform::MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
}

bool isSelector(const MixerControl& control) {
    // A control counts as a selector when its type has every bit of the selector type.
    return (control.dwControlType & platform::MIXERCONTROL_CONTROLTYPE_MUX) == platform::MIXERCONTROL_CONTROLTYPE_MUX;
}

}  // namespace

bool WaveInRecorder::SelectMuxItem(HMixer hmx, std::int32_t item) {
    MixerLineControls controls;
    if (!querySelector(*services_.mixer, hmx, controls)) return false;
    // With no controls at all, there is no selector to switch.
    if (controls.pamxctrl.empty()) return false;
    // item is compared with the first control's item count, so an item beyond one-past-the-last
    // changes nothing and still answers true.
    if (static_cast<std::int64_t>(item) > static_cast<std::int64_t>(controls.pamxctrl[0].cMultipleItems)) return true;
    for (const MixerControl& control : controls.pamxctrl) {
        if (!isSelector(control)) continue;
        // Every selector control on the destination gets the same item. Its current values are
        // read first, one per item on a single channel.
        std::vector<UInt> values(control.cMultipleItems, 0);
        MixerControlDetails details;
        details.dwControlID = control.dwControlID;
        details.cChannels = 1;
        details.cMultipleItems = control.cMultipleItems;
        details.paDetails = values;
        services_.mixer->getControlDetails(hmx, details, platform::MIXER_GETCONTROLDETAILSF_VALUE);
        // Exactly one item on; item m (one past the last) switches all off.
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<std::int64_t>(k) == item ? 1 : 0;
        services_.mixer->setControlDetails(hmx, details, platform::MIXER_SETCONTROLDETAILSF_VALUE);
    }
    return true;
}

std::int32_t WaveInRecorder::SelectedMuxItem(HMixer hmx) const {
    MixerLineControls controls;
    if (!querySelector(*services_.mixer, hmx, controls)) return 0;
    std::int32_t selected = 0;
    for (const MixerControl& control : controls.pamxctrl) {
        if (!isSelector(control)) continue;
        std::vector<UInt> values(control.cMultipleItems, 0);
        MixerControlDetails details;
        details.dwControlID = control.dwControlID;
        details.cChannels = 1;
        details.cMultipleItems = control.cMultipleItems;
        details.paDetails = values;
        services_.mixer->getControlDetails(hmx, details, platform::MIXER_GETCONTROLDETAILSF_VALUE);
        for (std::size_t k = 0; k < values.size(); ++k) {
            // This scans every item of every selector, and the last item found on wins, so several
            // items on give the highest index of the last selector.
            if (values[k] != 0) selected = static_cast<std::int32_t>(k);
        }
    }
    return selected;
}

}  // namespace sonivell
