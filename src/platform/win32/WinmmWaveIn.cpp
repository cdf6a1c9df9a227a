/*
 * Records sound on winmm through one hidden message-only window per object, which receives every
 * device's MM_WIM_DATA and the hold-back timers. open checks the caller's arguments, opens the
 * device with CALLBACK_WINDOW aimed at that window, and files it in devices_ under our own handle,
 * with bySystem_ leading from the HWAVEIN back. Each Device keeps its added buffers in queued;
 * once winmm marks one done, takeThrough moves it and all earlier ones to held and counts their
 * frames, and announce posts the held buffers to the caller's window, at once or when the timer
 * fires. stop and reset drain pending notifications first.
 */
#include "platform/win32/WinmmWaveIn.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/win32/WideText.h"

// After our own headers: windows.h makes macros of names they declare.
#include <windows.h>
#include <mmsystem.h>

namespace sonivell::platform::win32 {

namespace {

// Our header is the system's: same fields, same places.
static_assert(sizeof(WaveHdr) == sizeof(WAVEHDR));
// Headers go to winmm by reinterpreting the pointer, so each field must sit where WAVEHDR has it.
static_assert(offsetof(WaveHdr, lpData) == offsetof(WAVEHDR, lpData));
static_assert(offsetof(WaveHdr, dwBufferLength) == offsetof(WAVEHDR, dwBufferLength));
static_assert(offsetof(WaveHdr, dwBytesRecorded) == offsetof(WAVEHDR, dwBytesRecorded));
static_assert(offsetof(WaveHdr, dwUser) == offsetof(WAVEHDR, dwUser));
static_assert(offsetof(WaveHdr, dwFlags) == offsetof(WAVEHDR, dwFlags));
static_assert(offsetof(WaveHdr, lpNext) == offsetof(WAVEHDR, lpNext));
// The flag tests below read these bits from our header as winmm writes them.
static_assert(WHDR_DONE == 0x01 && WHDR_PREPARED == 0x02 && WHDR_INQUEUE == 0x10);

// Registered once per process; every object's window uses this class.
constexpr wchar_t kClassName[] = L"SonivellWaveInNotify";

HWAVEIN systemHandle(void* device) { return static_cast<HWAVEIN>(device); }
// Valid only because of the layout asserts above.
WAVEHDR* system(WaveHdr* header) { return reinterpret_cast<WAVEHDR*>(header); }

// What our contract opens: 16-bit PCM whose block and byte rate agree.
bool isPcm16(const WaveFormatEx& f) {
    // Example: stereo at 44100 Hz needs nBlockAlign 4 and nAvgBytesPerSec 176400; any other byte
    // rate is refused. The product is taken in 64 bits, so a large rate cannot wrap before the
    // comparison.
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 && f.nChannels >= 1 && f.nSamplesPerSec >= 1 &&
           f.nBlockAlign == f.nChannels * 2 &&
           f.nAvgBytesPerSec == static_cast<std::uint64_t>(f.nBlockAlign) * f.nSamplesPerSec;
}

LRESULT CALLBACK notifyProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // GWLP_USERDATA holds the owning object: it is 0 before the constructor sets it and after the
    // destructor clears it, and then every message falls through to DefWindowProcW.
    auto* owner = reinterpret_cast<WinmmWaveIn*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner != nullptr && (message == MM_WIM_DATA || message == WM_TIMER)) {
        owner->handleMessage(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The size must be WAVEHDR_SIZE exactly, as winmm's own header calls require.
bool validHeader(const WaveHdr* header, UInt size) { return header != nullptr && size == WAVEHDR_SIZE; }

// Clamps to USER_TIMER_MAXIMUM, so a longer interval converts to UINT without wrapping.
UINT timerInterval(std::chrono::milliseconds interval) {
    return static_cast<UINT>(std::min<std::chrono::milliseconds::rep>(interval.count(), USER_TIMER_MAXIMUM));
}

}  // namespace

WinmmWaveIn::WinmmWaveIn() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &notifyProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    (void)RegisterClassExW(&windowClass);  // a second object finds it registered
    // HWND_MESSAGE makes a window that is never shown and only receives messages.
    const HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    // When creation fails, window_ stays null and every later open answers MMSYSERR_NOMEM.
    if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
}

WinmmWaveIn::~WinmmWaveIn() {
    // The reset before each close hands queued buffers back; no Device is erased and nothing is
    // posted to the callers' windows.
    for (auto& [handle, device] : devices_) {
        (void)waveInReset(systemHandle(device.system));
        (void)waveInClose(systemHandle(device.system));
    }
    if (window_ != nullptr) {
        // Cleared before DestroyWindow, so no message handled during the destruction reaches this
        // object.
        SetWindowLongPtrW(static_cast<HWND>(window_), GWLP_USERDATA, 0);
        DestroyWindow(static_cast<HWND>(window_));
    }
}

UInt WinmmWaveIn::getNumDevs() { return waveInGetNumDevs(); }

MmResult WinmmWaveIn::getDevCaps(UInt deviceId, WaveInCaps& caps) {
    WAVEINCAPSW system{};
    const MMRESULT result = waveInGetDevCapsW(deviceId, &system, sizeof system);
    // Only the product name is copied.
    if (result == MMSYSERR_NOERROR) caps.szPname = toUtf8(system.szPname);
    return result;
}

std::string WinmmWaveIn::FailureText(MmResult result, UInt devices) {
    // With no devices at all, advice replaces the system's text, whatever the result code.
    if (devices == 0) return "Windows has no recording device: connect a microphone or enable one in the Sound settings";
    wchar_t text[MAXERRORLENGTH] = {};
    std::string words;
    if (waveInGetErrorTextW(result, text, MAXERRORLENGTH) == MMSYSERR_NOERROR) words = toUtf8(text);
    if (words.empty()) words = "wave-in error " + std::to_string(result);
    while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
    // Trailing periods and spaces are trimmed above so that advice can follow after a colon.
    switch (result) {
        case MMSYSERR_ALLOCATED: return words + ": close the program that records from it, or choose another device";
        case MMSYSERR_BADDEVICEID:
        case MMSYSERR_NODRIVER:
            return words + ": is the device still connected and enabled in the Sound settings?";
        case WAVERR_BADFORMAT: return words + ": the device does not record 16-bit PCM at this rate";
        default: return words;
    }
}

MmResult WinmmWaveIn::open(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback,
                           std::uintptr_t instance, std::uint32_t flags) {
    // Cleared on every call, so openFailure() speaks only of the latest open.
    openFailure_.clear();
    const MmResult result = openDevice(handle, deviceId, format, callback, instance, flags);
    // Only what the system refused has a reason of its own.
    if (result != MMSYSERR_NOERROR && result != MMSYSERR_INVALPARAM && result != MMSYSERR_INVALFLAG) {
        // The device count is read at failure time, so FailureText can tell a system without
        // devices from a refused device.
        openFailure_ = FailureText(result, waveInGetNumDevs());
    }
    return result;
}

MmResult WinmmWaveIn::openDevice(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback,
                                 std::uintptr_t, std::uint32_t flags) {
    if (handle == nullptr) return MMSYSERR_INVALPARAM;
    *handle = 0;
    // Only a window callback or none; winmm itself always gets CALLBACK_WINDOW on our own window.
    if (flags != CALLBACK_WINDOW && flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    // winmm never sees the caller's window, so its existence is checked here.
    if (flags == CALLBACK_WINDOW && IsWindow(reinterpret_cast<HWND>(callback)) == FALSE) return MMSYSERR_INVALPARAM;
    // The mapper passes; any other id must be below the current device count.
    if (deviceId != WAVE_MAPPER && deviceId >= waveInGetNumDevs()) return MMSYSERR_BADDEVICEID;
    // winmm's mapper would convert anything else; our callers give 16-bit PCM only.
    if (!isPcm16(format)) return WAVERR_BADFORMAT;
    if (window_ == nullptr) return MMSYSERR_NOMEM;

    WAVEFORMATEX system{};
    system.wFormatTag = format.wFormatTag;
    system.nChannels = format.nChannels;
    system.nSamplesPerSec = format.nSamplesPerSec;
    system.nAvgBytesPerSec = format.nAvgBytesPerSec;
    system.nBlockAlign = format.nBlockAlign;
    system.wBitsPerSample = format.wBitsPerSample;
    // PCM carries no extra format bytes.
    system.cbSize = 0;
    HWAVEIN opened = nullptr;
    // The caller's instance value is not passed on; winmm notifies our window with instance 0.
    const MMRESULT result = waveInOpen(&opened, deviceId, &system, reinterpret_cast<DWORD_PTR>(window_), 0,
                                       CALLBACK_WINDOW);
    if (result != MMSYSERR_NOERROR) return result;

    // Our own handles: winmm may give a closed device's handle to the next.
    const HWaveIn h = nextHandle_;
    // Each handle also serves as its device's timer identifier on window_ (SetTimer, KillTimer).
    nextHandle_ += 0x10;
    Device& device = devices_[h];
    device.system = opened;
    device.callback = flags == CALLBACK_WINDOW ? callback : 0;
    // A frame is one block of nBlockAlign bytes, for example 4 for 16-bit stereo; every frame
    // count divides by it.
    device.frameBytes = format.nBlockAlign;
    bySystem_[opened] = h;
    *handle = h;
    // Posted by us with our handle, and only when a callback window was given.
    post(device, MM_WIM_OPEN, h, 0);
    return MMSYSERR_NOERROR;
}

WinmmWaveIn::Device* WinmmWaveIn::find(HWaveIn handle) {
    const auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : &it->second;
}

MmResult WinmmWaveIn::prepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // A buffer must hold at least one frame, or it could never be filled.
    if (!validHeader(header, size) || header->lpData == nullptr || header->dwBufferLength < device->frameBytes) {
        return MMSYSERR_INVALPARAM;
    }
    // A header already prepared succeeds without asking winmm again.
    if (header->dwFlags & WHDR_PREPARED) return MMSYSERR_NOERROR;
    return waveInPrepareHeader(systemHandle(device->system), system(header), sizeof(WAVEHDR));
}

MmResult WinmmWaveIn::unprepareHeader(HWaveIn handle, WaveHdr* header, UInt size) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, size)) return MMSYSERR_INVALPARAM;
    // A buffer still in winmm's queue cannot be unprepared; one never prepared needs nothing.
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (!(header->dwFlags & WHDR_PREPARED)) return MMSYSERR_NOERROR;
    return waveInUnprepareHeader(systemHandle(device->system), system(header), sizeof(WAVEHDR));
}

