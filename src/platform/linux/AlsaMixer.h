#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/Mixer.h"

namespace sonivell::platform::linux_ {

// The mixer of an input device, over the device's ALSA simple mixer.
//
// It shows one recording destination (component type 7) whose source lines
// are the device's capture choices:
//  - with an enumerated capture source ("Input Source"): one line per item;
//  - with exclusive capture switches (a capture group, as ALSA makes of a
//    "Capture Source"): one line per element of the group;
//  - otherwise: one line per capture element ("Capture", "Mic", ...).
// Lines named like a microphone are of type 0x1003, like a line input 0x1002,
// the others 0x1000. Each line with a capture volume of its own, or with the
// device's main capture volume to fall back on, has a volume control on
// 0..65535, scaled from the element's range. The destination has a selector
// (MUX) with one item per line, item k standing for line n-1-k: it sets the
// capture source, or switches the lines' capture on and off (a line without
// a switch always records). A device without a mixer or without capture
// elements shows the destination with no lines.
//
// Wave-in identifiers are those of listAlsaCaptureDevices(); -1 is the
// default device. GUI thread only.
class AlsaMixer final : public Mixer {
public:
    AlsaMixer();
    ~AlsaMixer() override;
    AlsaMixer(const AlsaMixer&) = delete;
    AlsaMixer& operator=(const AlsaMixer&) = delete;

    MmResult open(HMixer& mixer, UInt id, std::uintptr_t callback, std::uintptr_t instance,
                  UInt flags) override;
    MmResult close(HMixer mixer) override;
    MmResult getDevCaps(HMixer mixer, MixerCaps& caps) override;
    MmResult getLineInfo(HMixer mixer, MixerLine& line, UInt flags) override;
    MmResult getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) override;
    MmResult getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) override;
    MmResult setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) override;

    // Opens the mixer of an ALSA control device by name ("pulse", "hw:0"...);
    // what open() does once it knows the name. For tools and tests.
    MmResult openByName(HMixer& mixer, const std::string& ctl, bool emptyWhenMissing);

    // Number of open handles.
    [[nodiscard]] std::size_t openCount() const { return open_.size(); }

    // Volume scaling between an element's range and 0..65535: set then get
    // gives back the value within one step of the element.
    static long toElement(UInt value, long min, long max);
    static UInt fromElement(long value, long min, long max);

private:
    class Device;
    Device* find(HMixer mixer);

    std::map<HMixer, std::unique_ptr<Device>> open_;
    HMixer nextHandle_ = 1;
};

}  // namespace sonivell::platform::linux_
