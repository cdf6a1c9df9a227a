#pragma once

#include <map>

#include "platform/Mixer.h"

namespace sonivell::platform::win32 {

// The mixer of a wave-in device on winmm's mixer calls, with our records
// translated to the system's and back, and its result codes as they are.
// Held to our contract where winmm is looser: handles are our own (Wine's
// close of a closed mixer succeeds), a failed call leaves the records as
// they were, and the mixer of a wave-in device is looked up through
// mixerGetID (Wine's mixerOpen takes a wave-in identifier for a mixer's and
// opens a playback mixer). WAVE_MAPPER is the system's preferred input.
// What a mixer offers is the system's: Wine's shows one recording
// destination with one microphone line, volume and mute, and no selector;
// its recording volume takes a value and changes nothing. GUI thread only.
class WinmmMixer final : public Mixer {
public:
    WinmmMixer() = default;
    // Closes every mixer still open.
    ~WinmmMixer() override;
    WinmmMixer(const WinmmMixer&) = delete;
    WinmmMixer& operator=(const WinmmMixer&) = delete;

    MmResult open(HMixer& mixer, UInt id, std::uintptr_t callback, std::uintptr_t instance, UInt flags) override;
    MmResult close(HMixer mixer) override;
    MmResult getDevCaps(HMixer mixer, MixerCaps& caps) override;
    MmResult getLineInfo(HMixer mixer, MixerLine& line, UInt flags) override;
    MmResult getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) override;
    MmResult getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) override;
    MmResult setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) override;

    [[nodiscard]] std::size_t openCount() const { return open_.size(); }

private:
    void* find(HMixer mixer) const;  // the HMIXER, nullptr when unknown

    std::map<HMixer, void*> open_;  // our handle -> HMIXER (owned)
    HMixer nextHandle_ = 0x5100;
};

}  // namespace sonivell::platform::win32
