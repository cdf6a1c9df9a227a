#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "capture/CaptureServices.h"
#include "capture/MessageRouter.h"
#include "capture/MixerSelection.h"
#include "platform/WaveIn.h"

namespace sonivell {

// The capture engine: one wave-in device in 16-bit PCM, a ring of buffers
// cycling between the device and the owner's GotData handler, the hidden
// notification window through which the device reports filled buffers, and
// the device, recording line and input volume selection.
//
// Read properties are const members named after the property; write
// properties are Set<Property>. Everything runs on the GUI thread.
class WaveInRecorder final : public RouteOwner {
public:
    // One filled buffer: samples is the buffer's own sample array, whole
    // (BufferSize/2 elements, rounded up), not a copy (intBuffer);
    // bytesRecorded is the number of bytes the device wrote from element 0
    // (lngLen). The buffer goes back to the device when the handler returns:
    // copy what you need. Writing bytesRecorded has no effect.
    using GotDataHandler = std::function<void(std::span<std::int16_t> samples, std::int32_t& bytesRecorded)>;

    // Nothing is opened. The services must outlive the engine.
    explicit WaveInRecorder(CaptureServices services);
    // Stops capture when it runs, then closes the mixer.
    ~WaveInRecorder() override;
    WaveInRecorder(const WaveInRecorder&) = delete;
    WaveInRecorder& operator=(const WaveInRecorder&) = delete;

    // ---- Capture ----

    // Opens the selected device (SelectedDevice; -1 = the default input) and
    // starts capture. False, with everything undone, when the device refuses.
    // Throws std::invalid_argument for a BufferCount or BufferSize below 1 and
    // std::overflow_error for a byte rate that does not fit 32 bits, before
    // anything is opened.
    [[nodiscard]] bool StartRecord(std::int32_t samplerate, std::int16_t Channels);
    // Stops and closes capture; always true. What the device captured until
    // now and had not handed over yet (buffers filled, held back, and the one
    // being filled with its bytes) goes to GotData first, in queue order,
    // before this returns; no GotData comes after.
    bool StopRecord();
    [[nodiscard]] bool IsRecording() const { return device_ != 0; }
    // Why the latest StartRecord returned false, for the user: the device,
    // the system's reason and what to try; empty after one that worked.
    [[nodiscard]] const std::string& StartFailure() const { return startFailure_; }

    // Used by the next StartRecord; change them only while stopped.
    [[nodiscard]] std::int32_t BufferCount() const { return bufferCount_; }
    void SetBufferCount(std::int32_t value) { bufferCount_ = value; }
    [[nodiscard]] std::int32_t BufferSize() const { return bufferSize_; }
    void SetBufferSize(std::int32_t value) { bufferSize_ = value; }

    // How long the device may keep filled buffers before handing them back
    // together (0, the default: each as it fills). Applies at once to a
    // running capture and to every later one.
    void SetHandBackInterval(std::chrono::milliseconds interval);
    [[nodiscard]] std::chrono::milliseconds HandBackInterval() const { return handBack_; }

    // The owner's GotData handler (empty = buffers are returned unseen).
    void SetGotData(GotDataHandler handler) { gotData_ = std::move(handler); }

    // The meter refresh of the level tick: lets pending messages run once, so
    // buffers already announced are delivered inside this call. The meter
    // itself reads MeterLevel afterwards.
    void JustMonitor();
    // How long before now the last frame of the buffer being handed to
    // GotData was captured (0 outside GotData, or when the device cannot
    // tell): buffers held back arrive late.
    [[nodiscard]] std::chrono::microseconds CapturedAgo() const { return capturedAgo_; }
    // Peak of the latest delivered buffer (largest absolute sample of its
    // recorded bytes, any channel) on the threshold's scale, 0 to 1024;
    // 0 before the first buffer of a capture.
    [[nodiscard]] std::int32_t MeterLevel() const { return meterLevel_; }

    // The notification window while it exists, else 0.
    [[nodiscard]] platform::Hwnd NotifyWindow() const { return notifyWindow_; }
    // The routing component built into the engine.
    [[nodiscard]] MessageRouter& Router() { return router_; }

    // ---- Devices, mixer lines and input volume ----
    //
    // Mixer line i is source line i of the selected device's recording
    // destination. While no device is selected (no mixer open) every query
    // answers 0 or "" and every change does nothing.

