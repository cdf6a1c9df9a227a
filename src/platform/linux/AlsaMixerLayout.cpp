#include "platform/linux/AlsaMixerLayout.h"

#include <algorithm>
#include <cctype>

#include "platform/Mixer.h"

namespace sonivell::platform::linux_ {

namespace {

bool isCaptureElement(const AlsaElementInfo& e) {
    return e.active && !e.enumerated && (e.captureVolume || e.captureSwitch);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

UInt componentTypeForName(const std::string& name) {
    const std::string lower = lowerCase(name);
    if (lower.find("mic") != std::string::npos) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    if (lower.find("line") != std::string::npos) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

AlsaMixerLayout layoutAlsaMixer(const std::vector<AlsaElementInfo>& elements) {
    AlsaMixerLayout layout;
    const int count = static_cast<int>(elements.size());
    auto at = [&](int i) -> const AlsaElementInfo& { return elements[static_cast<std::size_t>(i)]; };

    int captureEnum = -1;
    int firstExclusive = -1;
    for (int i = 0; i < count; ++i) {
        if (captureEnum < 0 && at(i).active && at(i).captureEnum && !at(i).enumItems.empty()) captureEnum = i;
        if (firstExclusive < 0 && isCaptureElement(at(i)) && at(i).captureSwitch && at(i).exclusive) firstExclusive = i;
    }

    // The lines, as (name, element that records it).
    std::vector<std::pair<std::string, int>> choices;
    if (captureEnum >= 0) {
        // The capture source's items are the inputs a user chooses from.
        layout.selector = AlsaMixerLayout::Selector::Enumerated;
        layout.enumElement = captureEnum;
        for (const std::string& item : at(captureEnum).enumItems) choices.emplace_back(item, -1);
    } else if (firstExclusive >= 0) {
        // Exclusive switches: the group's elements are the inputs.
        layout.selector = AlsaMixerLayout::Selector::Switches;
        for (int i = 0; i < count; ++i) {
            const auto& e = at(i);
            if (isCaptureElement(e) && e.captureSwitch && e.exclusive && e.group == at(firstExclusive).group) {
                choices.emplace_back(e.name, i);
            }
        }
    } else {
        // No source choice: every capture element is an input, recorded
        // while its capture switch is on.
        for (int i = 0; i < count; ++i) {
            if (isCaptureElement(at(i))) choices.emplace_back(at(i).name, i);
        }
        if (!choices.empty()) layout.selector = AlsaMixerLayout::Selector::Switches;
    }

    // The device's main capture volume, for inputs without one of their own:
    // "Capture" if there is one, else the first other capture volume.
    auto isChoice = [&](int i) {
        return std::any_of(choices.begin(), choices.end(), [&](const auto& c) { return c.second == i; });
    };
    int mainVolume = -1;
    for (int i = 0; i < count; ++i) {
        if (!isCaptureElement(at(i)) || !at(i).captureVolume || isChoice(i)) continue;
        if (mainVolume < 0 || (at(i).name == "Capture" && at(mainVolume).name != "Capture")) mainVolume = i;
    }

    for (const auto& [name, elem] : choices) {
        AlsaMixerLayout::Line line;
        line.name = name;
        line.componentType = componentTypeForName(name);
        if (elem >= 0 && at(elem).captureSwitch) line.switchElement = elem;
        int volume = elem >= 0 && at(elem).captureVolume ? elem : -1;
        if (volume < 0 && elem < 0) {
            // An enumerated input may have a capture volume of the same name.
            for (int i = 0; i < count; ++i) {
                if (isCaptureElement(at(i)) && at(i).captureVolume && at(i).name == name) {
                    volume = i;
                    break;
                }
            }
        }
        line.volumeElement = volume >= 0 ? volume : mainVolume;
        layout.lines.push_back(std::move(line));
    }
    return layout;
}

}  // namespace sonivell::platform::linux_
