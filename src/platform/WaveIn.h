#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/WaveFormat.h"
#include "platform/Types.h"

namespace sonivell::platform {

// An open wave-in device; 0 = none. Handles are never reused, so a call on a
// handle that has been closed is refused instead of reaching a newer device.
using HWaveIn = std::uintptr_t;

// Device identifier of the system's default input.
inline constexpr UInt WAVE_MAPPER = 0xFFFFFFFF;

// Open flags: how filled buffers are announced.
inline constexpr std::uint32_t CALLBACK_NULL = 0x00000000;
inline constexpr std::uint32_t CALLBACK_WINDOW = 0x00010000;

// Header flags.
inline constexpr std::uint32_t WHDR_DONE = 0x01;      // the device has handed the buffer back
inline constexpr std::uint32_t WHDR_PREPARED = 0x02;  // prepared for the device
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;   // queued on the device

// One capture buffer as the device sees it. The owner fills lpData,
// dwBufferLength and dwUser; the device fills dwBytesRecorded and dwFlags.
// lpNext and reserved belong to the device while the buffer is queued.
struct WaveHdr {
    char* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwBytesRecorded = 0;
    std::uintptr_t dwUser = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwLoops = 0;
    WaveHdr* lpNext = nullptr;
    std::uintptr_t reserved = 0;
};

// The header size every header call is given; anything else is refused.
inline constexpr UInt WAVEHDR_SIZE = sizeof(WaveHdr);

// What a device calls itself.
struct WaveInCaps {
    std::string szPname;  // product name, at most 31 characters
};

// Waveform-audio input. Every call belongs to the GUI thread and returns at
// once (the device is never waited for); each returns MMSYSERR_NOERROR or the
// error code the system's code expects.
//
// With CALLBACK_WINDOW the device posts to the callback window:
//   MM_WIM_OPEN  once the device is open,
//   MM_WIM_DATA  (wParam = handle, lParam = address of the WaveHdr) for every
//                buffer it hands back, strictly in the order they were queued,
//   MM_WIM_CLOSE when it is closed.
class WaveIn {
public:
    virtual ~WaveIn() = default;

    // Number of input devices (identifiers 0 .. n-1).
    [[nodiscard]] virtual UInt getNumDevs() = 0;
    // MMSYSERR_BADDEVICEID for an unknown identifier (caps left unchanged).
    virtual MmResult getDevCaps(UInt deviceId, WaveInCaps& caps) = 0;

    // Opens device deviceId (WAVE_MAPPER = the default input) for 16-bit PCM in
    // the given format. On success *handle receives the new handle; on failure
    // it is set to 0: MMSYSERR_BADDEVICEID (no such device), MMSYSERR_NODRIVER
    // (the device cannot be reached), MMSYSERR_ALLOCATED (busy),
    // WAVERR_BADFORMAT (format refused), MMSYSERR_INVALFLAG/INVALPARAM.
    virtual MmResult open(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback,
                          std::uintptr_t instance, std::uint32_t flags) = 0;

    // Marks the header prepared. MMSYSERR_INVALPARAM for an empty buffer or a
    // wrong size; preparing a prepared header succeeds and changes nothing.
    virtual MmResult prepareHeader(HWaveIn handle, WaveHdr* header, UInt size) = 0;
    // WAVERR_STILLPLAYING while the buffer is queued; unpreparing an
    // unprepared header succeeds.
    virtual MmResult unprepareHeader(HWaveIn handle, WaveHdr* header, UInt size) = 0;
    // Queues the buffer behind the others (dwBytesRecorded = 0, WHDR_DONE
    // cleared). WAVERR_UNPREPARED when not prepared, WAVERR_STILLPLAYING when
    // already queued.
    virtual MmResult addBuffer(HWaveIn handle, WaveHdr* header, UInt size) = 0;

    // Starts capture; buffers queued later are filled as they arrive.
    virtual MmResult start(HWaveIn handle) = 0;
    // Stops capture. Everything captured until now is in the buffers when it
    // returns: those that filled (also those held back) and the one being
    // filled, with the bytes it holds, are handed back (WHDR_DONE set, each
    // announced); empty buffers stay queued.
    virtual MmResult stop(HWaveIn handle) = 0;
    // Stops capture and hands back every queued buffer as done.
    virtual MmResult reset(HWaveIn handle) = 0;
    // Closes the device; WAVERR_STILLPLAYING while buffers are queued.
    virtual MmResult close(HWaveIn handle) = 0;
    // The input position in frames (TIME_SAMPLES): how many the device has
    // captured since it was opened or last reset, also those it has not yet
    // handed back. A stop keeps it, a reset sets it to 0.
    virtual MmResult getPosition(HWaveIn handle, std::uint64_t& frames) = 0;

    // Not a call of the wave-in API this contract follows: how long the
    // device may keep filled buffers before it hands them back. 0 (the
    // default of every open) hands each back as it fills; longer lets it
    // sleep that long and hand back what filled meanwhile together, so the
    // callback window wakes once per interval instead of once per buffer.
    // Order, content and the buffers' sizes stay the same. May be called at
    // any time on an open device; MMSYSERR_INVALPARAM for a negative interval.
    virtual MmResult setHandBackInterval(HWaveIn handle, std::chrono::milliseconds interval) = 0;

    // Not a call of the wave-in API either: why the latest open failed, in
    // the system's words and with what to try ("no sound server answered:
    // is PulseAudio or PipeWire running?"). Empty after an open that worked,
    // and where the system says no more than the result code.
    [[nodiscard]] virtual std::string openFailure() const { return {}; }

    // Not a call of the wave-in API either: which of the devices 0 .. n-1 an
    // open of WAVE_MAPPER reaches, so a list can show the device that will be
    // recorded. MMSYSERR_NODRIVER when there is no device or it is none of
    // the listed ones. Where the default input is always listed first, that
    // is device 0.
    virtual MmResult getPreferredDevice(UInt& deviceId) {
        if (getNumDevs() == 0) return MMSYSERR_NODRIVER;
        deviceId = 0;
        return MMSYSERR_NOERROR;
    }
};

}  // namespace sonivell::platform
