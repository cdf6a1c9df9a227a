/*
 * Simulates the mixer calls for tests. Each wave-in device identifier maps to a Device, which
 * pairs a MixerTopology that answers line and control queries with a map from control ID to
 * current values. open maps each new handle to an identifier, and later calls go from handle to
 * identifier to Device through resolve, so handles already open see a replaced or removed device.
 * Each call first passes through record, which logs and returns an injected failure at once;
 * otherwise the method does its work and logs the Call with its own result.
 */
#include "platform/sim/SimMixer.h"

#include <algorithm>
#include <stdexcept>

namespace sonivell::platform::sim {

namespace {

// Fills only the fields every call shares; each method adds its own arguments before record runs,
// so failure predicates can test them.
SimMixer::Call makeCall(SimMixer::Op op, HMixer mixer, UInt flags) {
    SimMixer::Call call;
    call.op = op;
    call.mixer = mixer;
    call.flags = flags;
    return call;
}

}  // namespace

UInt SimMixer::Device::addDestination(UInt componentType, const std::string& name, UInt channels) {
    topology_.addDestination(componentType, name, channels);
    // The new destination is the last one, so its index is the size less one: the first added is
    // 0, the second 1.
    return static_cast<UInt>(topology_.destinations().size() - 1);
}

UInt SimMixer::Device::addSource(UInt destination, const std::string& name, UInt componentType,
                                 UInt channels) {
    topology_.addSource(destination, componentType, name, channels);
    return static_cast<UInt>(topology_.destinations().at(destination).sources.size() - 1);
}

UInt SimMixer::Device::addVolume(UInt destination, UInt source, UInt initial) {
    auto& line = topology_.destinations().at(destination).sources.at(source);
    const UInt id = topology_.addControl(line, MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", 0, 0, 65535);
    // One stored value per channel of the source line: a two-channel line with initial 300 holds
    // {300, 300}.
    values_[id].assign(line.info.cChannels, initial);
    return id;
}

UInt SimMixer::Device::addMux(UInt destination, UInt items) {
    auto& dest = topology_.destinations().at(destination);
    // Zero items means one per source line present now: three sources give a three-item selector,
    // and sources added later do not widen it.
    if (items == 0) items = static_cast<UInt>(dest.sources.size());
    const UInt id = topology_.addControl(dest.line, MIXERCONTROL_CONTROLTYPE_MUX, "Mux", items, 0, 1);
    values_[id].assign(items, 0);
    return id;
}

UInt SimMixer::Device::addControl(UInt destination, int source, UInt type, UInt multipleItems,
                                  std::size_t values) {
    auto& dest = topology_.destinations().at(destination);
    auto& line = source < 0 ? dest.line : dest.sources.at(static_cast<std::size_t>(source));
    const UInt id = topology_.addControl(line, type, "Control", multipleItems, 0, 65535);
    // The caller sets the value count, which need not match the line's channels or the item count.
    values_[id].assign(values, 0);
    return id;
}

std::vector<UInt>& SimMixer::Device::values(UInt controlId) { return values_.at(controlId); }

SimMixer::Device& SimMixer::addDevice(UInt waveInId) {
    // operator[] reuses the slot, so adding an existing identifier drops the old Device, and open
    // handles on that identifier now reach the new one.
    auto& slot = devices_[waveInId];
    slot = std::make_unique<Device>();
    return *slot;
}

SimMixer::Device& SimMixer::device(UInt waveInId) {
    auto it = devices_.find(waveInId);
    if (it == devices_.end()) throw std::out_of_range("no simulated mixer for this device");
    return *it->second;
}

// Handles stay in the handle map, so close still succeeds on them and deviceOf still reports the
// identifier, while resolve answers MMSYSERR_NODRIVER.
void SimMixer::removeDevice(UInt waveInId) { devices_.erase(waveInId); }

void SimMixer::failCalls(Op op, MmResult result, std::function<bool(const Call&)> when) {
    failures_.push_back({op, result, std::move(when)});
}

long SimMixer::deviceOf(HMixer mixer) const {
    auto it = handles_.find(mixer);
    return it == handles_.end() ? -1 : static_cast<long>(it->second);
}

// Only an injected failure is logged here; on MMSYSERR_NOERROR the caller logs the call after its
// work, so each call appears once. The first matching failure in order wins.
MmResult SimMixer::record(Call& call) {
    for (const Failure& f : failures_) {
        if (f.op == call.op && (!f.when || f.when(call))) {
            call.result = f.result;
            calls_.push_back(call);
            return f.result;
        }
    }
    return MMSYSERR_NOERROR;
}

MmResult SimMixer::resolve(HMixer mixer, Device*& device) {
    auto h = handles_.find(mixer);
    if (h == handles_.end()) return MMSYSERR_INVALHANDLE;
    auto d = devices_.find(h->second);
    if (d == devices_.end()) return MMSYSERR_NODRIVER;
    device = d->second.get();
    return MMSYSERR_NOERROR;
}

MmResult SimMixer::open(HMixer& mixer, UInt id, std::uintptr_t callback, std::uintptr_t instance,
                        UInt flags) {
    Call call = makeCall(Op::Open, 0, flags);
    call.id = id;
    // The handle is zeroed before anything can fail, so a failed open, injected or not, leaves the
    // caller with 0.
    mixer = 0;
    if (MmResult r = record(call)) return r;
    MmResult result = MMSYSERR_NOERROR;
    // The first failing check wins: flags must be exactly one of the two object kinds, callback
    // and instance must both be zero, and the identifier must have a Device.
    if (flags != MIXER_OBJECTF_WAVEIN && flags != MIXER_OBJECTF_MIXER) result = MMSYSERR_INVALFLAG;
    else if (callback != 0 || instance != 0) result = MMSYSERR_INVALPARAM;
    else if (devices_.find(id) == devices_.end()) result = MMSYSERR_BADDEVICEID;
    if (result == MMSYSERR_NOERROR) {
        mixer = nextHandle_++;
        handles_[mixer] = id;
    }
    call.mixer = mixer;
    call.result = result;
    calls_.push_back(call);
    return result;
}

MmResult SimMixer::close(HMixer mixer) {
    Call call = makeCall(Op::Close, mixer, 0);
    if (MmResult r = record(call)) return r;
    // A vanished device's handle still closes.
    call.result = handles_.erase(mixer) > 0 ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    calls_.push_back(call);
    return call.result;
}

MmResult SimMixer::getDevCaps(HMixer mixer, MixerCaps& caps) {
    Call call = makeCall(Op::GetDevCaps, mixer, 0);
    if (MmResult r = record(call)) return r;
    Device* device = nullptr;
    call.result = resolve(mixer, device);
    if (call.result == MMSYSERR_NOERROR) device->topology_.caps(caps);
    calls_.push_back(call);
    return call.result;
}

MmResult SimMixer::getLineInfo(HMixer mixer, MixerLine& line, UInt flags) {
    Call call = makeCall(Op::GetLineInfo, mixer, flags);
    // The record is copied before the topology fills it, so the log shows what the caller passed
    // in.
    call.line = line;
    if (MmResult r = record(call)) return r;
    Device* device = nullptr;
    call.result = resolve(mixer, device);
    if (call.result == MMSYSERR_NOERROR) call.result = device->topology_.lineInfo(line, flags);
    calls_.push_back(call);
    return call.result;
}

MmResult SimMixer::getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) {
    Call call = makeCall(Op::GetLineControls, mixer, flags);
    call.lineId = controls.dwLineID;
    call.controlType = controls.dwControlType;
    call.cControls = controls.cControls;
    if (MmResult r = record(call)) return r;
    Device* device = nullptr;
    call.result = resolve(mixer, device);
    if (call.result == MMSYSERR_NOERROR) call.result = device->topology_.lineControls(controls, flags);
    calls_.push_back(call);
    return call.result;
}

MmResult SimMixer::getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) {
    Call call = makeCall(Op::GetControlDetails, mixer, flags);
    call.controlId = details.dwControlID;
    call.channels = details.cChannels;
    call.items = details.cMultipleItems;
    if (MmResult r = record(call)) return r;
    Device* device = nullptr;
    call.result = resolve(mixer, device);
    if (call.result == MMSYSERR_NOERROR && flags != MIXER_GETCONTROLDETAILSF_VALUE) call.result = MMSYSERR_INVALFLAG;
    const MixerControl* control = nullptr;
    std::size_t count = 0;
    if (call.result == MMSYSERR_NOERROR) call.result = device->topology_.checkDetails(details, control, count);
    if (call.result == MMSYSERR_NOERROR) {
        const auto& stored = device->values_.at(control->dwControlID);
        // Where the stored vector is shorter than count, the first stored value repeats: a control
        // holding {700} read as two values yields {700, 700}.
        for (std::size_t i = 0; i < count; ++i) details.paDetails[i] = stored[i < stored.size() ? i : 0];
        call.values.assign(details.paDetails.begin(), details.paDetails.begin() + static_cast<std::ptrdiff_t>(count));
    }
    calls_.push_back(call);
    return call.result;
}

