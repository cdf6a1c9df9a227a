#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

#include "platform/MessageWindows.h"
#include "platform/WaveIn.h"

typedef struct _snd_pcm snd_pcm_t;

namespace sonivell::platform::linux_ {

// How the capture thread reads frames from the device, with the arguments and
// result of snd_pcm_readi (the frames read, or a negative ALSA error). A test
// can stand in between to make a read fail the way a real device does.
using PcmRead = std::function<long(snd_pcm_t* pcm, void* frames, unsigned long count)>;

// One open ALSA capture PCM and the thread that reads it into the queued
// buffers. The GUI thread calls every public member; the capture thread only
// reads the device into a buffer of its own, copies that into the head of the
// queue and posts MM_WIM_DATA. Both meet under one mutex that is held only for
// the queue and the copy, never across a device call or a wait, so the GUI
// thread is not held up by the device.
class AlsaCaptureStream {
public:
    // Opens the PCM for the format and starts the (idle) capture thread, which
    // reads through read (snd_pcm_readi when empty). On failure returns the
    // wave-in error, leaves stream empty and says why in failure.
    static MmResult open(const std::string& pcmName, const WaveFormatEx& format, MessageWindows& windows,
                         Hwnd callback, bool notify, HWaveIn handle, PcmRead read,
                         std::unique_ptr<AlsaCaptureStream>& stream, std::string& failure);
    // Ends the capture thread and closes the PCM.
    ~AlsaCaptureStream();
    AlsaCaptureStream(const AlsaCaptureStream&) = delete;
    AlsaCaptureStream& operator=(const AlsaCaptureStream&) = delete;

    MmResult prepareHeader(WaveHdr* header);
    MmResult unprepareHeader(WaveHdr* header);
    MmResult addBuffer(WaveHdr* header);
    MmResult start();
    // Has the capture thread read what the device holds, and its next period
    // (the sound server sends a period at a time, so that one holds the
    // moment of the stop), into the queued buffers, then hands back every
    // buffer that holds frames. Waits for that, never longer than a second:
    // a capture thread stuck in a device call is left behind as before.
    MmResult stop();
    MmResult reset();
    [[nodiscard]] bool hasQueuedBuffers();
    // Frames captured since the open or the last reset: those read, those
    // the device held at the last read, and what it has captured since.
    [[nodiscard]] std::uint64_t position();
    // 0: buffers are handed back as the device delivers them, the thread
    // woken by the device once a period (two buffers of the engine).
    // Longer: the thread sleeps that long, then reads everything the device
    // holds into the queued buffers at once.
    MmResult setHandBackInterval(std::chrono::milliseconds interval);
    // Posts MM_WIM_CLOSE; called once, just before the stream goes.
    void announceClose();

    [[nodiscard]] std::uint64_t xrunCount() const { return xruns_.load(std::memory_order_relaxed); }
    // True while the device is gone; the capture thread looks for it again
    // every second while capture should run, and carries on when it is back.
    [[nodiscard]] bool deviceLost() const { return lost_.load(std::memory_order_relaxed); }

private:
    enum class State { Stopped, Running, Draining, Closing };

    AlsaCaptureStream(snd_pcm_t* pcm, int wakeFd, std::string pcmName, const WaveFormatEx& format,
                      MessageWindows& windows, Hwnd callback, bool notify, HWaveIn handle, PcmRead read);

    void run() noexcept;
    // Reads what the device holds, at most what the queued buffers have room
    // for and at most maxFrames, in one read, and copies it into them in
    // order, handing back each that fills; the frames read, or a negative
    // ALSA error.
    long readIntoQueue(unsigned long maxFrames = ~0UL) noexcept;
    // A stop: what the device holds into the buffers, then every buffer with
    // frames handed back.
    void drain() noexcept;
    // Reads until the device holds nothing more (or the buffers are full).
    void readAvailable() noexcept;
    std::chrono::milliseconds handBackInterval() noexcept;
    bool startDevice() noexcept;
    void recoverOverrun() noexcept;
    void resumeAfterSuspend() noexcept;
    void markLost() noexcept;
    // Opens the device again after it has gone; true when it is back.
    bool reconnect() noexcept;
    // Sleeps until woken, until the device is ready (withDevice) or until
    // timeoutMs has passed (-1 = no limit).
    void wait(bool withDevice, int timeoutMs) noexcept;
    void wake() noexcept;
    State state() noexcept;
    // Hands the head buffer back; mutex_ held.
    void completeHeadLocked() noexcept;
    void post(UInt msg, LParam lParam) noexcept;

    snd_pcm_t* pcm_;  // owned; closed by the destructor; replaced only by the capture thread
    int wakeFd_;      // owned eventfd: wakes the capture thread
    const std::string pcmName_;
    const WaveFormatEx format_;
    const std::uint32_t frameBytes_;
    MessageWindows& windows_;  // not owned
    const Hwnd callback_;
    const bool notify_;
    const HWaveIn handle_;
    const PcmRead read_;  // capture thread only

    std::mutex mutex_;
    State state_ = State::Stopped;  // guarded by mutex_
    WaveHdr* head_ = nullptr;       // queue through lpNext; guarded by mutex_
    WaveHdr* tail_ = nullptr;
    // Counts stops and resets: frames read across one belong to no buffer.
    std::uint64_t queueGeneration_ = 0;  // guarded by mutex_
    std::chrono::milliseconds handBack_{0};  // guarded by mutex_
    std::condition_variable drained_;        // state_ has left Draining
    // The position: frames read, what the device still held right after the
    // latest read (its delay), and when that was.
    std::uint64_t framesRead_ = 0;                     // guarded by mutex_
    std::uint64_t heldAtRead_ = 0;                     // guarded by mutex_
    std::chrono::steady_clock::time_point readAt_{};   // guarded by mutex_

    std::vector<std::uint8_t> readBuffer_;  // capture thread only; sized once at open

    std::vector<pollfd> pollFds_;  // [0] = wake-up, then the device's; sized once at open
    std::atomic<std::uint64_t> xruns_{0};
    std::atomic<bool> lost_{false};
    bool deviceRunning_ = false;  // capture thread only
    std::thread thread_;
};

}  // namespace sonivell::platform::linux_
