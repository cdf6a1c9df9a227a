#include "capture/WaveInRecorder.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <stdexcept>

#include "capture/StartFailure.h"
#include "common/LevelMath.h"
#include "platform/EventLoop.h"
#include "platform/MessageWindows.h"

namespace sonivell {

using platform::Hwnd;
using platform::LParam;
using platform::LResult;
using platform::MMSYSERR_NOERROR;
using platform::MmResult;
using platform::UInt;
using platform::WAVEHDR_SIZE;
using platform::WaveHdr;
using platform::WParam;

namespace {

// The capture format for a sample rate and a channel count: 16-bit PCM.
WaveFormatEx captureFormat(std::int32_t samplerate, std::int16_t channels) {
    const std::int32_t blockAlign = static_cast<std::int32_t>(channels) * (16 / 8);
    if (blockAlign > std::numeric_limits<std::int16_t>::max()) {
        throw std::overflow_error("Overflow: " + std::to_string(channels) +
                                  " channels do not fit a 16-bit block alignment");
    }
    const std::int64_t avgBytesPerSec = static_cast<std::int64_t>(blockAlign) * samplerate;
    if (avgBytesPerSec > std::numeric_limits<std::int32_t>::max() ||
        avgBytesPerSec < std::numeric_limits<std::int32_t>::min()) {
        throw std::overflow_error("Overflow: " + std::to_string(samplerate) + " samples per second x " +
                                  std::to_string(blockAlign) + " bytes per frame does not fit 32 bits");
    }
    // The record's fields are unsigned; negative values go to the device as
    // they are, and the device refuses them.
    WaveFormatEx format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<std::uint16_t>(channels);
    format.nSamplesPerSec = static_cast<std::uint32_t>(samplerate);
    format.nAvgBytesPerSec = static_cast<std::uint32_t>(static_cast<std::int32_t>(avgBytesPerSec));
    format.nBlockAlign = static_cast<std::uint16_t>(blockAlign);
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return format;
}

}  // namespace

WaveInRecorder::WaveInRecorder(CaptureServices services)
    : services_(services),
      router_("WaveInRecorder", *this, services.windows, services.boxes, services.log),
      mixer_(services.mixer) {}

WaveInRecorder::~WaveInRecorder() {
    // An owner being destroyed is not called back: it stops capture itself
    // when it wants what the device still holds.
    gotData_ = nullptr;
    if (IsRecording()) StopRecord();
    // The mixer selection closes its mixer as the members go.
}

bool WaveInRecorder::StartRecord(std::int32_t samplerate, std::int16_t Channels) {
    // Bad settings are the caller's error and are raised before anything is
    // opened, so nothing is left behind.
    if (bufferCount_ < 1) {
        throw std::invalid_argument("BufferCount must be at least 1 (is " + std::to_string(bufferCount_) + ")");
    }
    if (bufferSize_ < 1) {
        throw std::invalid_argument("BufferSize must be at least 1 (is " + std::to_string(bufferSize_) + ")");
    }
    const WaveFormatEx format = captureFormat(samplerate, Channels);
    // Rebuilding the buffers under a running device would pull its memory away.
    if (IsRecording()) {
        startFailure_ = "Monitoring runs already";
        return false;
    }
    startFailure_.clear();

    // Every buffer's memory is taken here, once per capture; an odd size is
    // rounded up so the device never writes past the samples.
    const std::size_t sampleCount = (static_cast<std::size_t>(bufferSize_) + 1) / 2;
    buffers_.clear();
    buffers_.resize(static_cast<std::size_t>(bufferCount_));
    for (CaptureBuffer& buffer : buffers_) buffer.samples.assign(sampleCount, 0);
    meterLevel_ = 0;
    next_ = 0;
    deliveredFrames_ = 0;
    frameBytes_ = format.nBlockAlign;
    frameRate_ = format.nSamplesPerSec;

    CreateNotifyWindow();

    platform::WaveIn& waveIn = services_.waveIn;
    // No device selected (-1) opens the default input.
    const auto deviceId = static_cast<UInt>(mixer_.device());
    const MmResult opened = waveIn.open(&device_, deviceId, format, notifyWindow_, 0, platform::CALLBACK_WINDOW);
    if (opened != MMSYSERR_NOERROR) {
        device_ = 0;
        DestroyNotifyWindow();
        startFailure_ = StartFailureText(SelectedDeviceName(), opened, waveIn.openFailure());
        return false;
    }

    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        WaveHdr& header = buffers_[i].header;
        header = WaveHdr{};
        header.lpData = reinterpret_cast<char*>(buffers_[i].samples.data());
        header.dwBufferLength = static_cast<std::uint32_t>(bufferSize_);
        header.dwUser = i;
        if (const MmResult prepared = waveIn.prepareHeader(device_, &header, WAVEHDR_SIZE);
            prepared != MMSYSERR_NOERROR) {
            for (std::size_t j = i; j-- > 0;) (void)waveIn.unprepareHeader(device_, &buffers_[j].header, WAVEHDR_SIZE);
            (void)waveIn.close(device_);
            device_ = 0;
            DestroyNotifyWindow();
            startFailure_ = StartFailureText(SelectedDeviceName(), prepared, {});
            return false;
        }
    }

