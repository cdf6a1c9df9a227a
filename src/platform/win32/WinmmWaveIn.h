#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/WaveIn.h"

namespace sonivell::platform::win32 {

// Wave-in on the system's own winmm, held to our contract where winmm is
// looser (Wine's is: it opens any format through its mapper, accepts unknown
// flags, closes with buffers still queued and reuses handles). Our WaveHdr
// has the layout of WAVEHDR and goes to the system as it is.
//
// winmm announces buffers with CALLBACK_WINDOW to a message-only window of
// this object; here each is taken off our queue and posted on, as the real
// window message MM_WIM_DATA with our handle, to the caller's callback
// window. That one hop is what lets a device hold buffers back for an
// interval, count the position from what it delivered, and refuse a close
// while buffers are queued. winmm keeps little beyond the queued buffers
// (Wine about 100 ms), so buffers held back go back before the interval is
// over once three quarters of those in play are held: the caller can queue
// them again before the device runs dry. Every call belongs to the thread
// that made the object (the GUI thread), whose message loop must run.
class WinmmWaveIn final : public WaveIn {
public:
    WinmmWaveIn();
    // Resets and closes every device still open (nothing more is announced).
    ~WinmmWaveIn() override;
    WinmmWaveIn(const WinmmWaveIn&) = delete;
    WinmmWaveIn& operator=(const WinmmWaveIn&) = delete;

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
    // winmm's own words for the failed open (waveInGetErrorTextW) and what
    // to try; the caller names the device.
    [[nodiscard]] std::string openFailure() const override { return openFailure_; }
    // The reason for a result of waveInOpen, as openFailure() gives it.
    [[nodiscard]] static std::string FailureText(MmResult result, UInt devices);

    // The window procedure of the notification window (winmm's MM_WIM_DATA
    // and the hold-back timers).
    void handleMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    MmResult openDevice(HWaveIn* handle, UInt deviceId, const WaveFormatEx& format, Hwnd callback,
                        std::uintptr_t instance, std::uint32_t flags);
    struct Device {
        void* system = nullptr;  // HWAVEIN
        Hwnd callback = 0;       // 0: CALLBACK_NULL
        std::uint32_t frameBytes = 0;
        std::deque<WaveHdr*> queued;  // in winmm's queue, in order
        std::vector<WaveHdr*> held;   // handed back by winmm, not yet announced
        std::chrono::milliseconds interval{0};
        std::uint64_t delivered = 0;     // frames in buffers handed back since open or reset
        std::uint64_t systemBase = 0;    // winmm's own position at the last reset
    };

    Device* find(HWaveIn handle);
    // Takes every buffer up to and including header off the queue once winmm
    // has marked header done; false when it is not ours or not done.
    bool takeThrough(Device& device, const WaveHdr* header);
    // Takes the buffers at the head of the queue that winmm has marked done;
    // only safe once winmm has stopped filling (after its stop or reset).
    void takeDone(Device& device);
    // Picks up the announcements winmm has posted but the loop has not yet
    // delivered, so a stop or reset returns with them taken.
    void takePosted();
    // Announces the buffers held back, in queue order.
    void announce(HWaveIn handle, Device& device);
    void post(const Device& device, UInt msg, HWaveIn handle, std::intptr_t lParam);

    void* window_ = nullptr;  // HWND of the notification window; owned
    std::map<HWaveIn, Device> devices_;
    std::map<void*, HWaveIn> bySystem_;
    HWaveIn nextHandle_ = 0x7000;
    std::string openFailure_;
};

}  // namespace sonivell::platform::win32