MmResult WinmmWaveIn::addBuffer(HWaveIn handle, WaveHdr* header, UInt size) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!validHeader(header, size)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    const MMRESULT result = waveInAddBuffer(systemHandle(device->system), system(header), sizeof(WAVEHDR));
    // Recorded at the tail only once winmm accepted it, so queued keeps winmm's fill order.
    if (result == MMSYSERR_NOERROR) device->queued.push_back(header);
    return result;
}

MmResult WinmmWaveIn::start(HWaveIn handle) {
    Device* device = find(handle);
    return device != nullptr ? waveInStart(systemHandle(device->system)) : MMSYSERR_INVALHANDLE;
}

MmResult WinmmWaveIn::stop(HWaveIn handle) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // winmm hands back the buffer being filled with what it holds; what
    // filled before it may still wait in the loop, or be held back here.
    const MMRESULT result = waveInStop(systemHandle(device->system));
    // Order matters: posted MM_WIM_DATA moves reported buffers to held, takeDone then takes
    // headers marked done whose message has not arrived, and announce posts everything held.
    takePosted();
    takeDone(*device);
    announce(handle, *device);
    return result;
}

MmResult WinmmWaveIn::reset(HWaveIn handle) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    const MMRESULT result = waveInReset(systemHandle(device->system));
    takePosted();
    takeDone(*device);
    announce(handle, *device);
    // Counting starts again at zero; systemBase keeps winmm's byte count at this moment so
    // getPosition can subtract it.
    device->delivered = 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    // When winmm gives no byte position, the base is 0.
    device->systemBase = waveInGetPosition(systemHandle(device->system), &time, sizeof time) == MMSYSERR_NOERROR &&
                                 time.wType == TIME_BYTES
                             ? time.u.cb
                             : 0;
    return result;
}

