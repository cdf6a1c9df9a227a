/*
 * Opens the mixer that belongs to a wave-in device and translates the program's mixer records to
 * winmm's wide-character structures and back. open turns a wave-in identifier, or the mapper's
 * preferred device, into a mixer identifier through mixerGetID, opens that mixer and files the
 * system HMIXER in open_ under a handle of our own. Every later call looks that handle up with
 * find and answers MMSYSERR_INVALHANDLE when it is unknown. Each query fills a local system
 * record, passes it with MIXER_OBJECTF_HMIXER, and copies results into the caller's record only on
 * success. Flags are checked against the kinds each call accepts before winmm sees them.
 */
#include "platform/win32/WinmmMixer.h"

#include <string>
#include <vector>

#include "platform/MixerTopology.h"
#include "platform/win32/WideText.h"

// After our own headers: windows.h makes macros of names they declare.
#include <windows.h>
#include <mmsystem.h>

namespace sonivell::platform::win32 {

namespace {

// Results go back to callers unchanged, so the codes our contract names must have winmm's values;
// these asserts stop a build whose headers differ.
static_assert(MIXERR_INVALLINE == 1024 && MIXERR_INVALCONTROL == 1025 && MIXERR_INVALVALUE == 1026);
// UInt fields are copied straight into DWORD fields and back, which is lossless only at equal
// size.
static_assert(sizeof(UInt) == sizeof(DWORD));

// The driver message that names the wave-in device the mapper prefers.
constexpr UINT kMapperPreferredGet = 0x2015;  // DRVM_MAPPER_PREFERRED_GET

// The void* kept in open_ is the HMIXER; this cast is for the calls that take a mixer object
// together with MIXER_OBJECTF_HMIXER.
HMIXEROBJ object(void* mixer) { return reinterpret_cast<HMIXEROBJ>(mixer); }

// The values a control's details hold: one per channel, times the items of
// a selector.
std::size_t valueCount(const MixerControlDetails& details) {
    // Example: 2 channels and no items give 2 values; 2 channels of a selector with 3 items give
    // 6. Zero channels give 0, which both callers refuse as MMSYSERR_INVALPARAM.
    return static_cast<std::size_t>(details.cChannels) * (details.cMultipleItems == 0 ? 1 : details.cMultipleItems);
}

// The system's record for a control's details, its values in `values`.
MIXERCONTROLDETAILS systemDetails(const MixerControlDetails& details, std::vector<DWORD>& values) {
    // Only the plain value form: each value is one DWORD (cbDetails), and paDetails points into
    // `values`, which must outlive the returned record.
    MIXERCONTROLDETAILS system{};
    system.cbStruct = sizeof system;
    system.dwControlID = details.dwControlID;
    system.cChannels = details.cChannels;
    system.cMultipleItems = details.cMultipleItems;
    system.cbDetails = sizeof(DWORD);
    system.paDetails = values.data();
    return system;
}

}  // namespace

WinmmMixer::~WinmmMixer() {
    // Results are ignored, since a destructor has nowhere to report them.
    for (const auto& [handle, mixer] : open_) mixerClose(reinterpret_cast<HMIXER>(mixer));
}

void* WinmmMixer::find(HMixer mixer) const {
    const auto it = open_.find(mixer);
    return it == open_.end() ? nullptr : it->second;
}

MmResult WinmmMixer::open(HMixer& mixer, UInt id, std::uintptr_t callback, std::uintptr_t instance, UInt flags) {
    // Zeroed first, so every failed open leaves the caller holding handle 0.
    mixer = 0;
    // Only a wave-in device can be named; any other object kind is refused before winmm sees it.
    if (flags != MIXER_OBJECTF_WAVEIN) return MMSYSERR_INVALFLAG;
    // No callback notification is offered, so any callback or instance value is refused.
    if (callback != 0 || instance != 0) return MMSYSERR_INVALPARAM;
    UINT waveIn = id;
    // The mapper is not a device: its driver is asked which wave-in device it prefers.
    if (id == WAVE_MAPPER) {
        DWORD preferred = 0;
        DWORD status = 0;
        if (waveInMessage(reinterpret_cast<HWAVEIN>(static_cast<UINT_PTR>(WAVE_MAPPER)), kMapperPreferredGet,
                          reinterpret_cast<DWORD_PTR>(&preferred), reinterpret_cast<DWORD_PTR>(&status)) != MMSYSERR_NOERROR) {
            // When the query fails, device 0 is used; with no devices at all the range check below
            // answers MMSYSERR_BADDEVICEID.
            preferred = 0;
        }
        waveIn = preferred;
    }
    // Example: with two wave-in devices, ids 0 and 1 pass and 2 answers MMSYSERR_BADDEVICEID.
    if (waveIn >= waveInGetNumDevs()) return MMSYSERR_BADDEVICEID;
    UINT mixerId = 0;
    // mixerOpen with MIXER_OBJECTF_MIXER takes a mixer's identifier, so the wave-in identifier is
    // turned into one first.
    const MMRESULT found = mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(waveIn)), &mixerId,
                                      MIXER_OBJECTF_WAVEIN);
    // Every lookup failure except a missing driver is reported as a bad device identifier.
    if (found != MMSYSERR_NOERROR) return found == MMSYSERR_NODRIVER ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
    HMIXER opened = nullptr;
    const MMRESULT result = mixerOpen(&opened, mixerId, 0, 0, MIXER_OBJECTF_MIXER);
    if (result != MMSYSERR_NOERROR) return result;
    // The caller gets the next number in sequence; the system HMIXER stays inside open_.
    mixer = nextHandle_++;
    open_[mixer] = opened;
    return MMSYSERR_NOERROR;
}

