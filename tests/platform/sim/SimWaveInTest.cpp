// The simulated wave-in keeps the contract of the real one: the capture
// engine's tests rely on it being faithful.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageWindows.h"
#include "platform/sim/SimWaveIn.h"

using namespace sonivell;
using namespace sonivell::platform;
using namespace std::chrono_literals;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimMessageWindows;
using sonivell::platform::sim::SimWaveIn;
using Call = SimWaveIn::Call;

namespace {

// One window message as received: its id, the header passed in lParam, and the virtual time it
// arrived.
struct Message {
    UInt msg;
    const WaveHdr* header;
    std::chrono::microseconds at;
};

struct Window : WindowProcedure {
    SimEventLoop* loop = nullptr;
    std::vector<Message> messages;
    LResult handle(Hwnd, UInt msg, WParam, LParam lParam) override {
        // lParam is stored as a header pointer for every message, but only data messages are read
        // through it, via data().
        messages.push_back({msg, reinterpret_cast<const WaveHdr*>(lParam), loop->nowMicros()});
        return 0;
    }
    // Headers of data messages only, in arrival order, so tests see which buffer came back when.
    [[nodiscard]] std::vector<const WaveHdr*> data() const {
        std::vector<const WaveHdr*> result;
        for (const Message& m : messages) {
            if (m.msg == MM_WIM_DATA) result.push_back(m.header);
        }
        return result;
    }
};

struct SimWaveInTest : testing::Test {
    SimEventLoop loop;
    SimMessageWindows windows{loop};
    SimWaveIn waveIn{loop, windows};
    std::shared_ptr<Window> window = std::make_shared<Window>();
    Hwnd hWnd = 0;
    HWaveIn h = 0;
    // Four buffers of 5120 16-bit samples, 10240 bytes each, matching the dwBufferLength set in
    // SetUp.
    std::vector<std::vector<std::int16_t>> memory = std::vector<std::vector<std::int16_t>>(4, std::vector<std::int16_t>(5120));
    std::vector<WaveHdr> headers = std::vector<WaveHdr>(4);
    // Stereo 16-bit PCM at 44100 Hz is 4 bytes a frame and 176400 bytes a second, so one
    // 10240-byte buffer holds 2560 frames and lasts about 58.05 ms.
    const WaveFormatEx format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

    void SetUp() override {
        window->loop = &loop;
        hWnd = windows.createWindow("STATIC", "");
        windows.setWindowProc(hWnd, window);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = reinterpret_cast<char*>(memory[i].data());
            headers[i].dwBufferLength = 10240;
            // dwUser carries the buffer's index, which the call log records.
            headers[i].dwUser = i;
        }
    }

