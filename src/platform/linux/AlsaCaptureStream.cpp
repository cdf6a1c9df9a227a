#include "platform/linux/AlsaCaptureStream.h"

#include "platform/linux/AlsaOpenFailure.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <csignal>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace sonivell::platform::linux_ {

namespace {

// How much sound ALSA keeps for us while every buffer is out with the GUI
// thread (a stalled GUI thread of three seconds loses nothing, also while
// buffers are held back: each hand-back empties the ring into enough
// buffers for the whole interval), and how often it wakes the
// capture thread when buffers are handed back as they come: once per period
// of two capture buffers (the engine's 10240 bytes at 44.1 kHz stereo are
// 58 ms; arecord's own period is 125 ms). The period is also the sound
// server's fragment, and its source runs at the shortest fragment any client
// asks for, so each wake-up here is one of the server and of our client
// thread too. Measured on the null sink monitoring silence with the window
// on screen: one buffer a period cost 2.9 ms of CPU and 75 wake-ups a
// second, two buffers 1.7 ms and 38. The meter repaints at most ten times a
// second, so it shows the same. Held back, the thread sleeps for the
// hand-back interval instead and reads what came.
constexpr unsigned kRingMicros = 4'000'000;
constexpr unsigned kPeriodMicros = 116'100;
// The most one read takes from the device; a capture buffer larger than
// this is filled in several reads.
constexpr std::size_t kReadBufferBytes = 65536;
// readIntoQueue's answer when no buffer is queued.
constexpr long kNoBuffer = -100000;
// A device that keeps waking us without giving frames is polled at most
// 100 times a second.
constexpr int kMaxIdleWakeups = 50;
constexpr int kIdleBackoffMs = 10;
// Overruns in a row without a single frame in between mean the device is gone.
constexpr int kMaxRecoveries = 16;
// While capture should run on a device that has gone, it is looked for again
// this often (a sound server that restarts comes back by itself).
constexpr auto kReconnectInterval = std::chrono::milliseconds(1000);
// A stop waits this long for the device's next period, and at most
// kStopLimit for the capture thread in all.
constexpr int kDrainWaitMs = static_cast<int>(kPeriodMicros / 1000) + 100;
constexpr auto kStopLimit = std::chrono::milliseconds(1000);

struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct SwParamsDeleter {
    void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};
struct PcmCloser {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); }
};

// Opens a capture PCM. ALSA reads its configuration once per process, and
// whether "default" goes to the sound server is decided then: a program
// started before its sound server would never reach it. So a failed open is
// tried once more with the configuration read afresh (kept to this open only)
// when rereadConfiguration is set.
int openPcm(const std::string& name, snd_pcm_t** pcm, bool rereadConfiguration) {
    const int opened = snd_pcm_open(pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (opened >= 0 || opened == -EBUSY || !rereadConfiguration) return opened;
    snd_config_t* fresh = nullptr;
    snd_config_update_t* files = nullptr;
    if (snd_config_update_r(&fresh, &files, nullptr) < 0) return opened;
    const int reopened = snd_pcm_open_lconf(pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK, fresh);
    // An open PCM keeps nothing of the tree it was made from.
    snd_config_delete(fresh);
    if (files) snd_config_update_free(files);
    return reopened >= 0 ? reopened : opened;
}

// Swallows ALSA's own messages on the capture thread while it looks for a
// device that has gone, which would otherwise print every second.
void quietAlsa(const char*, int, const char*, int, const char*, va_list) {}

// Sets this thread's ALSA message handler; returns the previous one. Looked
// up at run time because the library's header declares it without C linkage.
snd_local_error_handler_t setLocalAlsaErrorHandler(snd_local_error_handler_t handler) {
    using Setter = snd_local_error_handler_t (*)(snd_local_error_handler_t);
    static const auto setter = reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, "snd_lib_error_set_local"));
    return setter ? setter(handler) : nullptr;
}

bool isPcm16(const WaveFormatEx& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 && f.nChannels >= 1 && f.nSamplesPerSec >= 1 &&
           f.nBlockAlign == f.nChannels * 2 &&
           f.nAvgBytesPerSec == static_cast<std::uint64_t>(f.nBlockAlign) * f.nSamplesPerSec;
}

