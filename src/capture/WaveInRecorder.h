#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "capture/CaptureServices.h"
#include "capture/MessageRouter.h"
#include "platform/Mixer.h"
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
    // One filled buffer: intBuffer is the buffer's own sample array, whole
    // (BufferSize/2 elements, rounded up), not a copy; lngLen is the number of
    // bytes the device wrote from element 0. The buffer goes back to the device
    // when the handler returns: copy what you need. Writing lngLen has no effect.
    using GotDataHandler = std::function<void(std::span<std::int16_t> intBuffer, std::int32_t& lngLen)>;

    // Nothing is opened. The services must outlive the engine.
    explicit WaveInRecorder(CaptureServices services);
    // Stops capture when it runs, then closes the mixer.
    ~WaveInRecorder() override;
    WaveInRecorder(const WaveInRecorder&) = delete;
    WaveInRecorder& operator=(const WaveInRecorder&) = delete;

    // ---- Capture ----

    // Opens the selected device (DeviceIndex; -1 = the default input) and
    // starts capture. False, with everything undone, when the device refuses.
    // Throws std::invalid_argument for a BufferCount or BufferSize below 1 and
    // std::overflow_error for a byte rate that does not fit 32 bits, before
    // anything is opened.
    [[nodiscard]] bool StartRecord(std::int32_t samplerate, std::int16_t Channels);
    // Stops and closes capture; always true.
    bool StopRecord();
    [[nodiscard]] bool IsRecording() const { return hWaveIn != 0; }

    // Used by the next StartRecord; change them only while stopped.
    [[nodiscard]] std::int32_t BufferCount() const { return m_BufferCount; }
    void SetBufferCount(std::int32_t value) { m_BufferCount = value; }
    [[nodiscard]] std::int32_t BufferSize() const { return m_BufferSize; }
    void SetBufferSize(std::int32_t value) { m_BufferSize = value; }

    // The owner's GotData handler (empty = buffers are returned unseen).
    void SetGotData(GotDataHandler handler) { GotData = std::move(handler); }

    // The meter refresh of the level tick: lets pending messages run once, so
    // buffers already announced are delivered inside this call. The meter
    // itself reads MeterLevel afterwards.
    void JustMonitor();
    // Peak of the latest delivered buffer (largest absolute sample of its
    // recorded bytes, any channel) on the threshold's scale, 0 to 1024;
    // 0 before the first buffer of a capture.
    [[nodiscard]] std::int32_t MeterLevel() const { return m_MeterLevel; }

    // The notification window while it exists, else 0.
    [[nodiscard]] platform::Hwnd NotifyWindow() const { return hWndNotify; }
    // The routing component built into the engine.
    [[nodiscard]] MessageRouter& Router() { return router_; }

    // ---- Devices, mixer lines and input volume ----
    // (declared and implemented by the devices part, WaveInRecorderMixer.cpp)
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
    [[nodiscard]] std::int32_t SelectedDevice() const { return DeviceIndex; }

    [[nodiscard]] std::int32_t MixerLineCount() const;
    [[nodiscard]] std::string MixerLineName(std::int32_t index) const;
    // Component type of a line (0x1003 microphone, 0x1002 line, 0x1000
    // other); index -1 means the selected line.
    [[nodiscard]] std::int32_t MixerLineType(std::int32_t index) const;
    // Makes line index the recorded one; index -1 records none. False when
    // the device has no selector or index is not a line.
    [[nodiscard]] bool SelectMixerLine(std::int32_t index);
    [[nodiscard]] std::int32_t SelectedMixerLine() const;
    // The selected line's input volume, 0 to 65535 (channel 0 on reading;
    // writing sets every channel).
    [[nodiscard]] std::int32_t MixerLineVolume() const;
    void SetMixerLineVolume(std::int32_t Volume);

    // ---- end of devices, mixer lines and input volume ----

    // Routed messages of the notification window; ordinal 1.
    RoutedMethod routedMethod(int ordinal) override;

private:
    struct CaptureBuffer {
        platform::WaveHdr Header;
        std::vector<std::int16_t> Samples;
    };

    void CreateNotifyWindow();
    void HookNotifyWindow(platform::Hwnd hWnd);
    void UnhookNotifyWindow();
    void DestroyNotifyWindow();

    // The buffer return: the handler the routing calls for every routed message.
    void OnNotifyMessage(bool bBefore, bool& bHandled, platform::LResult& lReturn, platform::Hwnd hWnd,
                         platform::UInt uMsg, platform::WParam wParam, platform::LParam lParam,
                         std::intptr_t& lParamUser);

    CaptureServices services_;
    MessageRouter router_;
    GotDataHandler GotData;

    std::int32_t DeviceIndex = -1;  // wave-in device chosen by SelectDevice; -1 = the default input
    std::int32_t m_BufferSize = 10240;
    std::int32_t m_BufferCount = 5;
    std::vector<CaptureBuffer> Buffers;  // rebuilt by every StartRecord; headers must not move
    platform::HWaveIn hWaveIn = 0;       // open device; 0 while stopped
    platform::Hwnd hWndNotify = 0;       // notification window; 0 when none
    std::int32_t m_MeterLevel = 0;

    // Mixer of the selected device (devices part); 0 when none is open.
    std::uintptr_t hMixer = 0;

    // ---- Devices, mixer lines and input volume: private members ----

    // A volume value per channel, as the engine keeps it: channel 0, channel 1.
    struct VolumeRecord {
        std::uint32_t channel0 = 0;
        std::uint32_t channel1 = 0;
    };

    // Index of the recording destination of the open mixer, or -1.
    [[nodiscard]] std::int32_t RecordingDestination() const;
    [[nodiscard]] std::uint32_t MixerDestinationCount(platform::HMixer hmx) const;
    [[nodiscard]] std::uint32_t DestinationLineType(platform::HMixer hmx, std::uint32_t d) const;
    [[nodiscard]] std::uint32_t DestinationSourceCount(platform::HMixer hmx, std::uint32_t d) const;
    [[nodiscard]] std::string SourceLineName(platform::HMixer hmx, std::uint32_t d, std::uint32_t s) const;
    [[nodiscard]] std::uint32_t SourceLineType(platform::HMixer hmx, std::uint32_t d, std::uint32_t s) const;
    [[nodiscard]] std::uint32_t LineControlID(platform::HMixer hmx, std::uint32_t componentType,
                                              std::uint32_t controlType, std::uint32_t lineID) const;
    [[nodiscard]] VolumeRecord GetSourceVolume(platform::HMixer hmx, std::uint32_t d, std::uint32_t s) const;
    void SetSourceVolume(platform::HMixer hmx, std::uint32_t d, std::uint32_t s, const VolumeRecord& volume);
    [[nodiscard]] bool SelectMuxItem(platform::HMixer hmx, std::int32_t item);
    [[nodiscard]] std::int32_t SelectedMuxItem(platform::HMixer hmx) const;
    void CloseMixer();

    // Closes the mixer when the engine goes, after the destructor has
    // stopped capture (members go after the destructor's body).
    struct MixerCloser {
        WaveInRecorder* owner;  // not owned: the engine this member belongs to
        ~MixerCloser() { owner->CloseMixer(); }
    };
    MixerCloser m_MixerCloser{this};

    // ---- end of devices, mixer lines and input volume: private members ----
};

}  // namespace sonivell
