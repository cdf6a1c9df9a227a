/*
 * Presents an ALSA simple mixer as a wave-in mixer: one "Capture" destination, a source line per
 * input, a volume control on each line that has a volume element, and a capture-source selector.
 * open turns a wave-in device identifier into a control device name, and openByName opens,
 * attaches and loads that mixer and builds a Device. The Device reads every element, lets
 * layoutAlsaMixer choose the lines, and records the controls in its topology. getDetails and
 * setDetails check a request against that topology and then find their elements again by name and
 * index. Open handles map to their Device in open_.
 */
#include "platform/linux/AlsaMixer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/MixerTopology.h"
#include "platform/WaveIn.h"
#include "platform/linux/AlsaDeviceList.h"
#include "platform/linux/AlsaMixerLayout.h"

namespace sonivell::platform::linux_ {

namespace {

// Top of the wave-in volume scale; control values run from 0 to this and are mapped onto each
// element's own range.
constexpr UInt kVolumeMax = 65535;

struct MixerCloser {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerPtr = std::unique_ptr<snd_mixer_t, MixerCloser>;

// A simple element by name and index: elements are looked up again on every
// use, since ALSA may drop and re-create them while the mixer is open.
struct ElementId {
    std::string name;
    unsigned index = 0;
    [[nodiscard]] bool empty() const { return name.empty(); }
};

// Keeps the name and index so that find can look the element up again later instead of holding the
// pointer.
ElementId idOf(snd_mixer_elem_t* elem) {
    return {snd_mixer_selem_get_name(elem), snd_mixer_selem_get_index(elem)};
}

// The capture channels an element has, in ALSA's channel order.
std::vector<snd_mixer_selem_channel_id_t> captureChannels(snd_mixer_elem_t* elem) {
    std::vector<snd_mixer_selem_channel_id_t> channels;
    // A mono element reports a single MONO channel rather than its per-channel list.
    if (snd_mixer_selem_is_capture_mono(elem)) {
        channels.push_back(SND_MIXER_SCHN_MONO);
        return channels;
    }
    // Tries every channel identifier ALSA defines and keeps those the element can capture on.
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
        const auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
        if (snd_mixer_selem_has_capture_channel(elem, channel)) channels.push_back(channel);
    }
    // An element that reports none still gets MONO, so every line has at least one channel and
    // channels[0] is valid.
    if (channels.empty()) channels.push_back(SND_MIXER_SCHN_MONO);
    return channels;
}

// True only for a capture volume that is not the common playback-and-capture volume.
bool hasOwnCaptureVolume(snd_mixer_elem_t* elem) {
    return snd_mixer_selem_has_capture_volume(elem) && !snd_mixer_selem_has_common_volume(elem);
}

bool hasOwnCaptureSwitch(snd_mixer_elem_t* elem) {
    return snd_mixer_selem_has_capture_switch(elem) && !snd_mixer_selem_has_common_switch(elem);
}

// Collects what layoutAlsaMixer needs to decide about one element: activity, enumeration, capture
// volume, capture switch and exclusive group.
AlsaElementInfo describe(snd_mixer_elem_t* elem) {
    AlsaElementInfo info;
    info.name = snd_mixer_selem_get_name(elem);
    info.active = snd_mixer_selem_is_active(elem) != 0;
    info.enumerated = snd_mixer_selem_is_enumerated(elem) != 0;
    info.captureEnum = snd_mixer_selem_is_enum_capture(elem) != 0;
    if (info.captureEnum) {
        const int items = snd_mixer_selem_get_enum_items(elem);
        for (int i = 0; i < items; ++i) {
            char name[64] = {};
            // The zeroed buffer and the size limit of 63 keep the name terminated; a failed read
            // leaves an empty name.
            if (snd_mixer_selem_get_enum_item_name(elem, static_cast<unsigned>(i), sizeof name - 1, name) < 0) {
                name[0] = '\0';
            }
            // Unnamed items are numbered from 1, so item 0 becomes "Input 1".
            info.enumItems.emplace_back(name[0] != '\0' ? name : "Input " + std::to_string(i + 1));
        }
    }
    info.captureVolume = hasOwnCaptureVolume(elem);
    info.captureSwitch = hasOwnCaptureSwitch(elem);
    // Exclusivity and its group are looked at only for an element with its own capture switch;
    // otherwise the group is 0.
    info.exclusive = info.captureSwitch && snd_mixer_selem_has_capture_switch_exclusive(elem) != 0;
    info.group = info.exclusive ? snd_mixer_selem_get_capture_group(elem) : 0;
    return info;
}

}  // namespace

// Maps 0..65535 onto min..max, rounding to nearest; for 0..31, 32768 gives (32768*31 + 32767) /
// 65535 = 16 and 65535 gives 31. An empty or inverted range yields min.
long AlsaMixer::toElement(UInt value, long min, long max) {
    if (max <= min) return min;
    // Values above the scale are clamped, and long long keeps 65535 times the range from
    // overflowing.
    const auto v = static_cast<long long>(std::min(value, kVolumeMax));
    const long long range = static_cast<long long>(max) - min;
    return min + static_cast<long>((v * range + kVolumeMax / 2) / kVolumeMax);
}

// The inverse mapping, rounding to nearest: element value 16 of 0..31 gives (16*65535 + 15) / 31 =
// 33825. Out-of-range values are clamped first, and an empty range reads as 0.
UInt AlsaMixer::fromElement(long value, long min, long max) {
    if (max <= min) return 0;
    const long long clamped = std::clamp<long long>(value, min, max) - min;
    const long long range = static_cast<long long>(max) - min;
    return static_cast<UInt>((clamped * kVolumeMax + range / 2) / range);
}

// One open mixer: the ALSA handle, the lines as the mixer shows them, and
// which element stands behind each control.
class AlsaMixer::Device {
public:
    using Selector = AlsaMixerLayout::Selector;

