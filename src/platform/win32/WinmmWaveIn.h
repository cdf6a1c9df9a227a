#pragma once

#include "platform/WaveIn.h"

namespace sonivell::platform::win32 {

// Wave-in on the system's own winmm: every call is the waveIn* call of the
// same name, with the same arguments and result codes; our WaveHdr has the
// layout of WAVEHDR and goes to the system as it is. With CALLBACK_WINDOW
// the device posts MM_WIM_DATA to the callback window, a real window of
// Win32MessageWindows. The system cannot hold buffers back: each comes back
// as it fills, whatever interval is asked.
class WinmmWaveIn final : public WaveIn {
public:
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
};

}  // namespace sonivell::platform::win32