// Sets up the PCM for the format; false when the device refuses it.
bool configure(snd_pcm_t* pcm, const WaveFormatEx& format) {
    snd_pcm_hw_params_t* rawHw = nullptr;
    if (snd_pcm_hw_params_malloc(&rawHw) < 0) return false;
    const std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter> hw(rawHw);
    if (snd_pcm_hw_params_any(pcm, hw.get()) < 0) return false;
    if (snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return false;
    if (snd_pcm_hw_params_set_format(pcm, hw.get(), SND_PCM_FORMAT_S16_LE) < 0) return false;
    if (snd_pcm_hw_params_set_channels(pcm, hw.get(), format.nChannels) < 0) return false;
    if (snd_pcm_hw_params_set_rate(pcm, hw.get(), format.nSamplesPerSec, 0) < 0) return false;
    unsigned ring = kRingMicros;
    (void)snd_pcm_hw_params_set_buffer_time_near(pcm, hw.get(), &ring, nullptr);
    unsigned period = kPeriodMicros;
    (void)snd_pcm_hw_params_set_period_time_near(pcm, hw.get(), &period, nullptr);
    if (snd_pcm_hw_params(pcm, hw.get()) < 0) return false;

    snd_pcm_uframes_t periodFrames = 0;
    snd_pcm_uframes_t ringFrames = 0;
    if (snd_pcm_get_params(pcm, &ringFrames, &periodFrames) < 0) return false;
    snd_pcm_sw_params_t* rawSw = nullptr;
    if (snd_pcm_sw_params_malloc(&rawSw) < 0) return false;
    const std::unique_ptr<snd_pcm_sw_params_t, SwParamsDeleter> sw(rawSw);
    if (snd_pcm_sw_params_current(pcm, sw.get()) < 0) return false;
    snd_pcm_uframes_t boundary = 0;
    (void)snd_pcm_sw_params_get_boundary(sw.get(), &boundary);
    // Capture begins when start() says so, never by a read.
    (void)snd_pcm_sw_params_set_start_threshold(pcm, sw.get(), boundary);
    (void)snd_pcm_sw_params_set_avail_min(pcm, sw.get(), periodFrames);
    return snd_pcm_sw_params(pcm, sw.get()) >= 0;
}

}  // namespace

MmResult AlsaCaptureStream::open(const std::string& pcmName, const WaveFormatEx& format, MessageWindows& windows,
                                 Hwnd callback, bool notify, HWaveIn handle, PcmRead read,
                                 std::unique_ptr<AlsaCaptureStream>& stream, std::string& failure) {
    stream.reset();
    failure.clear();
    if (!isPcm16(format)) return WAVERR_BADFORMAT;
    snd_pcm_t* rawPcm = nullptr;
    const int opened = openPcm(pcmName, &rawPcm, true);
    if (opened < 0) {
        failure = alsaOpenFailureText(pcmName, opened, currentAlsaSetup());
        return opened == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
    }
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(rawPcm);
    if (!configure(pcm.get(), format)) {
        failure = "the device does not record " + std::to_string(format.wBitsPerSample) + "-bit " +
                  std::to_string(format.nSamplesPerSec) + " Hz with " + std::to_string(format.nChannels) +
                  " channels: choose another device";
        return WAVERR_BADFORMAT;
    }

    const int deviceFds = std::max(0, snd_pcm_poll_descriptors_count(pcm.get()));
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) return MMSYSERR_NOMEM;

    if (!read) {
        read = [](snd_pcm_t* device, void* frames, unsigned long count) { return snd_pcm_readi(device, frames, count); };
    }
    std::unique_ptr<AlsaCaptureStream> created(new AlsaCaptureStream(pcm.release(), wakeFd, pcmName, format, windows,
                                                                      callback, notify, handle, std::move(read)));
    // Room for the descriptors the device may report later, taken now so the
    // capture loop never allocates.
    created->pollFds_.resize(1 + static_cast<std::size_t>(deviceFds) + 4);
    created->readBuffer_.resize(
        std::max<std::size_t>(created->frameBytes_, kReadBufferBytes - kReadBufferBytes % created->frameBytes_));
    try {
        created->thread_ = std::thread([s = created.get()] { s->run(); });
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    created->post(MM_WIM_OPEN, 0);
    stream = std::move(created);
    return MMSYSERR_NOERROR;
}

AlsaCaptureStream::AlsaCaptureStream(snd_pcm_t* pcm, int wakeFd, std::string pcmName, const WaveFormatEx& format,
                                     MessageWindows& windows, Hwnd callback, bool notify, HWaveIn handle,
                                     PcmRead read)
    : pcm_(pcm),
      wakeFd_(wakeFd),
      pcmName_(std::move(pcmName)),
      format_(format),
      frameBytes_(format.nBlockAlign),
      windows_(windows),
      callback_(callback),
      notify_(notify),
      handle_(handle),
      read_(std::move(read)) {}