    // One source line as the topology shows it, recorded by element identity so it survives ALSA
    // re-creating elements.
    struct Source {
        ElementId volume;  // element whose capture volume the line's volume is
        ElementId capture; // element that records the line (switch), if any
        std::vector<snd_mixer_selem_channel_id_t> channels;  // of the volume element
    };

    explicit Device(MixerPtr mixer) : mixer_(std::move(mixer)) { build(); }
    // With no mixer, build runs on an empty element list.
    Device() { build(); }  // a device without a mixer

    [[nodiscard]] const MixerTopology& topology() const { return topology_; }

    MmResult getDetails(MixerControlDetails& details);
    MmResult setDetails(const MixerControlDetails& details);

private:
    void build();
    snd_mixer_elem_t* find(const ElementId& id);
    // The line behind a volume control, its element and the element's range.
    MmResult volumeElement(UInt controlId, const Source*& source, snd_mixer_elem_t*& e, long& min, long& max);
    // Brings ALSA's cached values up to date with changes made elsewhere.
    void refresh() {
        // Processes pending mixer events so that reads see values changed by other programs.
        if (mixer_) snd_mixer_handle_events(mixer_.get());
    }

    MixerPtr mixer_;
    MixerTopology topology_;
    std::vector<Source> sources_;
    // Only lines with a volume element have an entry here.
    std::map<UInt, std::size_t> volumeControls_;  // control ID -> source line
    UInt selectorId_ = 0;
    Selector selectorKind_ = Selector::None;
    ElementId enumElement_;  // the enumerated capture source
};

// nullptr when there is no mixer, when the id is empty, or when the element is no longer there.
snd_mixer_elem_t* AlsaMixer::Device::find(const ElementId& id) {
    if (!mixer_ || id.empty()) return nullptr;
    snd_mixer_selem_id_t* sid = nullptr;
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_name(sid, id.name.c_str());
    snd_mixer_selem_id_set_index(sid, id.index);
    return snd_mixer_find_selem(mixer_.get(), sid);
}

void AlsaMixer::Device::build() {
    // The destination is added first, so it is index 0, the index every source and the selector
    // attach to.
    topology_.addDestination(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Capture", 2);

    std::vector<snd_mixer_elem_t*> elements;
    std::vector<AlsaElementInfo> infos;
    if (mixer_) {
        // elements and infos are filled in step, so the indices the layout returns index elements
        // directly.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_.get()); e != nullptr; e = snd_mixer_elem_next(e)) {
            elements.push_back(e);
            infos.push_back(describe(e));
        }
    }
    const AlsaMixerLayout layout = layoutAlsaMixer(infos);
    if (layout.enumElement >= 0) enumElement_ = idOf(elements[static_cast<std::size_t>(layout.enumElement)]);
    selectorKind_ = layout.selector;

    for (const AlsaMixerLayout::Line& line : layout.lines) {
        snd_mixer_elem_t* volume =
            line.volumeElement >= 0 ? elements[static_cast<std::size_t>(line.volumeElement)] : nullptr;
        Source source;
        // A line without a volume element shows one mono channel.
        source.channels = volume != nullptr ? captureChannels(volume) : std::vector{SND_MIXER_SCHN_MONO};
        if (volume != nullptr) source.volume = idOf(volume);
        if (line.switchElement >= 0) source.capture = idOf(elements[static_cast<std::size_t>(line.switchElement)]);

        // The line has as many channels as its volume element has capture channels.
        auto& added = topology_.addSource(0, line.componentType, line.name, static_cast<UInt>(source.channels.size()));
        if (volume != nullptr) {
            const UInt id =
                topology_.addControl(added, MIXERCONTROL_CONTROLTYPE_VOLUME, "Capture Volume", 0, 0, kVolumeMax);
            // The source is pushed just below, so its index is the current size of sources_.
            volumeControls_[id] = sources_.size();
        }
        sources_.push_back(std::move(source));
    }

    if (selectorKind_ != Selector::None) {
        auto& destination = topology_.destinations()[0].line;
        // The selector has one item per source line, each 0 or 1, and sits on the destination
        // line.
        selectorId_ = topology_.addControl(destination, MIXERCONTROL_CONTROLTYPE_MUX, "Capture Source",
                                           static_cast<UInt>(sources_.size()), 0, 1);
    }
}

// Returns MIXERR_INVALCONTROL for an ID that is not a volume control, MMSYSERR_NODRIVER when the
// element has gone, and MMSYSERR_ERROR when ALSA cannot give its range.
MmResult AlsaMixer::Device::volumeElement(UInt controlId, const Source*& source, snd_mixer_elem_t*& e, long& min,
                                          long& max) {
    const auto it = volumeControls_.find(controlId);
    if (it == volumeControls_.end()) return MIXERR_INVALCONTROL;
    source = &sources_[it->second];
    e = find(source->volume);
    if (e == nullptr) return MMSYSERR_NODRIVER;
    if (snd_mixer_selem_get_capture_volume_range(e, &min, &max) < 0) return MMSYSERR_ERROR;
    return MMSYSERR_NOERROR;
}

MmResult AlsaMixer::Device::getDetails(MixerControlDetails& details) {
    const MixerControl* control = nullptr;
    std::size_t count = 0;
    // checkDetails validates the request and supplies the control and the number of values to
    // handle.
    if (MmResult r = topology_.checkDetails(details, control, count)) return r;
    refresh();
    const std::size_t n = sources_.size();
    if (control->dwControlID == selectorId_) {
        std::vector<UInt> values(n, 0);
        if (selectorKind_ == Selector::Enumerated) {
            snd_mixer_elem_t* e = find(enumElement_);
            unsigned item = 0;
            // The selected item is read from the front-left channel only.
            if (e == nullptr || snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0) {
                return MMSYSERR_ERROR;
            }
            // Selector values run in reverse line order: with three lines, item 0 sets values[2].
            // An item past the last line leaves every value 0.
            if (item < n) values[n - 1 - item] = 1;
        } else {
            for (std::size_t line = 0; line < n; ++line) {
                int on = 1;  // a line without a switch always records
                if (snd_mixer_elem_t* e = find(sources_[line].capture)) {
                    on = 0;
                    // A line counts as recording when any of its channels has the capture switch
                    // on.
                    for (auto channel : captureChannels(e)) {
                        int sw = 0;
                        if (snd_mixer_selem_get_capture_switch(e, channel, &sw) >= 0 && sw != 0) on = 1;
                    }
                }
                values[n - 1 - line] = static_cast<UInt>(on);
            }
        }
        std::copy(values.begin(), values.end(), details.paDetails.begin());
        return MMSYSERR_NOERROR;
    }

    const Source* found = nullptr;
    snd_mixer_elem_t* e = nullptr;
    long min = 0;
    long max = 0;
    if (MmResult r = volumeElement(control->dwControlID, found, e, min, max)) return r;
    const Source& source = *found;
    // One value per requested channel, in the volume element's channel order.
    for (std::size_t i = 0; i < count; ++i) {
        long value = 0;
        if (snd_mixer_selem_get_capture_volume(e, source.channels[i], &value) < 0) return MMSYSERR_ERROR;
        details.paDetails[i] = fromElement(value, min, max);
    }
    return MMSYSERR_NOERROR;
}

MmResult AlsaMixer::Device::setDetails(const MixerControlDetails& details) {
    const MixerControl* control = nullptr;
    std::size_t count = 0;
    if (MmResult r = topology_.checkDetails(details, control, count)) return r;
    refresh();
    const std::size_t n = sources_.size();
    if (control->dwControlID == selectorId_) {
        if (selectorKind_ == Selector::Enumerated) {
            // A capture source always names one input: "none" cannot be set.
            std::size_t k = 0;
            while (k < n && details.paDetails[k] == 0) ++k;
            if (k == n) return MIXERR_INVALVALUE;
            snd_mixer_elem_t* e = find(enumElement_);
            if (e == nullptr) return MMSYSERR_NODRIVER;
            const auto item = static_cast<unsigned>(n - 1 - k);
            MmResult result = MMSYSERR_NOERROR;
            // Sets the item on every channel identifier until ALSA refuses one; a refusal on the
            // first channel is an error, and a later one ends the loop.
            for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
                const int err = snd_mixer_selem_set_enum_item(e, static_cast<snd_mixer_selem_channel_id_t>(c), item);
                if (err < 0) {
                    if (c == 0) result = MMSYSERR_ERROR;
                    break;  // past the element's last channel
                }
            }
            return result;
        }
        // Switch off first: in an exclusive group switching one on already
        // switches the others off.
        MmResult result = MMSYSERR_NOERROR;
        // Pass 0 switches off the entries that are 0, pass 1 switches on the rest; entry k drives
        // line n - 1 - k, the same reversal that getDetails uses.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < n; ++k) {
                const int on = details.paDetails[k] != 0 ? 1 : 0;
                if (on != pass) continue;
                snd_mixer_elem_t* e = find(sources_[n - 1 - k].capture);
                if (e == nullptr) continue;  // nothing to switch
                if (snd_mixer_selem_set_capture_switch_all(e, on) < 0) result = MMSYSERR_ERROR;
            }
        }
        return result;
    }

    const Source* found = nullptr;
    snd_mixer_elem_t* e = nullptr;
    long min = 0;
    long max = 0;
    if (MmResult r = volumeElement(control->dwControlID, found, e, min, max)) return r;
    const Source& source = *found;
    // A single value sets every channel of the element alike.
    if (count == 1) {
        if (snd_mixer_selem_set_capture_volume_all(e, toElement(details.paDetails[0], min, max)) < 0) {
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (snd_mixer_selem_set_capture_volume(e, source.channels[i], toElement(details.paDetails[i], min, max)) < 0) {
            return MMSYSERR_ERROR;
        }
    }
    return MMSYSERR_NOERROR;
}

