#include "capture/WaveInRecorder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "platform/EventLoop.h"
#include "platform/MessageWindows.h"

namespace sonivell {

using platform::Hwnd;
using platform::LParam;
using platform::LResult;
using platform::MMSYSERR_NOERROR;
using platform::UInt;
using platform::WAVEHDR_SIZE;
using platform::WaveHdr;
using platform::WParam;

namespace {

// The largest level the meter shows: the top of the threshold's scale.
constexpr std::int32_t kMeterMaximum = 1024;

// The capture format for a sample rate and a channel count: 16-bit PCM.
WaveFormatEx captureFormat(std::int32_t samplerate, std::int16_t Channels) {
    const std::int32_t blockAlign = static_cast<std::int32_t>(Channels) * (16 / 8);
    if (blockAlign > std::numeric_limits<std::int16_t>::max()) {
        throw std::overflow_error("Overflow: " + std::to_string(Channels) + " channels do not fit a 16-bit block alignment");
    }
    const std::int64_t avgBytesPerSec = static_cast<std::int64_t>(blockAlign) * samplerate;
    if (avgBytesPerSec > std::numeric_limits<std::int32_t>::max() ||
        avgBytesPerSec < std::numeric_limits<std::int32_t>::min()) {
        throw std::overflow_error("Overflow: " + std::to_string(samplerate) + " samples per second x " +
                                  std::to_string(blockAlign) + " bytes per frame does not fit 32 bits");
    }
    // The record's fields are unsigned; negative values go to the device as
    // they are, and the device refuses them.
    WaveFormatEx wfx;
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = static_cast<std::uint16_t>(Channels);
    wfx.nSamplesPerSec = static_cast<std::uint32_t>(samplerate);
    wfx.nAvgBytesPerSec = static_cast<std::uint32_t>(static_cast<std::int32_t>(avgBytesPerSec));
    wfx.nBlockAlign = static_cast<std::uint16_t>(blockAlign);
    wfx.wBitsPerSample = 16;
    wfx.cbSize = 0;
    return wfx;
}

// Peak of the recorded samples on the meter's scale.
std::int32_t meterPeak(std::span<const std::int16_t> samples) {
    std::int32_t peak = 0;
    for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<std::int32_t>(s)));
    return std::min(peak, kMeterMaximum);
}

}  // namespace

WaveInRecorder::WaveInRecorder(CaptureServices services)
    : services_(services), router_("WaveInRecorder", *this, services.windows, services.boxes, services.log) {}

WaveInRecorder::~WaveInRecorder() {
    if (IsRecording()) StopRecord();
    // The mixer handle is closed by the devices part once capture has stopped.
}