AlsaCaptureStream::~AlsaCaptureStream() {
    {
        const std::lock_guard lock(mutex_);
        state_ = State::Closing;
    }
    wake();
    if (thread_.joinable()) thread_.join();
    snd_pcm_close(pcm_);
    ::close(wakeFd_);
}

// ---- GUI thread ----

MmResult AlsaCaptureStream::prepareHeader(WaveHdr* header) {
    const std::lock_guard lock(mutex_);
    // A buffer must hold at least one frame, or it could never be filled.
    if (!header->lpData || header->dwBufferLength < frameBytes_) return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MmResult AlsaCaptureStream::unprepareHeader(WaveHdr* header) {
    const std::lock_guard lock(mutex_);
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MmResult AlsaCaptureStream::addBuffer(WaveHdr* header) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(mutex_);
        if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        header->dwBytesRecorded = 0;
        header->lpNext = nullptr;
        if (tail_) {
            tail_->lpNext = header;
        } else {
            head_ = header;
        }
        tail_ = header;
        // With buffers still queued the thread is busy with them or waits for
        // the device: waking it would cost a wake-up and change nothing.
        wasEmpty = head_ == header;
    }
    // It waits for a buffer: the device holds sound for this one already.
    if (wasEmpty) wake();
    return MMSYSERR_NOERROR;
}

MmResult AlsaCaptureStream::start() {
    {
        const std::lock_guard lock(mutex_);
        state_ = State::Running;
        readAt_ = std::chrono::steady_clock::now();
        heldAtRead_ = 0;
    }
    wake();
    return MMSYSERR_NOERROR;
}

MmResult AlsaCaptureStream::stop() {
    std::unique_lock lock(mutex_);
    if (state_ != State::Running) return MMSYSERR_NOERROR;
    state_ = State::Draining;
    lock.unlock();
    wake();
    lock.lock();
    if (!drained_.wait_for(lock, kStopLimit, [this] { return state_ != State::Draining; })) {
        // The capture thread is stuck in the device: what it reads from now
        // on belongs to no buffer.
        state_ = State::Stopped;
        ++queueGeneration_;
        if (head_ && head_->dwBytesRecorded > 0) completeHeadLocked();
    }
    return MMSYSERR_NOERROR;
}

MmResult AlsaCaptureStream::reset() {
    {
        const std::lock_guard lock(mutex_);
        state_ = State::Stopped;
        ++queueGeneration_;
        while (head_) completeHeadLocked();
        framesRead_ = 0;
        heldAtRead_ = 0;
    }
    wake();
    return MMSYSERR_NOERROR;
}

MmResult AlsaCaptureStream::setHandBackInterval(std::chrono::milliseconds interval) {
    if (interval.count() < 0) return MMSYSERR_INVALPARAM;
    {
        const std::lock_guard lock(mutex_);
        handBack_ = interval;
    }
    // A thread asleep for the old interval takes up the new one at once.
    wake();
    return MMSYSERR_NOERROR;
}

std::chrono::milliseconds AlsaCaptureStream::handBackInterval() noexcept {
    const std::lock_guard lock(mutex_);
    return handBack_;
}

std::uint64_t AlsaCaptureStream::position() {
    const std::lock_guard lock(mutex_);
    std::uint64_t frames = framesRead_ + heldAtRead_;
    if (state_ == State::Running && !deviceLost()) {
        const auto since = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - readAt_);
        frames += static_cast<std::uint64_t>(std::max<std::int64_t>(since.count(), 0)) * format_.nSamplesPerSec / 1'000'000;
    }
    return frames;
}

bool AlsaCaptureStream::hasQueuedBuffers() {
    const std::lock_guard lock(mutex_);
    return head_ != nullptr;
}

void AlsaCaptureStream::announceClose() { post(MM_WIM_CLOSE, 0); }

// ---- both threads ----