AlsaMixer::AlsaMixer() = default;
AlsaMixer::~AlsaMixer() = default;

AlsaMixer::Device* AlsaMixer::find(HMixer mixer) {
    auto it = open_.find(mixer);
    return it == open_.end() ? nullptr : it->second.get();
}

MmResult AlsaMixer::open(HMixer& mixer, UInt id, std::uintptr_t callback, std::uintptr_t instance, UInt flags) {
    mixer = 0;
    // Only a mixer opened by wave-in identifier, with no callback or instance, is supported.
    if (flags != MIXER_OBJECTF_WAVEIN) return MMSYSERR_INVALFLAG;
    if (callback != 0 || instance != 0) return MMSYSERR_INVALPARAM;
    // WAVE_MAPPER becomes -1, which names ALSA's "default".
    const bool isDefault = id == WAVE_MAPPER;
    const int deviceId = isDefault ? -1 : static_cast<int>(id);
    // Identifiers that cast to an int below -1, other than WAVE_MAPPER, are rejected.
    if (deviceId < -1) return MMSYSERR_BADDEVICEID;
    const std::string ctl = alsaCtlForDevice(deviceId);
    if (ctl.empty()) return MMSYSERR_BADDEVICEID;
    // The default device is always there, even where its control device is
    // not; any other device whose control device is gone has gone itself.
    return openByName(mixer, ctl, ctl == "default");
}

