// Delivering one captured buffer on the real event loop: a device thread
// marks the head buffer done and posts MM_WIM_DATA to the notification
// window, as the ALSA capture thread does; the Qt event loop hands it through
// the routing to WaveInRecorder, which raises GotData (the handler copies the
// buffer, as the main window does) and re-queues it.
//
//   BM_PostToGotData       time from the post on the device thread to the
//                          start of GotData on the GUI thread, which sleeps in
//                          the event loop when the post comes (thread hand-off,
//                          wake-up, dispatch, routing)
//   BM_DeliveryOnGuiThread the GUI thread's work per buffer: dispatch, routing,
//                          meter peak, GotData with its copy, re-queue
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/WaveInRecorder.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimMessageBoxes.h"

namespace {

using namespace sonivell;
using namespace sonivell::platform;
using Clock = std::chrono::steady_clock;

// A device whose "capture" is a thread that hands back the head buffer on
// request, posting exactly as the ALSA capture thread posts.
class ThreadDevice final : public WaveIn {
public:
    explicit ThreadDevice(MessageWindows& windows) : windows_(windows) {}
    ~ThreadDevice() override { endThread(); }

    // Asks the device thread for one buffer; its post time goes to postedAt.
    void completeOne() {
        {
            const std::lock_guard lock(mutex_);
            ++requests_;
        }
        wake_.notify_one();
    }
    // Completes the head on the calling thread.
    void completeHere() { completeHead(); }
    std::atomic<std::int64_t> postedAt{0};

    UInt getNumDevs() override { return 1; }
    MmResult getDevCaps(UInt, WaveInCaps& caps) override {
        caps.szPname = "Bench";
        return MMSYSERR_NOERROR;
    }
    MmResult open(HWaveIn* h, UInt, const WaveFormatEx&, Hwnd callback, std::uintptr_t, std::uint32_t) override {
        callback_ = callback;
        *h = 1;
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return MMSYSERR_NOERROR;
    }
    MmResult prepareHeader(HWaveIn, WaveHdr* p, UInt) override {
        p->dwFlags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    MmResult unprepareHeader(HWaveIn, WaveHdr* p, UInt) override {
        p->dwFlags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    MmResult addBuffer(HWaveIn h, WaveHdr* p, UInt) override {
        if (h != 1) return MMSYSERR_INVALHANDLE;
        const std::lock_guard lock(mutex_);
        p->dwFlags = (p->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        queue_.push_back(p);
        return MMSYSERR_NOERROR;
    }
    MmResult start(HWaveIn) override { return MMSYSERR_NOERROR; }
    MmResult stop(HWaveIn) override { return MMSYSERR_NOERROR; }
    MmResult reset(HWaveIn) override {
        const std::lock_guard lock(mutex_);
        queue_.clear();
        return MMSYSERR_NOERROR;
    }
    MmResult close(HWaveIn) override {
        endThread();
        return MMSYSERR_NOERROR;
    }
    // Hands every buffer back as it fills: the cost measured is per buffer.
    MmResult setHandBackInterval(HWaveIn, std::chrono::milliseconds) override { return MMSYSERR_NOERROR; }
    // Knows nothing of time: every buffer counts as just captured.
    MmResult getPosition(HWaveIn, std::uint64_t&) override { return MMSYSERR_NOTSUPPORTED; }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return requests_ > 0 || !running_; });
            if (!running_) return;
            --requests_;
            lock.unlock();
            // Like a real period, the buffer completes while the GUI thread sleeps.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            completeHead();
            lock.lock();
        }
    }
    void completeHead() {
        WaveHdr* head = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            head = queue_.front();
            queue_.pop_front();
        }
        head->dwBytesRecorded = head->dwBufferLength;
        head->dwFlags = (head->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        postedAt.store(Clock::now().time_since_epoch().count());
        windows_.postMessage(callback_, MM_WIM_DATA, 1, reinterpret_cast<LParam>(head));
    }
    void endThread() {
        {
            const std::lock_guard lock(mutex_);
            running_ = false;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    MessageWindows& windows_;
    Hwnd callback_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WaveHdr*> queue_;
    int requests_ = 0;
    bool running_ = false;
    std::thread thread_;
};

}  // namespace

namespace {

struct Engine {
    Engine() {
        static int argc = 1;
        static char name[] = "capture_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        recorder.SetGotData([this](std::span<std::int16_t> intBuffer, std::int32_t&) {
            gotAt = Clock::now().time_since_epoch().count();
            copy.assign(intBuffer.begin(), intBuffer.end());  // what the main window does
            ++delivered;
        });
    }
    linux_::QtEventLoop loop;
    linux_::QtMessageWindows windows;
    ThreadDevice device{windows};
    sim::SimMessageBoxes boxes;
    sim::SimEventLog log;
    WaveInRecorder recorder{CaptureServices{device, windows, loop, boxes, log}};
    std::vector<std::int16_t> copy;
    std::int64_t gotAt = 0;
    std::uint64_t delivered = 0;
};

void BM_PostToGotData(benchmark::State& state) {
    Engine e;
    if (!e.recorder.StartRecord(44100, 2)) {
        state.SkipWithError("StartRecord failed");
        return;
    }
    for (auto _ : state) {
        const std::uint64_t target = e.delivered + 1;
        e.device.completeOne();
        e.loop.waitFor(std::chrono::seconds(5), [&] { return e.delivered >= target; });
        const auto latency = std::chrono::nanoseconds(e.gotAt - e.device.postedAt.load());
        state.SetIterationTime(std::chrono::duration<double>(latency).count());
    }
    e.recorder.StopRecord();
}
BENCHMARK(BM_PostToGotData)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(3)->DisplayAggregatesOnly();

void BM_DeliveryOnGuiThread(benchmark::State& state) {
    Engine e;
    if (!e.recorder.StartRecord(44100, 2)) {
        state.SkipWithError("StartRecord failed");
        return;
    }
    for (auto _ : state) {
        e.device.completeHere();
        e.recorder.JustMonitor();  // one pump pass delivers it
    }
    state.counters["buffers"] = static_cast<double>(e.delivered);
    e.recorder.StopRecord();
}
BENCHMARK(BM_DeliveryOnGuiThread)->Unit(benchmark::kMicrosecond);

}  // namespace