MmResult WinmmWaveIn::close(HWaveIn handle) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // winmm would close and forget the buffers still queued.
    if (!device->queued.empty()) return WAVERR_STILLPLAYING;
    // Held buffers are announced first, so the caller gets their MM_WIM_DATA before MM_WIM_CLOSE.
    announce(handle, *device);
    const MMRESULT result = waveInClose(systemHandle(device->system));
    if (result != MMSYSERR_NOERROR) return result;
    // The handle is this device's timer identifier; the timer stops only after winmm has closed
    // the device.
    KillTimer(static_cast<HWND>(window_), handle);
    post(*device, MM_WIM_CLOSE, handle, 0);
    bySystem_.erase(device->system);
    devices_.erase(handle);
    return MMSYSERR_NOERROR;
}

MmResult WinmmWaveIn::setHandBackInterval(HWaveIn handle, std::chrono::milliseconds interval) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // A negative interval is refused; zero is a valid setting.
    if (interval.count() < 0) return MMSYSERR_INVALPARAM;
    device->interval = interval;
    // Zero turns holding back off: the timer stops and whatever is held goes out at once.
    if (interval.count() == 0) {
        KillTimer(static_cast<HWND>(window_), handle);
        announce(handle, *device);
    } else {
        // SetTimer on an existing identifier replaces that timer, so a new interval starts
        // counting afresh.
        if (SetTimer(static_cast<HWND>(window_), handle, timerInterval(interval), nullptr) == 0) return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MmResult WinmmWaveIn::getPosition(HWaveIn handle, std::uint64_t& frames) {
    Device* device = find(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // winmm's own count where it keeps one, never less than what it handed back.
    std::uint64_t position = device->delivered;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveInGetPosition(systemHandle(device->system), &time, sizeof time) == MMSYSERR_NOERROR &&
        time.wType == TIME_BYTES && time.u.cb > device->systemBase) {
        // Example: frameBytes 4, systemBase 8000 and winmm at 12000 bytes give 1000 frames; with
        // 1200 delivered the answer is 1200. At or below the base, only delivered counts.
        position = std::max<std::uint64_t>(position, (time.u.cb - device->systemBase) / device->frameBytes);
    }
    frames = position;
    return MMSYSERR_NOERROR;
}

void WinmmWaveIn::handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message == WM_TIMER) {
        // The timer identifier is our handle; the timer of a device already gone does nothing.
        if (Device* device = find(wParam)) announce(wParam, *device);
        return;
    }
    // For MM_WIM_DATA, wParam is the HWAVEIN and lParam the header.
    const auto it = bySystem_.find(reinterpret_cast<void*>(wParam));
    if (it == bySystem_.end()) return;  // a device closed since
    Device& device = devices_.at(it->second);
    if (!takeThrough(device, reinterpret_cast<const WaveHdr*>(lParam))) return;
    // Without an interval every buffer goes back as soon as winmm reports it.
    if (device.interval.count() == 0) {
        announce(it->second, device);
    } else if (device.queued.size() * 4 <= device.queued.size() + device.held.size()) {
        // winmm keeps little beyond the queued buffers: once three quarters
        // are held, they go back early, and the interval starts again.
        announce(it->second, device);
        (void)SetTimer(static_cast<HWND>(window_), it->second, timerInterval(device.interval), nullptr);
    }
}