MmResult WinmmMixer::close(HMixer mixer) {
    void* opened = find(mixer);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    // Erased before the system close, so the handle is unknown afterwards even when mixerClose
    // fails, and a second close answers MMSYSERR_INVALHANDLE.
    open_.erase(mixer);
    return mixerClose(static_cast<HMIXER>(opened));
}

MmResult WinmmMixer::getDevCaps(HMixer mixer, MixerCaps& caps) {
    void* opened = find(mixer);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    MIXERCAPSW system{};
    // The opened HMIXER goes in the identifier argument; only the destination count is copied
    // back.
    const MMRESULT result = mixerGetDevCapsW(reinterpret_cast<UINT_PTR>(opened), &system, sizeof system);
    if (result == MMSYSERR_NOERROR) caps.cDestinations = system.cDestinations;
    return result;
}

MmResult WinmmMixer::getLineInfo(HMixer mixer, MixerLine& line, UInt flags) {
    void* opened = find(mixer);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != MIXER_GETLINEINFOF_DESTINATION && flags != MIXER_GETLINEINFOF_SOURCE &&
        flags != MIXER_GETLINEINFOF_COMPONENTTYPE) {
        return MMSYSERR_INVALFLAG;
    }
    // A source line is checked against its destination first. Example: a destination with one
    // connection accepts dwSource 0 only, and dwSource 1 answers MIXERR_INVALLINE without asking
    // for the source.
    if (flags == MIXER_GETLINEINFOF_SOURCE) {
        // Wine finds a source line whatever destination is named.
        MIXERLINEW destination{};
        destination.cbStruct = sizeof destination;
        destination.dwDestination = line.dwDestination;
        if (mixerGetLineInfoW(object(opened), &destination, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
                MMSYSERR_NOERROR ||
            line.dwSource >= destination.cConnections) {
            return MIXERR_INVALLINE;
        }
    }
    // All three selector fields are filled, so the same record serves whichever flag was chosen.
    MIXERLINEW system{};
    system.cbStruct = sizeof system;
    system.dwDestination = line.dwDestination;
    system.dwSource = line.dwSource;
    system.dwComponentType = line.dwComponentType;
    const MMRESULT result = mixerGetLineInfoW(object(opened), &system, MIXER_OBJECTF_HMIXER | flags);
    if (result != MMSYSERR_NOERROR) return result;
    line.dwDestination = system.dwDestination;
    line.dwSource = system.dwSource;
    line.dwLineID = system.dwLineID;
    line.dwComponentType = system.dwComponentType;
    line.cChannels = system.cChannels;
    line.cConnections = system.cConnections;
    line.cControls = system.cControls;
    // The name is converted from wide text to UTF-8 and then passed through
    // MixerTopology::lineName.
    line.szName = MixerTopology::lineName(toUtf8(system.szName));
    return MMSYSERR_NOERROR;
}