    // Number of input devices and the name of one ("" for an unknown index).
    [[nodiscard]] std::int32_t DeviceCount() const;
    [[nodiscard]] std::string DeviceName(std::int32_t index) const;
    // Opens the mixer of input device index (closing the previous one first)
    // and makes it the device the next StartRecord opens. False for an
    // index out of range or a device that cannot be reached; the default
    // input is then used.
    [[nodiscard]] bool SelectDevice(std::int32_t index);
    [[nodiscard]] std::int32_t SelectedDevice() const { return mixer_.device(); }
    // The device an engine without a selected device records from (the
    // system's default input), or -1 when that is none of the listed ones.
    [[nodiscard]] std::int32_t DefaultDevice() const;

    [[nodiscard]] std::int32_t MixerLineCount() const { return mixer_.lineCount(); }
    [[nodiscard]] std::string MixerLineName(std::int32_t index) const { return mixer_.lineName(index); }
    // Component type of a line (0x1003 microphone, 0x1002 line, 0x1000
    // other); index -1 means the selected line.
    [[nodiscard]] std::int32_t MixerLineType(std::int32_t index) const { return mixer_.lineType(index); }
    // Makes line index the recorded one; index -1 records none. False when
    // the device has no selector or index is not a line.
    [[nodiscard]] bool SelectMixerLine(std::int32_t index) { return mixer_.selectLine(index); }
    [[nodiscard]] std::int32_t SelectedMixerLine() const { return mixer_.selectedLine(); }
    // The selected line's input volume, 0 to 65535 (channel 0 on reading;
    // writing sets every channel).
    [[nodiscard]] std::int32_t MixerLineVolume() const { return mixer_.volume(); }
    void SetMixerLineVolume(std::int32_t Volume) { mixer_.setVolume(Volume); }

    // ---- end of devices, mixer lines and input volume ----

    // Routed messages of the notification window; ordinal 1.
    RoutedMethod routedMethod(int ordinal) override;

private:
    struct CaptureBuffer {
        platform::WaveHdr header;           // dwUser = the buffer's index in buffers_
        std::vector<std::int16_t> samples;  // what the device writes and GotData hands over
    };

    // The selected device's name; empty for the default input.
    [[nodiscard]] std::string SelectedDeviceName() const;
    void CreateNotifyWindow();
    void HookNotifyWindow(platform::Hwnd window);
    void UnhookNotifyWindow();
    void DestroyNotifyWindow();
    // Resets, unprepares and closes the open device.
    void CloseDevice();
    // Hands buffer i, which the device has handed back, to GotData, then back
    // to the device (or, while stopping, keeps it).
    void Deliver(std::size_t i);

    // The buffer return: the handler the routing calls for every routed message.
    void OnNotifyMessage(bool before, bool& handled, platform::LResult& result, platform::Hwnd window,
                         platform::UInt message, platform::WParam wParam, platform::LParam lParam,
                         std::intptr_t& userValue);

    CaptureServices services_;
    MessageRouter router_;
    GotDataHandler gotData_;

    std::int32_t bufferSize_ = 10240;
    std::int32_t bufferCount_ = 5;
    std::chrono::milliseconds handBack_{0};
    std::vector<CaptureBuffer> buffers_;  // rebuilt by every StartRecord; headers must not move
    platform::HWaveIn device_ = 0;        // hWaveIn: the open device; 0 while stopped
    platform::Hwnd notifyWindow_ = 0;     // hWndNotify: 0 when none
    std::int32_t meterLevel_ = 0;
    // The buffer the device hands back next: they come in queue order, and
    // each goes back to the tail.
    std::size_t next_ = 0;
    bool stopping_ = false;
    std::uint64_t deliveredFrames_ = 0;  // since StartRecord
    std::uint32_t frameBytes_ = 4;
    std::uint32_t frameRate_ = 44100;
    std::chrono::microseconds capturedAgo_{0};
    std::string startFailure_;

    // The selected device and its mixer. Declared last so that it goes first
    // of the members: the destructor's body has stopped capture by then, and
    // the mixer closes after the device, as it always has.
    MixerSelection mixer_;
};

}  // namespace sonivell
