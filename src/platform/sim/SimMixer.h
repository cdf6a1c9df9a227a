#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Mixer.h"
#include "platform/MixerTopology.h"

namespace sonivell::platform::sim {

// A mixer that tests build up line by line. Each device is the mixer of one
// wave-in device identifier; every call is recorded, any call can be told to
// fail, and a device can vanish (open then fails, open handles stop working).
class SimMixer final : public Mixer {
public:
    enum class Op { Open, Close, GetDevCaps, GetLineInfo, GetLineControls, GetControlDetails, SetControlDetails };

    // One recorded call, with the arguments that mattered to it.
    struct Call {
        Op op = Op::Open;
        HMixer mixer = 0;
        UInt flags = 0;
        MmResult result = MMSYSERR_NOERROR;
        UInt id = 0;                // Open: device identifier
        MixerLine line;             // GetLineInfo: the record as passed in
        UInt lineId = 0;            // GetLineControls
        UInt controlType = 0;       // GetLineControls
        UInt cControls = 0;         // GetLineControls
        UInt controlId = 0;         // Get/SetControlDetails
        UInt channels = 0;          // Get/SetControlDetails
        UInt items = 0;             // Get/SetControlDetails
        std::vector<UInt> values;   // SetControlDetails: written; GetControlDetails: read
    };

    // The mixer of one device. Line and control numbers are those the
    // mixer reports (destination index, source index, control ID).
    class Device {
    public:
        UInt addDestination(UInt componentType, const std::string& name, UInt channels = 2);
        UInt addSource(UInt destination, const std::string& name, UInt componentType, UInt channels = 2);
        // A volume control (0..65535) on a source line, every channel at `initial`.
        UInt addVolume(UInt destination, UInt source, UInt initial = 0);
        // A selector on a destination with one item per source line it has
        // now (or `items`), none switched on.
        UInt addMux(UInt destination, UInt items = 0);
        // Any other control on a destination (source = -1) or a source line.
        UInt addControl(UInt destination, int source, UInt type, UInt multipleItems, std::size_t values);

        // The current values of a control (per channel, or per selector item).
        [[nodiscard]] std::vector<UInt>& values(UInt controlId);
        [[nodiscard]] const MixerTopology& topology() const { return topology_; }

    private:
        friend class SimMixer;
        MixerTopology topology_;
        std::map<UInt, std::vector<UInt>> values_;
    };

    // Adds (or replaces) the mixer of wave-in device `waveInId`.
    Device& addDevice(UInt waveInId);
    [[nodiscard]] Device& device(UInt waveInId);
    // The device vanishes: open fails, calls on its open handles fail.
    void removeDevice(UInt waveInId);

    // Every call of `op` for which `when` (if given) is true fails with
    // `result`, without effect, until clearFailures().
    void failCalls(Op op, MmResult result, std::function<bool(const Call&)> when = {});
    void clearFailures() { failures_.clear(); }

    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    [[nodiscard]] std::size_t openHandles() const { return handles_.size(); }
    // The wave-in device an open handle belongs to; -1 when the handle is not open.
    [[nodiscard]] long deviceOf(HMixer mixer) const;

    MmResult open(HMixer& mixer, UInt id, std::uintptr_t callback, std::uintptr_t instance,
                  UInt flags) override;
    MmResult close(HMixer mixer) override;
    MmResult getDevCaps(HMixer mixer, MixerCaps& caps) override;
    MmResult getLineInfo(HMixer mixer, MixerLine& line, UInt flags) override;
    MmResult getLineControls(HMixer mixer, MixerLineControls& controls, UInt flags) override;
    MmResult getControlDetails(HMixer mixer, MixerControlDetails& details, UInt flags) override;
    MmResult setControlDetails(HMixer mixer, const MixerControlDetails& details, UInt flags) override;

private:
    struct Failure {
        Op op;
        MmResult result;
        std::function<bool(const Call&)> when;
    };

    // Records the call; returns the injected failure, if any.
    MmResult record(Call& call);
    // The device behind a handle, or the error to return.
    MmResult resolve(HMixer mixer, Device*& device);

    std::map<UInt, std::unique_ptr<Device>> devices_;
    std::map<HMixer, UInt> handles_;
    HMixer nextHandle_ = 0x1000;
    std::vector<Failure> failures_;
    std::vector<Call> calls_;
};

}  // namespace sonivell::platform::sim