    // Opens the mapper with window callbacks, then prepares and queues the first count buffers,
    // ending the test at the first failure.
    void openAndQueue(std::size_t count) {
        ASSERT_EQ(waveIn.open(&h, WAVE_MAPPER, format, hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(waveIn.prepareHeader(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
            ASSERT_EQ(waveIn.addBuffer(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
        }
    }
};

TEST_F(SimWaveInTest, queuedBuffersAreRefusedWhereTheRealDeviceRefusesThem) {
    ASSERT_EQ(waveIn.open(&h, WAVE_MAPPER, format, hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    // Queueing before preparing, and preparing with a wrong header size, are both refused.
    EXPECT_EQ(waveIn.addBuffer(h, &headers[0], WAVEHDR_SIZE), WAVERR_UNPREPARED);
    EXPECT_EQ(waveIn.prepareHeader(h, &headers[0], 3), MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveIn.prepareHeader(h, &headers[0], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    ASSERT_EQ(waveIn.addBuffer(h, &headers[0], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    // While the buffer is queued, it cannot be queued again or unprepared, and the device cannot
    // be closed; reset returns the buffer, and then both succeed.
    EXPECT_EQ(waveIn.addBuffer(h, &headers[0], WAVEHDR_SIZE), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveIn.unprepareHeader(h, &headers[0], WAVEHDR_SIZE), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveIn.close(h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveIn.reset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveIn.unprepareHeader(h, &headers[0], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(waveIn.close(h), MMSYSERR_NOERROR);
    // After close, the handle is invalid for each of these calls.
    for (const MmResult r : {waveIn.start(h), waveIn.stop(h), waveIn.reset(h), waveIn.close(h),
                             waveIn.addBuffer(h, &headers[0], WAVEHDR_SIZE)}) {
        EXPECT_EQ(r, MMSYSERR_INVALHANDLE);
    }
    // Open and close notices are posted, so they arrive only when the loop runs posted work.
    loop.runPosted();
    ASSERT_FALSE(window->messages.empty());
    EXPECT_EQ(window->messages.front().msg, MM_WIM_OPEN);
    EXPECT_EQ(window->messages.back().msg, MM_WIM_CLOSE);
}

TEST_F(SimWaveInTest, buffersCompleteByBytePositionWithoutDrift) {
    openAndQueue(2);
    ASSERT_EQ(waveIn.start(h), MMSYSERR_NOERROR);
    // Re-queue every buffer as it comes back, for a thousand buffers.
    std::size_t delivered = 0;
    std::chrono::microseconds last{0};
    struct Requeue : WindowProcedure {
        SimWaveInTest* t;
        std::size_t* delivered;
        std::chrono::microseconds* last;
        // Counts each returned buffer, checks that it is full, and queues it again at once, so two
        // buffers keep circulating.
        LResult handle(Hwnd, UInt msg, WParam, LParam lParam) override {
            if (msg != MM_WIM_DATA) return 0;
            ++*delivered;
            *last = t->loop.nowMicros();
            EXPECT_EQ(reinterpret_cast<WaveHdr*>(lParam)->dwBytesRecorded, 10240u);
            (void)t->waveIn.addBuffer(t->h, reinterpret_cast<WaveHdr*>(lParam), WAVEHDR_SIZE);
            return 0;
        }
    };
    auto proc = std::make_shared<Requeue>();
    proc->t = this;
    proc->delivered = &delivered;
    proc->last = &last;
    windows.setWindowProc(hWnd, proc);
    // Rounding each buffer to 58050 us and summing would put the thousandth at 58050000 us, after
    // this advance; taken from the running frame count, it arrives at 58049887 us, the first whole
    // microsecond after its end.
    loop.advance(std::chrono::microseconds(58049887));  // just past the end of buffer 1000
    EXPECT_EQ(delivered, 1000u);
    // 1000 x 2560 frames at 44100 Hz end at 58049886.6 us.
    EXPECT_EQ(last, std::chrono::microseconds(58049887));
}

TEST_F(SimWaveInTest, stopReturnsThePartlyFilledBufferAndResetReturnsTheRestInOrder) {
    openAndQueue(3);
    ASSERT_EQ(waveIn.start(h), MMSYSERR_NOERROR);
    loop.advance(70ms);  // buffer 0 done, buffer 1 holds 70 - 58.05 ms
    ASSERT_EQ(window->data().size(), 1u);
    ASSERT_EQ(waveIn.stop(h), MMSYSERR_NOERROR);
    loop.runPosted();
    // stop hands back the partly filled buffer 1, leaving only buffer 2 queued.
    ASSERT_EQ(window->data().size(), 2u);
    EXPECT_EQ(window->data()[1], &headers[1]);
    // 527 frames of 4 bytes, 2108 bytes, reached buffer 1 before stop.
    EXPECT_EQ(headers[1].dwBytesRecorded, (3087u - 2560u) * 4);  // 70 ms is frame 3087
    EXPECT_EQ(waveIn.queuedCount(h), 1u);
    // Stopped, the device produces nothing.
    loop.advance(1s);
    EXPECT_EQ(window->data().size(), 2u);
    // reset returns the untouched buffer 2 with nothing recorded.
    ASSERT_EQ(waveIn.reset(h), MMSYSERR_NOERROR);
    loop.runPosted();
    ASSERT_EQ(window->data().size(), 3u);
    EXPECT_EQ(window->data()[2], &headers[2]);
    EXPECT_EQ(headers[2].dwBytesRecorded, 0u);
    // Every returned header is marked done and stays prepared.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(headers[i].dwFlags, WHDR_DONE | WHDR_PREPARED);
}

TEST_F(SimWaveInTest, soundProducedWhileNoBufferIsQueuedIsLost) {
    std::vector<std::uint64_t> firstFrames;
    // The generator records the first frame number of each stretch it is asked to fill.
    waveIn.setGenerator([&](std::uint64_t first, std::uint16_t, std::span<std::int16_t>) { firstFrames.push_back(first); });
    openAndQueue(1);
    ASSERT_EQ(waveIn.start(h), MMSYSERR_NOERROR);
    loop.advance(100ms);  // buffer 0 done at 58.05 ms, nothing queued since
    ASSERT_EQ(waveIn.addBuffer(h, &headers[0], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    loop.advance(100ms);
    // Buffer 0 takes frames 0 to 2559; queued again at 100 ms, it starts at frame 4410, so frames
    // 2560 to 4409 were never stored.
    EXPECT_EQ(firstFrames, (std::vector<std::uint64_t>{0, 4410}));
}

TEST_F(SimWaveInTest, callsFailWhenToldAndAreRecordedInOrder) {
    // The second PrepareHeader call fails once with MMSYSERR_NOMEM; every Start fails until
    // clearFailures.
    waveIn.failCall(Call::PrepareHeader, 2, MMSYSERR_NOMEM);
    waveIn.failAlways(Call::Start, MMSYSERR_ERROR);
    ASSERT_EQ(waveIn.open(&h, WAVE_MAPPER, format, hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(waveIn.prepareHeader(h, &headers[0], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(waveIn.prepareHeader(h, &headers[1], WAVEHDR_SIZE), MMSYSERR_NOMEM);
    EXPECT_EQ(waveIn.prepareHeader(h, &headers[1], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(waveIn.start(h), MMSYSERR_ERROR);
    EXPECT_EQ(waveIn.start(h), MMSYSERR_ERROR);
    // A failed start leaves the device stopped.
    EXPECT_FALSE(waveIn.isStarted(h));
    waveIn.clearFailures();
    EXPECT_EQ(waveIn.start(h), MMSYSERR_NOERROR);

    const auto& calls = waveIn.calls();
    // Seven entries: one open, three prepares and three starts; isStarted and clearFailures leave
    // no entry.
    ASSERT_EQ(calls.size(), 7u);
    const std::vector<std::pair<Call, MmResult>> expected = {
        {Call::Open, MMSYSERR_NOERROR},  {Call::PrepareHeader, MMSYSERR_NOERROR}, {Call::PrepareHeader, MMSYSERR_NOMEM},
        {Call::PrepareHeader, 0},        {Call::Start, MMSYSERR_ERROR},           {Call::Start, MMSYSERR_ERROR},
        {Call::Start, MMSYSERR_NOERROR}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].call, expected[i].first) << i;
        EXPECT_EQ(calls[i].result, expected[i].second) << i;
    }
    // The failed prepare logged header 1's dwUser, its index.
    EXPECT_EQ(calls[2].dwUser, 1u);
    EXPECT_EQ(calls[0].deviceId, WAVE_MAPPER);
}

TEST_F(SimWaveInTest, devicesAndTheirNames) {
    waveIn.setDevices({"USB Microphone", "A name much longer than thirty-one characters"});
    EXPECT_EQ(waveIn.getNumDevs(), 2u);
    WaveInCaps caps;
    EXPECT_EQ(waveIn.getDevCaps(1, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "A name much longer than thirty-");  // 31 characters
    // With two devices, id 2 is out of range for getDevCaps and open alike, and the failed open
    // leaves the handle at 0.
    EXPECT_EQ(waveIn.getDevCaps(2, caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveIn.open(&h, 2, format, hWnd, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(waveIn.open(&h, 1, format, hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    WaveFormatEx bad = format;
    bad.nAvgBytesPerSec = 1;
    HWaveIn other = 0;
    EXPECT_EQ(waveIn.open(&other, 0, bad, hWnd, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
    EXPECT_EQ(waveIn.open(&other, 0, format, 0, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    // Refused opens are not counted; only the open of device 1 is.
    EXPECT_EQ(waveIn.openCount(), 1u);
}

TEST_F(SimWaveInTest, aVanishedDeviceGoesQuietButItsHandleStillStopsResetsAndCloses) {
    openAndQueue(2);
    ASSERT_EQ(waveIn.start(h), MMSYSERR_NOERROR);
    // At 30 ms no buffer has completed yet, the first being due at about 58.05 ms.
    loop.advance(30ms);
    waveIn.setDevicePresent(false);
    loop.advance(1s);
    // With the device gone, time passes but no buffer completes.
    EXPECT_TRUE(window->data().empty());
    EXPECT_EQ(waveIn.stop(h), MMSYSERR_NOERROR);
    // stop and reset still work on the handle, and together they return both queued buffers.
    EXPECT_EQ(waveIn.reset(h), MMSYSERR_NOERROR);
    loop.runPosted();
    EXPECT_EQ(window->data().size(), 2u);
    // All four headers unprepare without error, the two never prepared included.
    for (WaveHdr& header : headers) EXPECT_EQ(waveIn.unprepareHeader(h, &header, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(waveIn.close(h), MMSYSERR_NOERROR);
    HWaveIn again = 0;
    // A new open fails with MMSYSERR_NODRIVER while no device is present and succeeds once one is
    // back.
    EXPECT_EQ(waveIn.open(&again, WAVE_MAPPER, format, hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NODRIVER);
    waveIn.setDevicePresent(true);
    EXPECT_EQ(waveIn.open(&again, WAVE_MAPPER, format, hWnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
}

}  // namespace