MmResult AlsaMixer::openByName(HMixer& mixer, const std::string& ctl, bool emptyWhenMissing) {
    mixer = 0;
    // Keeps ALSA's own error reports quiet while the mixer is opened and loaded.
    QuietAlsaErrors quiet;
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0) return MMSYSERR_NOMEM;
    MixerPtr handle(raw);
    std::unique_ptr<Device> device;
    if (snd_mixer_attach(handle.get(), ctl.c_str()) < 0 ||
        snd_mixer_selem_register(handle.get(), nullptr, nullptr) < 0 || snd_mixer_load(handle.get()) < 0) {
        // Returning here lets handle close the half-set-up mixer; with emptyWhenMissing the caller
        // gets a Device with no mixer instead.
        if (!emptyWhenMissing) return MMSYSERR_BADDEVICEID;
        device = std::make_unique<Device>();
    } else {
        device = std::make_unique<Device>(std::move(handle));
    }
    // Handles come from a counter, so each open gets a handle not taken by another mixer in open_.
    mixer = nextHandle_++;
    open_[mixer] = std::move(device);
    return MMSYSERR_NOERROR;
}

// Erasing destroys the Device, and MixerCloser then closes its ALSA mixer.
MmResult AlsaMixer::close(HMixer mixer) { return open_.erase(mixer) > 0 ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE; }

MmResult AlsaMixer::getDevCaps(HMixer mixer, MixerCaps& caps) {
    Device* device = find(mixer);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->topology().caps(caps);
    return MMSYSERR_NOERROR;
}

MmResult AlsaMixer::getLineInfo(HMixer mixer, MixerLine& line, UInt flags) {
    Device* device = find(mixer);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    return device->topology().lineInfo(line, flags);
}

MmResult AlsaMixer::getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) {
    Device* device = find(mixer);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    return device->topology().lineControls(controls, flags);
}

MmResult AlsaMixer::getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) {
    Device* device = find(mixer);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // Only value reads are supported, so any other flag is refused before the device is touched.
    if (flags != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    return device->getDetails(details);
}

MmResult AlsaMixer::setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) {
    Device* device = find(mixer);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (flags != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    return device->setDetails(details);
}

}  // namespace sonivell::platform::linux_
