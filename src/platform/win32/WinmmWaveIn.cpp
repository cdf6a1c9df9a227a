#include "platform/win32/WinmmWaveIn.h"

#include <cstddef>
#include <string>

#include <windows.h>
#include <mmsystem.h>

namespace sonivell::platform::win32 {

namespace {

// Our header is the system's: same fields, same places.
static_assert(sizeof(WaveHdr) == sizeof(WAVEHDR));
static_assert(offsetof(WaveHdr, lpData) == offsetof(WAVEHDR, lpData));
static_assert(offsetof(WaveHdr, dwBufferLength) == offsetof(WAVEHDR, dwBufferLength));
static_assert(offsetof(WaveHdr, dwBytesRecorded) == offsetof(WAVEHDR, dwBytesRecorded));
static_assert(offsetof(WaveHdr, dwUser) == offsetof(WAVEHDR, dwUser));
static_assert(offsetof(WaveHdr, dwFlags) == offsetof(WAVEHDR, dwFlags));
static_assert(offsetof(WaveHdr, lpNext) == offsetof(WAVEHDR, lpNext));

HWAVEIN device(HWaveIn handle) { return reinterpret_cast<HWAVEIN>(handle); }
WAVEHDR* system(WaveHdr* header) { return reinterpret_cast<WAVEHDR*>(header); }

std::string utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string result(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), n, nullptr, nullptr);
    return result;
}

}  // namespace

UInt WinmmWaveIn::getNumDevs() { return waveInGetNumDevs(); }

MmResult WinmmWaveIn::getDevCaps(UInt deviceId, WaveInCaps& caps) {
    WAVEINCAPSW system{};
    const MMRESULT result = waveInGetDevCapsW(deviceId, &system, sizeof system);
    if (result == MMSYSERR_NOERROR) caps.szPname = utf8(system.szPname);
    return result;
}

MmResult WinmmWaveIn::open(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback,
                           std::uintptr_t instance, std::uint32_t flags) {
    if (handle == nullptr) return MMSYSERR_INVALPARAM;
    *handle = 0;
    WAVEFORMATEX system{};
    system.wFormatTag = format.wFormatTag;
    system.nChannels = format.nChannels;
    system.nSamplesPerSec = format.nSamplesPerSec;
    system.nAvgBytesPerSec = format.nAvgBytesPerSec;
    system.nBlockAlign = format.nBlockAlign;
    system.wBitsPerSample = format.wBitsPerSample;
    system.cbSize = 0;
    HWAVEIN opened = nullptr;
    const MMRESULT result = waveInOpen(&opened, deviceId, &system, callback, instance, flags);
    if (result == MMSYSERR_NOERROR) *handle = reinterpret_cast<HWaveIn>(opened);
    return result;
}

MmResult WinmmWaveIn::prepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    return waveInPrepareHeader(device(handle), system(header), size);
}

MmResult WinmmWaveIn::unprepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    return waveInUnprepareHeader(device(handle), system(header), size);
}

MmResult WinmmWaveIn::addBuffer(HWaveIn handle, WaveHdr* header, UInt size) {
    return waveInAddBuffer(device(handle), system(header), size);
}

MmResult WinmmWaveIn::start(HWaveIn handle) { return waveInStart(device(handle)); }

MmResult WinmmWaveIn::stop(HWaveIn handle) { return waveInStop(device(handle)); }

MmResult WinmmWaveIn::reset(HWaveIn handle) { return waveInReset(device(handle)); }

MmResult WinmmWaveIn::close(HWaveIn handle) { return waveInClose(device(handle)); }

MmResult WinmmWaveIn::setHandBackInterval(HWaveIn, std::chrono::milliseconds interval) {
    return interval.count() < 0 ? MMSYSERR_INVALPARAM : MMSYSERR_NOERROR;
}

MmResult WinmmWaveIn::getPosition(HWaveIn handle, std::uint64_t& frames) {
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    const MMRESULT result = waveInGetPosition(device(handle), &time, sizeof time);
    if (result != MMSYSERR_NOERROR) return result;
    if (time.wType != TIME_SAMPLES) return MMSYSERR_NOTSUPPORTED;
    frames = time.u.sample;
    return MMSYSERR_NOERROR;
}

}  // namespace sonivell::platform::win32
