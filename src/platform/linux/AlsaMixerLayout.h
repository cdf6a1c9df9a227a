#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace sonivell::platform::linux_ {

// What the mixer needs to know of one ALSA simple element.
struct AlsaElementInfo {
    std::string name;
    bool active = true;
    bool captureEnum = false;           // an enumerated capture source
    std::vector<std::string> enumItems;
    bool enumerated = false;            // any enumerated element
    bool captureVolume = false;         // a capture volume of its own (not shared with playback)
    bool captureSwitch = false;         // a capture switch of its own
    bool exclusive = false;             // its capture switch belongs to an exclusive group
    int group = 0;                      // that group
};

// How a device's simple mixer is shown as recording lines (see AlsaMixer).
struct AlsaMixerLayout {
    enum class Selector { None, Enumerated, Switches };

    struct Line {
        std::string name;
        UInt componentType = 0;
        int volumeElement = -1;  // element whose capture volume is the line's; -1 = none
        int switchElement = -1;  // element whose capture switch records the line; -1 = none
    };

    Selector selector = Selector::None;
    int enumElement = -1;  // the capture source, for Selector::Enumerated (line i = item i)
    std::vector<Line> lines;
};

// Element numbers in the result are indices into `elements`, which are in the
// mixer's order.
AlsaMixerLayout layoutAlsaMixer(const std::vector<AlsaElementInfo>& elements);

// The line type ALSA's names tell: microphone, line input, or undefined.
UInt componentTypeForName(const std::string& name);

}  // namespace sonivell::platform::linux_
