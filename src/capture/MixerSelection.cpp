/*
 * Drives the mixer of a wave-in device through the platform Mixer service. select opens a handle
 * that every other call reuses. Each public query first finds the recording destination again by
 * walking the destinations, then asks about one of its source lines. Line numbers map to selector
 * items by reversal (line i is item n - 1 - i). The selector is read and written through every
 * control of the destination whose type carries the selector bits. Volume goes through the volume
 * control of a source line, with value arrays sized by volumeValues. Nothing is cached, so each
 * call reflects the mixer as it is at that moment.
 */
#include "capture/MixerSelection.h"

#include <algorithm>
#include <vector>

namespace sonivell {

using platform::MixerCaps;
using platform::MixerControl;
using platform::MixerControlDetails;
using platform::MixerLine;
using platform::MixerLineControls;
using platform::MMSYSERR_NOERROR;
using platform::UInt;

namespace {

// The values of a control read or written in one call: at least the two the
// selection keeps; a line with more channels gets channel 1's value on the rest.
std::vector<UInt> volumeValues(const MixerLine& line, std::uint32_t channel0, std::uint32_t channel1) {
    // Example: a mono line (cChannels 1) gets {channel0, channel1}; a six-channel line gets
    // channel0 followed by channel1 five times; a line with 0 channels still gets two values.
    std::vector<UInt> values(std::max<std::size_t>(2, line.cChannels), channel1);
    values[0] = channel0;
    return values;
}

// The first steps of both selector operations: the recording destination,
// looked up by type and refreshed by index, and its selector controls.
bool querySelector(platform::Mixer& mixer, platform::HMixer handle, MixerLineControls& controls) {
    MixerLine line;
    line.dwComponentType = platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    // Only the second lookup's result counts; it reads the destination whose index the first
    // lookup left in the record, and it supplies the line ID and control count.
    mixer.getLineInfo(handle, line, platform::MIXER_GETLINEINFOF_COMPONENTTYPE);
    if (mixer.getLineInfo(handle, line, platform::MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR) return false;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = platform::MIXERCONTROL_CONTROLTYPE_MUX;
    controls.cControls = line.cControls;
    // The control array is sized to every control of the line and zero-filled; the loops that use
    // it skip the entries that are not selectors.
    controls.pamxctrl.assign(line.cControls, MixerControl{});
    return mixer.getLineControls(handle, controls, platform::MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
}

bool isSelector(const MixerControl& control) {
    // Compared by bits, so any control type that contains all the selector bits counts.
    return (control.dwControlType & platform::MIXERCONTROL_CONTROLTYPE_MUX) == platform::MIXERCONTROL_CONTROLTYPE_MUX;
}

}  // namespace

MixerSelection::~MixerSelection() { close(); }

// ---- The device ----

bool MixerSelection::select(std::int32_t device) {
    // Cleared first, so that every failure below leaves no device selected.
    device_ = -1;
    // The old mixer goes first, even when the new one cannot be opened.
    close();
    if (mixer_ == nullptr) return false;
    platform::HMixer opened = 0;
    const auto result = mixer_->open(opened, static_cast<UInt>(device), 0, 0, platform::MIXER_OBJECTF_WAVEIN);
    // A failed open may still have written the handle; it is discarded so that isOpen stays false.
    if (result != MMSYSERR_NOERROR) opened = 0;
    handle_ = opened;
    if (handle_ == 0) return false;
    device_ = device;
    return true;
}

void MixerSelection::close() {
    // Closing needs both a service and a handle; handle_ is zeroed either way.
    if (isOpen()) mixer_->close(handle_);
    handle_ = 0;
}

// ---- Lines ----

std::int32_t MixerSelection::recordingDestination() const {
    // Recomputed on each call: the destination count, then each destination's type until the first
    // wave-in one.
    if (!isOpen()) return -1;
    const std::uint32_t count = destinationCount();
    for (std::uint32_t d = 0; d < count; ++d) {
        if (destinationLineType(d) == platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN) return static_cast<std::int32_t>(d);
    }
    return -1;
}

std::int32_t MixerSelection::lineCount() const {
    const std::int32_t d = recordingDestination();
    if (d < 0) return 0;
    return static_cast<std::int32_t>(destinationSourceCount(static_cast<std::uint32_t>(d)));
}

std::string MixerSelection::lineName(std::int32_t line) const {
    const std::int32_t d = recordingDestination();
    if (d < 0) return "";
    return sourceLineName(static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(line));
}

std::int32_t MixerSelection::lineType(std::int32_t line) const {
    const std::int32_t d = recordingDestination();
    if (d < 0) return 0;
    // -1 asks for the selected line, which is found through the selector.
    if (line == -1) line = selectedLine();
    return static_cast<std::int32_t>(sourceLineType(static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(line)));
}

bool MixerSelection::selectLine(std::int32_t line) {
    if (!isOpen()) return false;
    const std::int32_t n = lineCount();
    // -1 (record no line) is a choice; anything else outside the lines is
    // refused rather than switching every line off.
    if (line < -1 || line >= n) return false;
    return selectMuxItem(n - line - 1);
}

std::int32_t MixerSelection::selectedLine() const {
    if (!isOpen()) return 0;
    return lineCount() - selectedMuxItem() - 1;
}

// ---- Volume ----

std::int32_t MixerSelection::volume() const {
    const std::int32_t d = recordingDestination();
    if (d < 0) return 0;
    const std::int32_t s = selectedLine();
    // Only channel 0 is reported; channel 1 is read as well but not used here.
    const VolumeRecord volume = sourceVolume(static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(s));
    return static_cast<std::int32_t>(volume.channel0);
}

void MixerSelection::setVolume(std::int32_t value) {
    const std::int32_t d = recordingDestination();
    if (d < 0) return;
    // A negative volume would reach the mixer as a huge unsigned one.
    const auto level = static_cast<std::uint32_t>(std::max<std::int32_t>(value, 0));
    const std::int32_t s = selectedLine();
    // Both kept channels get the same level, and volumeValues copies it to any further channel.
    setSourceVolume(static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(s), VolumeRecord{level, level});
}

// ---- Lookups ----

std::uint32_t MixerSelection::destinationCount() const {
    MixerCaps caps;
    // The result is not checked; a failed call leaves caps as it was constructed.
    mixer_->getDevCaps(handle_, caps);
    return caps.cDestinations;
}

std::uint32_t MixerSelection::destinationLineType(std::uint32_t d) const {
    MixerLine line;
    line.dwDestination = d;
    mixer_->getLineInfo(handle_, line, platform::MIXER_GETLINEINFOF_DESTINATION);
    return line.dwComponentType;
}

std::uint32_t MixerSelection::destinationSourceCount(std::uint32_t d) const {
    MixerLine line;
    line.dwDestination = d;
    mixer_->getLineInfo(handle_, line, platform::MIXER_GETLINEINFOF_DESTINATION);
    return line.cConnections;
}

std::string MixerSelection::sourceLineName(std::uint32_t d, std::uint32_t s) const {
    MixerLine line;
    line.dwDestination = d;
    line.dwSource = s;
    mixer_->getLineInfo(handle_, line, platform::MIXER_GETLINEINFOF_SOURCE);
    return line.szName;
}

std::uint32_t MixerSelection::sourceLineType(std::uint32_t d, std::uint32_t s) const {
    MixerLine line;
    line.dwDestination = d;
    line.dwSource = s;
    mixer_->getLineInfo(handle_, line, platform::MIXER_GETLINEINFOF_SOURCE);
    return line.dwComponentType;
}

std::uint32_t MixerSelection::lineControlId(std::uint32_t componentType, std::uint32_t controlType,
                                            std::uint32_t lineID) const {
    MixerLine line;
    line.dwComponentType = componentType;
    // This lookup only has to succeed; the controls are then requested for lineID.
    if (mixer_->getLineInfo(handle_, line, platform::MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return 0;
    MixerLineControls controls;
    controls.dwLineID = lineID;  // the caller's line, not the one just looked up
    controls.dwControlType = controlType;
    controls.cControls = 1;
    controls.pamxctrl.resize(1);
    if (mixer_->getLineControls(handle_, controls, platform::MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) {
        return 0;
    }
    // The ID of the one control of that type that was returned.
    return controls.pamxctrl[0].dwControlID;
}

MixerSelection::VolumeRecord MixerSelection::sourceVolume(std::uint32_t d, std::uint32_t s) const {
    MixerLine line;
    line.dwDestination = d;
    line.dwSource = s;
    mixer_->getLineInfo(handle_, line, platform::MIXER_GETLINEINFOF_SOURCE);
    const std::uint32_t id =
        lineControlId(line.dwComponentType, platform::MIXERCONTROL_CONTROLTYPE_VOLUME, line.dwLineID);
    // A line without a volume control has nothing to read.
    if (id == 0) return {};
    std::vector<UInt> values = volumeValues(line, 0, 0);
    MixerControlDetails details;
    details.dwControlID = id;
    // cChannels comes from the line, while values holds at least two entries, so both kept
    // channels can be read back.
    details.cChannels = line.cChannels;
    details.cMultipleItems = 0;
    details.paDetails = values;
    // The result of the read is not checked.
    mixer_->getControlDetails(handle_, details, platform::MIXER_GETCONTROLDETAILSF_VALUE);
    return {values[0], values[1]};
}

void MixerSelection::setSourceVolume(std::uint32_t d, std::uint32_t s, const VolumeRecord& volume) {
    MixerLine line;
    line.dwDestination = d;
    line.dwSource = s;
    mixer_->getLineInfo(handle_, line, platform::MIXER_GETLINEINFOF_SOURCE);
    const std::uint32_t id =
        lineControlId(line.dwComponentType, platform::MIXERCONTROL_CONTROLTYPE_VOLUME, line.dwLineID);
    // No volume control: nothing is written.
    if (id == 0) return;
    std::vector<UInt> values = volumeValues(line, volume.channel0, volume.channel1);
    MixerControlDetails details;
    details.dwControlID = id;
    details.cChannels = line.cChannels;
    details.cMultipleItems = 0;
    details.paDetails = values;
    mixer_->setControlDetails(handle_, details, platform::MIXER_SETCONTROLDETAILSF_VALUE);
}

// ---- The selector ----

bool MixerSelection::selectMuxItem(std::int32_t item) {
    MixerLineControls controls;
    if (!querySelector(*mixer_, handle_, controls)) return false;
    // When no control comes back, the selector counts as not found.
    if (controls.pamxctrl.empty()) return false;
    // An item past the first control's item count changes nothing but still reports success. Item
    // cMultipleItems itself passes this test; it matches no item, so every item is switched off.
    if (static_cast<std::int64_t>(item) > static_cast<std::int64_t>(controls.pamxctrl[0].cMultipleItems)) return true;
    for (const MixerControl& control : controls.pamxctrl) {
        if (!isSelector(control)) continue;
        // One value per item, read as a single channel.
        std::vector<UInt> values(control.cMultipleItems, 0);
        MixerControlDetails details;
        details.dwControlID = control.dwControlID;
        details.cChannels = 1;
        details.cMultipleItems = control.cMultipleItems;
        details.paDetails = values;
        mixer_->getControlDetails(handle_, details, platform::MIXER_GETCONTROLDETAILSF_VALUE);
        // Already on: the mixer stays as the user left it. A sound server's
        // capture switches are not exclusive, and restoring the stored line
        // must not switch off the other inputs someone else switched on.
        if (item >= 0 && static_cast<std::size_t>(item) < values.size() && values[static_cast<std::size_t>(item)] != 0)
            continue;
        // Exactly one item on; item m (one past the last) switches all off.
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<std::int64_t>(k) == item ? 1 : 0;
        mixer_->setControlDetails(handle_, details, platform::MIXER_SETCONTROLDETAILSF_VALUE);
    }
    return true;
}

std::int32_t MixerSelection::selectedMuxItem() const {
    MixerLineControls controls;
    // With no selector found, the answer is item 0.
    if (!querySelector(*mixer_, handle_, controls)) return 0;
    std::int32_t selected = 0;
    for (const MixerControl& control : controls.pamxctrl) {
        if (!isSelector(control)) continue;
        std::vector<UInt> values(control.cMultipleItems, 0);
        MixerControlDetails details;
        details.dwControlID = control.dwControlID;
        details.cChannels = 1;
        details.cMultipleItems = control.cMultipleItems;
        details.paDetails = values;
        mixer_->getControlDetails(handle_, details, platform::MIXER_GETCONTROLDETAILSF_VALUE);
        for (std::size_t k = 0; k < values.size(); ++k) {
            // The last item that is on wins: values {0, 1, 0, 1} give item 3. A later selector
            // control with an item on overrides an earlier one.
            if (values[k] != 0) selected = static_cast<std::int32_t>(k);
        }
    }
    return selected;
}

}  // namespace sonivell
