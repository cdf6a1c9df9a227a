#pragma once

#include <string>
#include <vector>

#include "platform/sim/SimMixer.h"

namespace sonivell::testing {

// A sound card as the mixer shows it: the recording destination with its
// source lines, a volume on each and a selector (none switched on).
struct Card {
    platform::UInt recording = 0;
    platform::UInt mux = 0;
    std::vector<platform::UInt> volumes;
};

// Builds the card on the simulated device: playback listed first, then the
// recording destination with the lines at volumes 1000, 2000, ...
inline Card buildCard(platform::sim::SimMixer::Device& device, const std::vector<std::string>& lines,
                      bool selector = true) {
    Card card;
    device.addDestination(4, "Volume Control");
    card.recording = device.addDestination(platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control");
    platform::UInt volume = 1000;
    for (const std::string& name : lines) {
        const platform::UInt s = device.addSource(card.recording, name, platform::MIXERLINE_COMPONENTTYPE_SRC_LINE);
        card.volumes.push_back(device.addVolume(card.recording, s, volume));
        volume += 1000;
    }
    if (selector) card.mux = device.addMux(card.recording);
    return card;
}

}  // namespace sonivell::testing
