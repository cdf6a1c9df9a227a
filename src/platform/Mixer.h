#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace sonivell::platform {

// Handle of an open mixer; 0 = none.
using HMixer = std::uintptr_t;

// Mixer result codes beyond the common ones.
inline constexpr MmResult MIXERR_INVALLINE = 1024;
inline constexpr MmResult MIXERR_INVALCONTROL = 1025;
inline constexpr MmResult MIXERR_INVALVALUE = 1026;

// open(): how the identifier is read.
inline constexpr UInt MIXER_OBJECTF_MIXER = 0x00000000;
inline constexpr UInt MIXER_OBJECTF_WAVEIN = 0x20000000;

// getLineInfo(): which fields of the line record name the line.
inline constexpr UInt MIXER_GETLINEINFOF_DESTINATION = 0;  // dwDestination
inline constexpr UInt MIXER_GETLINEINFOF_SOURCE = 1;       // dwDestination, dwSource
inline constexpr UInt MIXER_GETLINEINFOF_COMPONENTTYPE = 3;  // dwComponentType

// getLineControls(): the one control of dwControlType on line dwLineID.
inline constexpr UInt MIXER_GETLINECONTROLSF_ONEBYTYPE = 2;

// getControlDetails() / setControlDetails(): plain values.
inline constexpr UInt MIXER_GETCONTROLDETAILSF_VALUE = 0;
inline constexpr UInt MIXER_SETCONTROLDETAILSF_VALUE = 0;

// Line component types.
inline constexpr UInt MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
inline constexpr UInt MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
inline constexpr UInt MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr UInt MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;

// Control types.
inline constexpr UInt MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;     // one of n items
inline constexpr UInt MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;  // unsigned, per channel

// Longest line name a mixer reports (the record holds 64 characters with the
// terminating zero).
inline constexpr std::size_t kMixerLineNameMax = 63;

struct MixerCaps {
    UInt cDestinations = 0;
};

// One line: a destination (cConnections source lines feed it) or one of its
// source lines.
struct MixerLine {
    UInt dwDestination = 0;
    UInt dwSource = 0;
    UInt dwLineID = 0;
    UInt dwComponentType = 0;
    UInt cChannels = 0;
    UInt cConnections = 0;
    UInt cControls = 0;
    std::string szName;  // at most kMixerLineNameMax characters
};

struct MixerControl {
    UInt dwControlID = 0;
    UInt dwControlType = 0;
    UInt cMultipleItems = 0;  // items of a MUX; 0 for a plain control
    UInt dwMinimum = 0;
    UInt dwMaximum = 0;
    std::string szName;
};

// In: dwLineID, dwControlType, cControls and pamxctrl sized by the caller
// (zero-filled records). Out: the records, the first one for ONEBYTYPE.
struct MixerLineControls {
    UInt dwLineID = 0;
    UInt dwControlType = 0;
    UInt cControls = 0;
    std::vector<MixerControl> pamxctrl;
};

// The values of one control: cChannels values for a plain control (1 means
// "the same on every channel"), cChannels x cMultipleItems for a MUX. Each
// value is a 32-bit unsigned or boolean (0/1) word in caller memory.
struct MixerControlDetails {
    UInt dwControlID = 0;
    UInt cChannels = 0;
    UInt cMultipleItems = 0;
    std::span<UInt> paDetails;
};

// The audio mixer of an input device. Every call returns 0 on success or an
// MMSYSERR_/MIXERR_ code; on failure the output records are left as they
// were (callers that read zero-filled records after a failure rely on it). A handle names one open mixer until close(); calls on a closed or
// unknown handle return MMSYSERR_INVALHANDLE.
class Mixer {
public:
    virtual ~Mixer() = default;

    // Opens the mixer that belongs to device `id`; with MIXER_OBJECTF_WAVEIN
    // `id` is a wave-in device identifier. No callbacks are delivered
    // (callback and instance are kept for the call's shape and must be 0).
    // On failure `mixer` is set to 0.
    [[nodiscard]] virtual MmResult open(HMixer& mixer, UInt id, std::uintptr_t callback,
                                        std::uintptr_t instance, UInt flags) = 0;
    virtual MmResult close(HMixer mixer) = 0;

    virtual MmResult getDevCaps(HMixer mixer, MixerCaps& caps) = 0;

    // Fills `line` from the line named by `flags` (see MIXER_GETLINEINFOF_*).
    // By component type it finds the first line of that type, destinations
    // first, then source lines in order.
    virtual MmResult getLineInfo(HMixer mixer, MixerLine& line, UInt flags) = 0;

    virtual MmResult getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) = 0;

    virtual MmResult getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) = 0;
    virtual MmResult setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) = 0;
};

}  // namespace sonivell::platform
