#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/MessageWindows.h"
#include "platform/WaveIn.h"
#include "platform/sim/SimEventLoop.h"

namespace sonivell::platform::sim {

// Scripted wave-in devices on the virtual clock. A started device produces
// frames at its format's rate from a generator (or a WAV file); the buffer at
// the head of the queue is handed back when the device's frame position
// reaches its end, so 10240-byte buffers at 176400 bytes per second come
// every 58.05 ms without drift. Every call is recorded and can be told to fail.
class SimWaveIn final : public WaveIn {
public:
    enum class Call { GetNumDevs, GetDevCaps, Open, PrepareHeader, UnprepareHeader, AddBuffer, Start, Stop, Reset, Close };

    struct CallRecord {
        Call call;
        HWaveIn handle = 0;
        const WaveHdr* header = nullptr;
        std::uintptr_t dwUser = 0;  // the header's dwUser at the time of the call
        UInt deviceId = 0;          // open and getDevCaps only
        MmResult result = MMSYSERR_NOERROR;
    };

    // Fills samples (interleaved, channels per frame) for the frames starting
    // at firstFrame, counted from the device's start.
    using Generator =
        std::function<void(std::uint64_t firstFrame, std::uint16_t channels, std::span<std::int16_t> samples)>;

    // Neither is owned; both must outlive this object.
    SimWaveIn(SimEventLoop& loop, MessageWindows& windows);
    ~SimWaveIn() override;

    UInt getNumDevs() override;
    MmResult getDevCaps(UInt deviceId, WaveInCaps& caps) override;
    MmResult open(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback, std::uintptr_t instance,
                  std::uint32_t flags) override;
    MmResult prepareHeader(HWaveIn handle, WaveHdr* header, UInt size) override;
    MmResult unprepareHeader(HWaveIn handle, WaveHdr* header, UInt size) override;
    MmResult addBuffer(HWaveIn handle, WaveHdr* header, UInt size) override;
    MmResult start(HWaveIn handle) override;
    MmResult stop(HWaveIn handle) override;
    MmResult reset(HWaveIn handle) override;
    MmResult close(HWaveIn handle) override;
    // Not recorded in the call log: it changes when buffers come back, not
    // which calls the engine makes.
    MmResult setHandBackInterval(HWaveIn handle, std::chrono::milliseconds interval) override;
    // Not recorded either: the engine asks it with every buffer.
    MmResult getPosition(HWaveIn handle, std::uint64_t& frames) override;
    // The scripted reason (setOpenFailure) after an open that failed.
    [[nodiscard]] std::string openFailure() const override { return openFailed_ ? openFailure_ : std::string(); }

    // ---- scripting ----
    // The device names (identifiers 0 .. n-1); one device "Sim Input" by default.
    void setDevices(std::vector<std::string> names) { devices_ = std::move(names); }
    // The device WAVE_MAPPER stands for (getPreferredDevice); device 0 by default.
    void setPreferredDevice(UInt deviceId) { preferred_ = deviceId; }
    MmResult getPreferredDevice(UInt& deviceId) override {
        if (preferred_ >= devices_.size()) return MMSYSERR_NODRIVER;
        deviceId = preferred_;
        return MMSYSERR_NOERROR;
    }
    // The samples every device produces; silence by default.
    void setGenerator(Generator generator) { generator_ = std::move(generator); }
    // Produces the 16-bit PCM of a WAV file once, then silence. False (and the
    // generator unchanged) when the file cannot be read as 16-bit PCM.
    bool loadWav(const std::string& path);
    // The nth call of this kind from now on (1 = the next one) returns result.
    void failCall(Call call, int nth, MmResult result = MMSYSERR_ERROR);
    // Every call of this kind returns result until clearFailures.
    void failAlways(Call call, MmResult result = MMSYSERR_ERROR);
    void clearFailures();
    // Without a device, opens fail (MMSYSERR_NODRIVER) and open devices stop
    // producing for good; their handles still stop, reset and close.
    void setDevicePresent(bool present);
    // What openFailure() says after a failed open; empty by default.
    void setOpenFailure(std::string reason) { openFailure_ = std::move(reason); }
    // The source ends after this many frames (counted from each device's
    // start): the buffer being filled then comes back with the frames it
    // holds, its rest silent, and the device produces nothing more, like a
    // capture from a file that has run out. No end by default.
    void setEndOfStream(std::optional<std::uint64_t> frames) { endOfStream_ = frames; }
    // Whether an open device has handed back everything up to the end of stream.
    [[nodiscard]] bool reachedEndOfStream(HWaveIn handle) const;
    // Off: calls are no longer recorded (a long replay needs no call log);
    // scripted failures still apply.
    void setCallLogging(bool on) { logCalls_ = on; }

    // ---- inspection ----
    [[nodiscard]] const std::vector<CallRecord>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    [[nodiscard]] std::size_t openCount() const { return open_.size(); }
    [[nodiscard]] std::size_t queuedCount(HWaveIn handle) const;
    [[nodiscard]] bool isStarted(HWaveIn handle) const;

private:
    struct Device {
        UInt deviceId = 0;
        WaveFormatEx format;
        Hwnd callback = 0;
        std::uint32_t flags = 0;
        std::vector<WaveHdr*> queue;  // head first
        bool started = false;
        bool dead = false;
        std::chrono::microseconds startedAt{0};
        std::uint64_t frameAtStart = 0;  // device position when it was last started or stopped
        std::uint64_t headStart = 0;     // frame where the head buffer began filling
        SimEventLoop::EventId pending = 0;
        std::chrono::milliseconds handBack{0};
    };

    MmResult begin(Call call, HWaveIn handle, const WaveHdr* header, UInt deviceId = 0);
    MmResult finish(MmResult result);
    Device* find(HWaveIn handle);
    std::uint64_t framePosition(const Device& device) const;
    void scheduleHead(HWaveIn handle, Device& device);
    void completeHead(HWaveIn handle);
    // Hands the head back with the frames it has received up to now.
    void returnHead(HWaveIn handle, Device& device, std::uint64_t frames);
    void fill(const Device& device, WaveHdr& header, std::uint64_t firstFrame, std::uint64_t frames);
    void post(const Device& device, HWaveIn handle, UInt msg, LParam lParam);
    void cancelPending(Device& device);

    SimEventLoop& loop_;          // not owned
    MessageWindows& windows_;     // not owned
    std::vector<std::string> devices_{"Sim Input"};
    UInt preferred_ = 0;
    Generator generator_;
    bool present_ = true;
    std::optional<std::uint64_t> endOfStream_;
    bool logCalls_ = true;
    CallRecord lastCall_;  // the call in progress when the log is off
    std::vector<std::int16_t> fillBuffer_;
    std::map<HWaveIn, Device> open_;
    std::string openFailure_;
    bool openFailed_ = false;
    HWaveIn nextHandle_ = 0x5000;

    std::vector<CallRecord> calls_;
    std::map<Call, int> callCounts_;
    struct Failure {
        int at;  // call count at which it fails; 0 = always
        MmResult result;
    };
    std::multimap<Call, Failure> failures_;
};

}  // namespace sonivell::platform::sim