MmResult SimMixer::setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) {
    Call call = makeCall(Op::SetControlDetails, mixer, flags);
    call.controlId = details.dwControlID;
    call.channels = details.cChannels;
    call.items = details.cMultipleItems;
    // The values are captured before record so a predicate can inspect them: items if any,
    // otherwise channels, capped at the buffer length.
    const std::size_t shown = details.cMultipleItems > 0 ? details.cMultipleItems : details.cChannels;
    call.values.assign(details.paDetails.begin(),
                       details.paDetails.begin() + static_cast<std::ptrdiff_t>(std::min(shown, details.paDetails.size())));
    if (MmResult r = record(call)) return r;
    Device* device = nullptr;
    call.result = resolve(mixer, device);
    if (call.result == MMSYSERR_NOERROR && flags != MIXER_SETCONTROLDETAILSF_VALUE) call.result = MMSYSERR_INVALFLAG;
    const MixerControl* control = nullptr;
    std::size_t count = 0;
    if (call.result == MMSYSERR_NOERROR) call.result = device->topology_.checkDetails(details, control, count);
    if (call.result == MMSYSERR_NOERROR) {
        auto& stored = device->values_.at(control->dwControlID);
        // A plain control written with one value, e.g. stored {100, 200} and written {500},
        // becomes {500, 500}; otherwise values go index by index, and any beyond the stored size
        // are dropped.
        if (control->cMultipleItems == 0 && count == 1) {
            stored.assign(stored.size(), details.paDetails[0]);  // one value: every channel
        } else {
            for (std::size_t i = 0; i < count && i < stored.size(); ++i) stored[i] = details.paDetails[i];
        }
    }
    calls_.push_back(call);
    return call.result;
}

}  // namespace sonivell::platform::sim