    // A device that cannot hold buffers back hands each back as it fills.
    if (handBack_.count() > 0) (void)waveIn.setHandBackInterval(device_, handBack_);
    if (const MmResult started = waveIn.start(device_); started != MMSYSERR_NOERROR) {
        for (CaptureBuffer& buffer : buffers_) (void)waveIn.unprepareHeader(device_, &buffer.header, WAVEHDR_SIZE);
        (void)waveIn.close(device_);
        device_ = 0;
        DestroyNotifyWindow();
        startFailure_ = StartFailureText(SelectedDeviceName(), started, {});
        return false;
    }

    // The device is started before any buffer is queued; what it captures in
    // between waits in its own ring.
    for (CaptureBuffer& buffer : buffers_) (void)waveIn.addBuffer(device_, &buffer.header, WAVEHDR_SIZE);
    return true;
}

std::string WaveInRecorder::SelectedDeviceName() const {
    // The default input is no device of the list: nothing to ask.
    return mixer_.device() < 0 ? std::string() : DeviceName(mixer_.device());
}

bool WaveInRecorder::StopRecord() {
    if (device_ != 0) {
        platform::WaveIn& waveIn = services_.waveIn;
        (void)waveIn.stop(device_);
        // Everything captured is in the buffers now. Those the device has
        // handed back go to the owner in queue order, whether or not their
        // message has come yet; the message that comes later finds them
        // delivered. GotData may stop capture itself (a write error).
        std::exception_ptr failure;
        stopping_ = true;
        for (std::size_t k = 0; k < buffers_.size() && device_ != 0 && !failure; ++k) {
            if (!(buffers_[next_].header.dwFlags & platform::WHDR_DONE)) break;
            try {
                Deliver(next_);
            } catch (...) {
                // The stop goes on; the failure is the owner's to report.
                failure = std::current_exception();
            }
        }
        stopping_ = false;
        if (device_ != 0) CloseDevice();
        if (failure) {
            DestroyNotifyWindow();
            std::rethrow_exception(failure);
        }
    }
    // The empty buffers that reset handed back arrive after this and find no
    // routing.
    DestroyNotifyWindow();
    return true;
}

void WaveInRecorder::CloseDevice() {
    platform::WaveIn& waveIn = services_.waveIn;
    (void)waveIn.reset(device_);
    // The buffers that were built, even if BufferCount has changed since.
    for (CaptureBuffer& buffer : buffers_) (void)waveIn.unprepareHeader(device_, &buffer.header, WAVEHDR_SIZE);
    (void)waveIn.close(device_);
    device_ = 0;
}

void WaveInRecorder::SetHandBackInterval(std::chrono::milliseconds interval) {
    handBack_ = std::max(interval, std::chrono::milliseconds(0));
    if (device_ != 0) (void)services_.waveIn.setHandBackInterval(device_, handBack_);
}

void WaveInRecorder::JustMonitor() { services_.loop.processPendingEvents(); }

RoutedMethod WaveInRecorder::routedMethod(int ordinal) {
    if (ordinal != 1) return {};
    return [this](bool before, bool& handled, LResult& result, Hwnd window, UInt message, WParam wParam,
                  LParam lParam, std::intptr_t& userValue) {
        OnNotifyMessage(before, handled, result, window, message, wParam, lParam, userValue);
    };
}