bool WaveInRecorder::StartRecord(std::int32_t samplerate, std::int16_t Channels) {
    // Bad settings are the caller's error and are raised before anything is
    // opened, so nothing is left behind.
    if (m_BufferCount < 1) {
        throw std::invalid_argument("BufferCount must be at least 1 (is " + std::to_string(m_BufferCount) + ")");
    }
    if (m_BufferSize < 1) {
        throw std::invalid_argument("BufferSize must be at least 1 (is " + std::to_string(m_BufferSize) + ")");
    }
    const WaveFormatEx wfx = captureFormat(samplerate, Channels);
    // Rebuilding the buffers under a running device would pull its memory away.
    if (IsRecording()) return false;

    // Every buffer's memory is taken here, once per capture; an odd size is
    // rounded up so the device never writes past the samples.
    const std::size_t sampleCount = (static_cast<std::size_t>(m_BufferSize) + 1) / 2;
    Buffers.clear();
    Buffers.resize(static_cast<std::size_t>(m_BufferCount));
    for (CaptureBuffer& buffer : Buffers) buffer.Samples.assign(sampleCount, 0);
    m_MeterLevel = 0;

    CreateNotifyWindow();

    platform::WaveIn& waveIn = services_.waveIn;
    if (waveIn.open(&hWaveIn, static_cast<UInt>(DeviceIndex), wfx, hWndNotify, 0, platform::CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        hWaveIn = 0;
        DestroyNotifyWindow();
        return false;
    }

    for (std::size_t i = 0; i < Buffers.size(); ++i) {
        WaveHdr& header = Buffers[i].Header;
        header = WaveHdr{};
        header.lpData = reinterpret_cast<char*>(Buffers[i].Samples.data());
        header.dwBufferLength = static_cast<std::uint32_t>(m_BufferSize);
        header.dwUser = i;
        if (waveIn.prepareHeader(hWaveIn, &header, WAVEHDR_SIZE) != MMSYSERR_NOERROR) {
            for (std::size_t j = i; j-- > 0;) (void)waveIn.unprepareHeader(hWaveIn, &Buffers[j].Header, WAVEHDR_SIZE);
            (void)waveIn.close(hWaveIn);
            hWaveIn = 0;
            DestroyNotifyWindow();
            return false;
        }
    }

    if (waveIn.start(hWaveIn) != MMSYSERR_NOERROR) {
        for (CaptureBuffer& buffer : Buffers) (void)waveIn.unprepareHeader(hWaveIn, &buffer.Header, WAVEHDR_SIZE);
        (void)waveIn.close(hWaveIn);
        hWaveIn = 0;
        DestroyNotifyWindow();
        return false;
    }

    // The device is started before any buffer is queued; what it captures in
    // between waits in its own ring.
    for (CaptureBuffer& buffer : Buffers) (void)waveIn.addBuffer(hWaveIn, &buffer.Header, WAVEHDR_SIZE);
    return true;
}

bool WaveInRecorder::StopRecord() {
    if (hWaveIn != 0) {
        platform::WaveIn& waveIn = services_.waveIn;
        (void)waveIn.stop(hWaveIn);
        (void)waveIn.reset(hWaveIn);
        // The buffers that were built, even if BufferCount has changed since.
        for (CaptureBuffer& buffer : Buffers) (void)waveIn.unprepareHeader(hWaveIn, &buffer.Header, WAVEHDR_SIZE);
        (void)waveIn.close(hWaveIn);
        hWaveIn = 0;
    }
    // The buffers that reset handed back arrive after this and find no routing.
    DestroyNotifyWindow();
    return true;
}

void WaveInRecorder::JustMonitor() { services_.loop.processPendingEvents(); }

RoutedMethod WaveInRecorder::routedMethod(int ordinal) {
    if (ordinal != 1) return {};
    return [this](bool bBefore, bool& bHandled, LResult& lReturn, Hwnd hWnd, UInt uMsg, WParam wParam,
                  LParam lParam, std::intptr_t& lParamUser) {
        OnNotifyMessage(bBefore, bHandled, lReturn, hWnd, uMsg, wParam, lParam, lParamUser);
    };
}

void WaveInRecorder::OnNotifyMessage(bool, bool&, LResult&, Hwnd, UInt uMsg, WParam, LParam lParam,
                                     std::intptr_t&) {
    if (uMsg != platform::MM_WIM_DATA) return;
    // Only a header of one of our own buffers is read; anything else is ignored.
    const auto* returned = reinterpret_cast<const WaveHdr*>(lParam);
    std::size_t i = 0;
    while (i < Buffers.size() && &Buffers[i].Header != returned) ++i;
    if (i == Buffers.size()) return;

    const WaveHdr local = Buffers[i].Header;
    std::span<std::int16_t> intBuffer(Buffers[i].Samples);
    const std::uint32_t recorded = std::min<std::uint32_t>(local.dwBytesRecorded, local.dwBufferLength);
    m_MeterLevel = meterPeak(intBuffer.first(std::min<std::size_t>(recorded / 2, intBuffer.size())));

    // Back to the device unchanged, also when the handler throws. A handler
    // that stopped capture has closed the handle, and the device refuses this
    // harmlessly; one that restarted it may have fewer buffers now.
    const auto requeue = [this, i] {
        if (i < Buffers.size()) (void)services_.waveIn.addBuffer(hWaveIn, &Buffers[i].Header, WAVEHDR_SIZE);
    };
    std::int32_t lngLen = static_cast<std::int32_t>(recorded);
    try {
        if (GotData) GotData(intBuffer, lngLen);
    } catch (...) {
        requeue();
        throw;
    }
    requeue();
}

void WaveInRecorder::CreateNotifyWindow() {
    const Hwnd hWnd = services_.windows.createWindow("STATIC", "WAVE_IN_WINDOW");
    hWndNotify = hWnd;
    HookNotifyWindow(hWnd);
}

void WaveInRecorder::HookNotifyWindow(Hwnd hWnd) {
    hWndNotify = hWnd;
    (void)router_.sc_Subclass(hWnd, 0, 1, nullptr);
    router_.sc_WatchMessage(hWnd, platform::MM_WIM_DATA, MessageRouter::MSG_AFTER);
}

void WaveInRecorder::UnhookNotifyWindow() {
    if (hWndNotify != 0) router_.sc_UnSubclass(hWndNotify);
}

void WaveInRecorder::DestroyNotifyWindow() {
    if (hWndNotify == 0) return;
    UnhookNotifyWindow();
    // The messages that destroying sends complete the release of the routing.
    services_.windows.destroyWindow(hWndNotify);
    hWndNotify = 0;
}

}  // namespace sonivell
