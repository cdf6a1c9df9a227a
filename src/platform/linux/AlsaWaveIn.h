#pragma once

#include <map>
#include <memory>

#include "platform/MessageWindows.h"
#include "platform/WaveIn.h"
#include "platform/linux/AlsaCaptureStream.h"

namespace sonivell::platform::linux_ {

// Wave-in over ALSA capture PCMs: device -1 (WAVE_MAPPER) is ALSA's
// "default", the others come from the capture device list. Each open device
// has a capture thread that fills the queued buffers in order and posts
// MM_WIM_DATA to the callback window; every call here returns at once.
// An overrun is recovered without stopping and counted. A device that goes
// away (its sound server ends) stops delivering, its handle can still be
// stopped, reset and closed, and while capture runs it is looked for again
// every second: when it is back, the queued buffers fill again.
class AlsaWaveIn final : public WaveIn {
public:
    // windows must outlive this object.
    explicit AlsaWaveIn(MessageWindows& windows);
    // Closes every device still open.
    ~AlsaWaveIn() override;
    AlsaWaveIn(const AlsaWaveIn&) = delete;
    AlsaWaveIn& operator=(const AlsaWaveIn&) = delete;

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
    MmResult setHandBackInterval(HWaveIn handle, std::chrono::milliseconds interval) override;
    MmResult getPosition(HWaveIn handle, std::uint64_t& frames) override;
    [[nodiscard]] std::string openFailure() const override { return openFailure_; }

    // Overruns recovered on an open device so far (0 for an unknown handle).
    [[nodiscard]] std::uint64_t xrunCount(HWaveIn handle) const;
    // True while an open device is gone.
    [[nodiscard]] bool deviceLost(HWaveIn handle) const;
    [[nodiscard]] std::size_t openCount() const { return streams_.size(); }
    // Devices opened from now on read through read instead of snd_pcm_readi
    // (empty: snd_pcm_readi). Called on the capture threads.
    void setPcmRead(PcmRead read) { pcmRead_ = std::move(read); }

private:
    AlsaCaptureStream* find(HWaveIn handle) const;

    MessageWindows& windows_;  // not owned
    std::string openFailure_;
    std::map<HWaveIn, std::unique_ptr<AlsaCaptureStream>> streams_;
    HWaveIn nextHandle_ = 0x7000;
    PcmRead pcmRead_;
};

}  // namespace sonivell::platform::linux_