void AlsaCaptureStream::completeHeadLocked() noexcept {
    WaveHdr* done = head_;
    head_ = done->lpNext;
    if (!head_) tail_ = nullptr;
    done->lpNext = nullptr;
    done->dwFlags = (done->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    // Posted under the mutex, so the messages keep the queue's order even when
    // reset on the GUI thread hands back the rest at the same moment.
    post(MM_WIM_DATA, reinterpret_cast<LParam>(done));
}

void AlsaCaptureStream::post(UInt msg, LParam lParam) noexcept {
    if (notify_) (void)windows_.postMessage(callback_, msg, handle_, lParam);
}

void AlsaCaptureStream::wake() noexcept {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

AlsaCaptureStream::State AlsaCaptureStream::state() noexcept {
    const std::lock_guard lock(mutex_);
    return state_;
}

// ---- capture thread ----

void AlsaCaptureStream::run() noexcept {
    // Signals are for the GUI thread.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    int idleWakeups = 0;
    int recoveries = 0;
    auto lastReconnect = std::chrono::steady_clock::now() - kReconnectInterval;
    for (;;) {
        const State s = state();
        if (s == State::Closing) break;
        if (s == State::Draining) {
            drain();
            continue;
        }
        if (s == State::Stopped) {
            if (deviceRunning_) (void)snd_pcm_drop(pcm_);
            deviceRunning_ = false;
            wait(false, -1);
            continue;
        }
        if (deviceLost()) {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastReconnect >= kReconnectInterval) {
                lastReconnect = now;
                if (reconnect()) {
                    idleWakeups = 0;
                    recoveries = 0;
                    continue;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastReconnect + kReconnectInterval - now);
            wait(false, static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
            continue;
        }
        if (!deviceRunning_) {
            if (!startDevice()) {
                markLost();
                continue;
            }
            deviceRunning_ = true;
        }

        const long n = readIntoQueue();
        if (n > 0) {
            idleWakeups = 0;
            recoveries = 0;
        } else if (n == kNoBuffer) {
            // Every buffer is out; the device's ring keeps the sound meanwhile.
            wait(false, -1);
        } else if (n == 0 || n == -EAGAIN) {
            if (const auto handBack = handBackInterval(); handBack.count() > 0) {
                // Everything the device held is in the buffers: the device's
                // ring keeps what comes meanwhile, and the next read takes it.
                idleWakeups = 0;
                wait(false, static_cast<int>(handBack.count()));
            } else if (++idleWakeups > kMaxIdleWakeups) {
                wait(false, kIdleBackoffMs);
            } else {
                wait(true, -1);
            }
        } else if (n == -EPIPE) {
            xruns_.fetch_add(1, std::memory_order_relaxed);
            if (++recoveries > kMaxRecoveries) {
                markLost();
            } else {
                recoverOverrun();
            }
        } else if (n == -ESTRPIPE) {
            resumeAfterSuspend();
        } else {
            // -ENODEV, -EIO, -EBADFD...: the device has gone.
            markLost();
        }
    }
}

void AlsaCaptureStream::drain() noexcept {
    if (deviceRunning_ && !deviceLost()) {
        readAvailable();
        wait(false, 0);  // the stop's own wake-up
        wait(true, kDrainWaitMs);
        readAvailable();
    }
    {
        const std::lock_guard lock(mutex_);
        if (state_ == State::Draining) {
            // The buffer being filled comes back with what it holds; empty ones stay.
            if (head_ && head_->dwBytesRecorded > 0) completeHeadLocked();
            state_ = State::Stopped;
            ++queueGeneration_;
        }
    }
    drained_.notify_all();
}

void AlsaCaptureStream::readAvailable() noexcept {
    for (int reads = 0; reads < 64; ++reads) {
        // Only what the device holds: a longer read would wait for a period.
        const snd_pcm_sframes_t available = snd_pcm_avail(pcm_);
        if (available <= 0) return;
        if (readIntoQueue(static_cast<unsigned long>(available)) <= 0) return;
    }
}

long AlsaCaptureStream::readIntoQueue(unsigned long maxFrames) noexcept {
    std::size_t room = 0;
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(mutex_);
        if (state_ != State::Running && state_ != State::Draining) return 0;
        if (!head_) return kNoBuffer;
        for (const WaveHdr* h = head_; h && room < readBuffer_.size(); h = h->lpNext) {
            room += (h->dwBufferLength - h->dwBytesRecorded) / frameBytes_ * frameBytes_;
        }
        generation = queueGeneration_;
    }
    room = std::min({room, readBuffer_.size(), static_cast<std::size_t>(std::min<unsigned long>(maxFrames, room / frameBytes_)) * frameBytes_});
    const snd_pcm_sframes_t n = read_(pcm_, readBuffer_.data(), room / frameBytes_);
    if (n <= 0) return static_cast<long>(n);
    // What the device captured and still holds (for a sound server, also
    // what it has not sent yet): the frames read end that long ago.
    snd_pcm_sframes_t held = 0;
    if (snd_pcm_delay(pcm_, &held) < 0 || held < 0) held = 0;

    const std::lock_guard lock(mutex_);
    framesRead_ += static_cast<std::uint64_t>(n);
    heldAtRead_ = static_cast<std::uint64_t>(held);
    readAt_ = std::chrono::steady_clock::now();
    // Stopped or reset meanwhile: the buffers went back without these frames.
    if ((state_ != State::Running && state_ != State::Draining) || generation != queueGeneration_) {
        return static_cast<long>(n);
    }
    // Only the capture thread takes buffers off the queue while it runs, and
    // the GUI thread only adds at the tail, so the room measured above is
    // still there.
    std::size_t left = static_cast<std::size_t>(n) * frameBytes_;
    const std::uint8_t* from = readBuffer_.data();
    while (left > 0 && head_) {
        WaveHdr& header = *head_;
        const std::size_t fits = (header.dwBufferLength - header.dwBytesRecorded) / frameBytes_ * frameBytes_;
        const std::size_t bytes = std::min(left, fits);
        std::memcpy(header.lpData + header.dwBytesRecorded, from, bytes);
        header.dwBytesRecorded += static_cast<std::uint32_t>(bytes);
        from += bytes;
        left -= bytes;
        if (header.dwBufferLength - header.dwBytesRecorded < frameBytes_) completeHeadLocked();
    }
    return static_cast<long>(n);
}

bool AlsaCaptureStream::startDevice() noexcept {
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(pcm_) < 0) return false;
    return snd_pcm_start(pcm_) >= 0;
}

void AlsaCaptureStream::recoverOverrun() noexcept {
    if (snd_pcm_prepare(pcm_) < 0 || snd_pcm_start(pcm_) < 0) markLost();
}

void AlsaCaptureStream::resumeAfterSuspend() noexcept {
    int r = 0;
    while ((r = snd_pcm_resume(pcm_)) == -EAGAIN) {
        wait(false, 100);
        if (state() != State::Running) return;
    }
    if (r < 0) recoverOverrun();
}

bool AlsaCaptureStream::reconnect() noexcept {
    // Only the configuration already in use: one read afresh while a sound
    // server restarts could hand us the sound card from under the server.
    const snd_local_error_handler_t previous = setLocalAlsaErrorHandler(&quietAlsa);
    snd_pcm_t* fresh = nullptr;
    const int opened = openPcm(pcmName_, &fresh, false);
    setLocalAlsaErrorHandler(previous);
    if (opened < 0) return false;
    // The descriptors must fit the room taken at open.
    if (!configure(fresh, format_) ||
        static_cast<std::size_t>(std::max(0, snd_pcm_poll_descriptors_count(fresh))) > pollFds_.size() - 1) {
        snd_pcm_close(fresh);
        return false;
    }
    snd_pcm_close(pcm_);
    pcm_ = fresh;
    deviceRunning_ = false;
    {
        // Nothing was captured while it was gone.
        const std::lock_guard lock(mutex_);
        readAt_ = std::chrono::steady_clock::now();
        heldAtRead_ = 0;
    }
    lost_.store(false, std::memory_order_relaxed);
    return true;
}

void AlsaCaptureStream::markLost() noexcept {
    {
        // What the buffer being filled holds was captured before the device
        // went: it comes back now, in its place in time, not at a stop long
        // after (when the file it belongs to may have closed).
        const std::lock_guard lock(mutex_);
        if (state_ == State::Running && head_ && head_->dwBytesRecorded > 0) completeHeadLocked();
    }
    lost_.store(true, std::memory_order_relaxed);
    if (deviceRunning_) (void)snd_pcm_drop(pcm_);
    deviceRunning_ = false;
}

void AlsaCaptureStream::wait(bool withDevice, int timeoutMs) noexcept {
    pollFds_[0] = pollfd{wakeFd_, POLLIN, 0};
    int deviceFds = 0;
    if (withDevice) {
        deviceFds = std::max(0, snd_pcm_poll_descriptors(pcm_, &pollFds_[1], static_cast<unsigned>(pollFds_.size() - 1)));
    }
    const int ready = ::poll(pollFds_.data(), static_cast<nfds_t>(1 + deviceFds), timeoutMs);
    if (ready > 0 && (pollFds_[0].revents & POLLIN)) {
        std::uint64_t count = 0;
        (void)!::read(wakeFd_, &count, sizeof count);
    }
    if (ready > 0 && deviceFds > 0) {
        // Lets the plugin take note of what woke us; the next read says what it was.
        unsigned short revents = 0;
        (void)snd_pcm_poll_descriptors_revents(pcm_, &pollFds_[1], static_cast<unsigned>(deviceFds), &revents);
    }
}

}  // namespace sonivell::platform::linux_