MmResult WinmmMixer::getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) {
    void* opened = find(mixer);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    // Only the lookup of one control by its type is supported.
    if (flags != MIXER_GETLINECONTROLSF_ONEBYTYPE) return MMSYSERR_INVALFLAG;
    // Exactly one control is asked for and written, so the caller's array needs room for at least
    // one.
    if (controls.cControls < 1 || controls.pamxctrl.empty()) return MMSYSERR_INVALPARAM;
    MIXERCONTROLW control{};
    control.cbStruct = sizeof control;
    MIXERLINECONTROLSW system{};
    system.cbStruct = sizeof system;
    system.dwLineID = controls.dwLineID;
    system.dwControlType = controls.dwControlType;
    system.cControls = 1;
    system.cbmxctrl = sizeof control;
    system.pamxctrl = &control;
    const MMRESULT result = mixerGetLineControlsW(object(opened), &system, MIXER_OBJECTF_HMIXER | flags);
    // Wine answers a type the line lacks as one it does not know.
    if (result == MMSYSERR_NOTSUPPORTED) return MIXERR_INVALCONTROL;
    if (result != MMSYSERR_NOERROR) return result;
    // Only the first entry is written, even when the caller's cControls is larger.
    MixerControl& out = controls.pamxctrl[0];
    out.dwControlID = control.dwControlID;
    out.dwControlType = control.dwControlType;
    out.cMultipleItems = control.cMultipleItems;
    out.dwMinimum = control.Bounds.dwMinimum;
    out.dwMaximum = control.Bounds.dwMaximum;
    out.szName = toUtf8(control.szName);
    return MMSYSERR_NOERROR;
}

MmResult WinmmMixer::getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) {
    void* opened = find(mixer);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    const std::size_t count = valueCount(details);
    // Example: 2 channels need at least 2 entries in paDetails; any beyond count are left
    // untouched.
    if (count == 0 || details.paDetails.size() < count) return MMSYSERR_INVALPARAM;
    // Read into a copy: a failed call leaves the caller's values as they were.
    std::vector<DWORD> values(details.paDetails.begin(), details.paDetails.begin() + static_cast<std::ptrdiff_t>(count));
    MIXERCONTROLDETAILS system = systemDetails(details, values);
    const MMRESULT result = mixerGetControlDetailsW(object(opened), &system, MIXER_OBJECTF_HMIXER | flags);
    if (result != MMSYSERR_NOERROR) return result;
    // Only the first count entries are copied back.
    for (std::size_t k = 0; k < count; ++k) details.paDetails[k] = values[k];
    return MMSYSERR_NOERROR;
}

MmResult WinmmMixer::setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) {
    void* opened = find(mixer);
    if (opened == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    const std::size_t count = valueCount(details);
    if (count == 0 || details.paDetails.size() < count) return MMSYSERR_INVALPARAM;
    // The caller's record is const, so its values are copied into DWORDs that the system record
    // can point at.
    std::vector<DWORD> values(details.paDetails.begin(), details.paDetails.begin() + static_cast<std::ptrdiff_t>(count));
    MIXERCONTROLDETAILS system = systemDetails(details, values);
    return mixerSetControlDetails(object(opened), &system, MIXER_OBJECTF_HMIXER | flags);
}

}  // namespace sonivell::platform::win32