void WaveInRecorder::OnNotifyMessage(bool, bool&, LResult&, Hwnd, UInt message, WParam, LParam lParam,
                                     std::intptr_t&) {
    if (message != platform::MM_WIM_DATA) return;
    // Only a header of one of our own buffers is read; anything else is ignored.
    const auto* returned = reinterpret_cast<const WaveHdr*>(lParam);
    std::size_t i = 0;
    while (i < buffers_.size() && &buffers_[i].header != returned) ++i;
    if (i == buffers_.size()) return;
    // Delivered already, by a stop that did not wait for the message.
    if (!(buffers_[i].header.dwFlags & platform::WHDR_DONE)) return;
    Deliver(i);
}

void WaveInRecorder::Deliver(std::size_t i) {
    next_ = (i + 1) % buffers_.size();
    const WaveHdr local = buffers_[i].header;
    std::span<std::int16_t> samples(buffers_[i].samples);
    const std::uint32_t recorded = std::min<std::uint32_t>(local.dwBytesRecorded, local.dwBufferLength);
    // The trigger's own peak, over the recorded samples.
    meterLevel_ = sonivell::MeterLevel(samples.first(std::min<std::size_t>(recorded / 2, samples.size())));
    // How much the device has captured after this buffer's last frame.
    deliveredFrames_ += recorded / std::max<std::uint32_t>(frameBytes_, 1);
    std::uint64_t position = 0;
    const bool known = services_.waveIn.getPosition(device_, position) == MMSYSERR_NOERROR;
    const std::uint64_t after = known && position > deliveredFrames_ ? position - deliveredFrames_ : 0;
    capturedAgo_ = std::chrono::microseconds(static_cast<std::int64_t>(after * 1'000'000 / std::max<std::uint32_t>(frameRate_, 1)));

    // Back to the device unchanged, also when the handler throws. A handler
    // that stopped capture has closed the handle, and the device refuses this
    // harmlessly; one that restarted it may have fewer buffers now. While
    // stopping, the buffer stays here, marked as delivered.
    const auto requeue = [this, i] {
        capturedAgo_ = std::chrono::microseconds(0);
        if (i >= buffers_.size()) return;
        if (stopping_) {
            buffers_[i].header.dwFlags &= ~platform::WHDR_DONE;
        } else {
            (void)services_.waveIn.addBuffer(device_, &buffers_[i].header, WAVEHDR_SIZE);
        }
    };
    std::int32_t bytesRecorded = static_cast<std::int32_t>(recorded);
    try {
        if (gotData_) gotData_(samples, bytesRecorded);
    } catch (...) {
        requeue();
        throw;
    }
    requeue();
}

void WaveInRecorder::CreateNotifyWindow() {
    const Hwnd window = services_.windows.createWindow("STATIC", "WAVE_IN_WINDOW");
    notifyWindow_ = window;
    HookNotifyWindow(window);
}

void WaveInRecorder::HookNotifyWindow(Hwnd window) {
    notifyWindow_ = window;
    (void)router_.sc_Subclass(window, 0, 1, nullptr);
    router_.sc_WatchMessage(window, platform::MM_WIM_DATA, MessageRouter::MSG_AFTER);
}

void WaveInRecorder::UnhookNotifyWindow() {
    if (notifyWindow_ != 0) router_.sc_UnSubclass(notifyWindow_);
}

void WaveInRecorder::DestroyNotifyWindow() {
    if (notifyWindow_ == 0) return;
    UnhookNotifyWindow();
    // The messages that destroying sends complete the release of the routing.
    services_.windows.destroyWindow(notifyWindow_);
    notifyWindow_ = 0;
}

// ---- Devices ----

std::int32_t WaveInRecorder::DeviceCount() const {
    return static_cast<std::int32_t>(services_.waveIn.getNumDevs());
}

std::string WaveInRecorder::DeviceName(std::int32_t index) const {
    platform::WaveInCaps caps;
    if (services_.waveIn.getDevCaps(static_cast<UInt>(index), caps) != MMSYSERR_NOERROR) return "";
    const auto zero = caps.szPname.find('\0');
    return zero == std::string::npos ? caps.szPname : caps.szPname.substr(0, zero);
}

std::int32_t WaveInRecorder::DefaultDevice() const {
    UInt device = 0;
    if (services_.waveIn.getPreferredDevice(device) != MMSYSERR_NOERROR) return -1;
    return device < static_cast<UInt>(DeviceCount()) ? static_cast<std::int32_t>(device) : -1;
}

bool WaveInRecorder::SelectDevice(std::int32_t index) {
    if (index < 0 || index > DeviceCount() - 1) return false;
    return mixer_.select(index);
}

}  // namespace sonivell