bool WinmmWaveIn::takeThrough(Device& device, const WaveHdr* header) {
    // A late announcement of a buffer taken already by a stop, and queued
    // again since, names a buffer that is not done (or not ours any more).
    const auto at = std::find(device.queued.begin(), device.queued.end(), header);
    // Nothing is taken when the header is not queued here or not yet marked done.
    if (at == device.queued.end() || !(header->dwFlags & WHDR_DONE)) return false;
    // winmm fills in queue order: everything before it is done too.
    const auto end = std::next(at);
    for (auto k = device.queued.begin(); k != end; ++k) {
        // Example: 4000 bytes recorded with frameBytes 4 count 1000 frames; a partial frame at the
        // end is not counted.
        device.delivered += (*k)->dwBytesRecorded / device.frameBytes;
        device.held.push_back(*k);
    }
    device.queued.erase(device.queued.begin(), end);
    return true;
}

void WinmmWaveIn::takeDone(Device& device) {
    std::size_t done = 0;
    while (done < device.queued.size() && (device.queued[done]->dwFlags & WHDR_DONE)) ++done;
    // Takes through the last done header of the unbroken run at the head; a done buffer behind one
    // not done stays queued.
    if (done > 0) (void)takeThrough(device, device.queued[done - 1]);
}

void WinmmWaveIn::takePosted() {
    MSG message;
    // Only MM_WIM_DATA for our window is removed and handled at once; other messages stay for the
    // loop.
    while (PeekMessageW(&message, static_cast<HWND>(window_), MM_WIM_DATA, MM_WIM_DATA, PM_REMOVE)) {
        handleMessage(message.message, message.wParam, message.lParam);
    }
}

void WinmmWaveIn::announce(HWaveIn handle, Device& device) {
    // held is filled in queue order, so the caller receives buffers in the order winmm filled
    // them.
    for (WaveHdr* header : device.held) post(device, MM_WIM_DATA, handle, reinterpret_cast<std::intptr_t>(header));
    device.held.clear();
}

void WinmmWaveIn::post(const Device& device, UInt msg, HWaveIn handle, std::intptr_t lParam) {
    // wParam is our handle, never the HWAVEIN; with CALLBACK_NULL nothing is posted, yet buffers
    // still leave the queue.
    if (device.callback != 0) PostMessageW(reinterpret_cast<HWND>(device.callback), msg, handle, lParam);
}

}  // namespace sonivell::platform::win32
