#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Mixer.h"

namespace sonivell::platform {

// The shape of one mixer (destinations, their source lines, the controls of
// every line) and the lookups the Mixer calls make on it. The real and the
// simulated mixer share it so that both answer the same questions the same
// way; where the values live is theirs.
class MixerTopology {
public:
    struct Line {
        MixerLine info;
        std::vector<MixerControl> controls;
    };
    struct Destination {
        Line line;
        std::vector<Line> sources;
    };

    // Line IDs as the mixer reports them: destinations in the high range,
    // sources carry their index in the high word and the destination's below.
    static constexpr UInt destinationLineId(UInt d) { return 0xFFFF0000u | d; }
    static constexpr UInt sourceLineId(UInt d, UInt s) { return (s << 16) | d; }

    // Cuts a name to what a line record holds, never inside a UTF-8 sequence.
    static std::string lineName(std::string name) {
        if (name.size() <= kMixerLineNameMax) return name;
        std::size_t end = kMixerLineNameMax;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
        return name;
    }

    Destination& addDestination(UInt componentType, std::string name, UInt channels) {
        const auto d = static_cast<UInt>(destinations_.size());
        Destination& dest = destinations_.emplace_back();
        dest.line.info.dwDestination = d;
        dest.line.info.dwLineID = destinationLineId(d);
        dest.line.info.dwComponentType = componentType;
        dest.line.info.cChannels = channels;
        dest.line.info.szName = lineName(std::move(name));
        return dest;
    }

    Line& addSource(UInt d, UInt componentType, std::string name, UInt channels) {
        Destination& dest = destinations_.at(d);
        const auto s = static_cast<UInt>(dest.sources.size());
        Line& src = dest.sources.emplace_back();
        src.info.dwDestination = d;
        src.info.dwSource = s;
        src.info.dwLineID = sourceLineId(d, s);
        src.info.dwComponentType = componentType;
        src.info.cChannels = channels;
        src.info.szName = lineName(std::move(name));
        dest.line.info.cConnections = static_cast<UInt>(dest.sources.size());
        return src;
    }

    // Adds a control to a line and returns its ID (IDs start at 1, so 0 never
    // names a control).
    UInt addControl(Line& line, UInt type, std::string name, UInt multipleItems, UInt minimum,
                    UInt maximum) {
        MixerControl c;
        c.dwControlID = ++lastControlId_;
        c.dwControlType = type;
        c.cMultipleItems = multipleItems;
        c.dwMinimum = minimum;
        c.dwMaximum = maximum;
        c.szName = std::move(name);
        line.controls.push_back(c);
        line.info.cControls = static_cast<UInt>(line.controls.size());
        return c.dwControlID;
    }

    [[nodiscard]] const std::vector<Destination>& destinations() const { return destinations_; }
    [[nodiscard]] std::vector<Destination>& destinations() { return destinations_; }

    void caps(MixerCaps& caps) const { caps.cDestinations = static_cast<UInt>(destinations_.size()); }

    MmResult lineInfo(MixerLine& line, UInt flags) const {
        const Line* found = nullptr;
        switch (flags) {
        case MIXER_GETLINEINFOF_DESTINATION:
            if (line.dwDestination < destinations_.size()) found = &destinations_[line.dwDestination].line;
            break;
        case MIXER_GETLINEINFOF_SOURCE:
            if (line.dwDestination < destinations_.size()) {
                const auto& sources = destinations_[line.dwDestination].sources;
                if (line.dwSource < sources.size()) found = &sources[line.dwSource];
            }
            break;
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            found = findByComponentType(line.dwComponentType);
            break;
        default:
            return MMSYSERR_INVALFLAG;
        }
        if (found == nullptr) return MIXERR_INVALLINE;
        line = found->info;
        return MMSYSERR_NOERROR;
    }

    MmResult lineControls(MixerLineControls& controls, UInt flags) const {
        if (flags != MIXER_GETLINECONTROLSF_ONEBYTYPE) return MMSYSERR_INVALFLAG;
        const Line* line = findByLineId(controls.dwLineID);
        if (line == nullptr) return MIXERR_INVALLINE;
        if (controls.cControls < 1 || controls.pamxctrl.empty()) return MMSYSERR_INVALPARAM;
        for (const MixerControl& c : line->controls) {
            if (c.dwControlType == controls.dwControlType) {
                controls.pamxctrl[0] = c;
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALCONTROL;
    }

    // The control with this ID and the line it belongs to; nullptr when none.
    [[nodiscard]] const MixerControl* findControl(UInt controlId, const Line** owner = nullptr) const {
        auto search = [&](const Line& line) -> const MixerControl* {
            for (const MixerControl& c : line.controls) {
                if (c.dwControlID == controlId) {
                    if (owner != nullptr) *owner = &line;
                    return &c;
                }
            }
            return nullptr;
        };
        for (const Destination& dest : destinations_) {
            if (const MixerControl* c = search(dest.line)) return c;
            for (const Line& src : dest.sources) {
                if (const MixerControl* c = search(src)) return c;
            }
        }
        return nullptr;
    }

    // Checks a details record against its control: a selector takes one
    // value per item on one channel, any other control 1 or the line's
    // channels. Returns the number of values the call reads or writes
    // through `count`.
    MmResult checkDetails(const MixerControlDetails& details, const MixerControl*& control,
                          std::size_t& count) const {
        const Line* owner = nullptr;
        control = findControl(details.dwControlID, &owner);
        if (control == nullptr) return MIXERR_INVALCONTROL;
        if (control->cMultipleItems > 0) {
            if (details.cChannels != 1 || details.cMultipleItems != control->cMultipleItems)
                return MMSYSERR_INVALPARAM;
            count = control->cMultipleItems;
        } else {
            if (details.cMultipleItems != 0) return MMSYSERR_INVALPARAM;
            if (details.cChannels != 1 && details.cChannels != owner->info.cChannels)
                return MMSYSERR_INVALPARAM;
            count = details.cChannels;
        }
        if (details.paDetails.size() < count) return MMSYSERR_INVALPARAM;
        return MMSYSERR_NOERROR;
    }

private:
    [[nodiscard]] const Line* findByComponentType(UInt type) const {
        for (const Destination& dest : destinations_) {
            if (dest.line.info.dwComponentType == type) return &dest.line;
        }
        for (const Destination& dest : destinations_) {
            for (const Line& src : dest.sources) {
                if (src.info.dwComponentType == type) return &src;
            }
        }
        return nullptr;
    }

    [[nodiscard]] const Line* findByLineId(UInt id) const {
        for (const Destination& dest : destinations_) {
            if (dest.line.info.dwLineID == id) return &dest.line;
            for (const Line& src : dest.sources) {
                if (src.info.dwLineID == id) return &src;
            }
        }
        return nullptr;
    }

    std::vector<Destination> destinations_;
    UInt lastControlId_ = 0;
};

}  // namespace sonivell::platform
