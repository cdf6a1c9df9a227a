/*
 * Tests for WaveInRecorder, run against a simulated wave-in device, message windows and an event
 * loop whose clock moves only when a test advances it. The fixture's GotData handler records each
 * delivery: the buffer's index, found by matching its memory against the device's call log, its
 * byte count, its size and the simulated time. It also appends the recorded samples to one stream,
 * which is checked against a generator that gives every frame and channel its own value. Tests
 * drive StartRecord, StopRecord and the settings, then check the device's call log (open, prepare,
 * start, add, stop, reset, unprepare, close), the open windows, the routing and the message boxes.
 * With the default settings, five buffers of 10240 bytes each hold 2560 stereo frames, and one
 * fills about every 58050 µs at 44100 Hz.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "capture/WaveInRecorder.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageBoxes.h"
#include "platform/sim/SimMessageWindows.h"
#include "platform/sim/SimWaveIn.h"
#include "support/TestWav.h"

using namespace sonivell;
using namespace sonivell::platform;
using namespace std::chrono_literals;
using sonivell::platform::sim::SimEventLog;
using sonivell::platform::sim::SimEventLoop;
using sonivell::platform::sim::SimMessageBoxes;
using sonivell::platform::sim::SimMessageWindows;
using sonivell::platform::sim::SimWaveIn;
using sonivell::test::writeStereoWav16;
using Call = SimWaveIn::Call;

namespace {

// A signal that differs from frame to frame and channel to channel, so a lost,
// doubled or shuffled frame shows.
std::int16_t signal(std::uint64_t frame, std::size_t channel) {
    // The product wraps through uint16, so values repeat only every 32768 frames. For example,
    // frame 20000 on channel 0 gives 40000, which reads as -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(frame * 2 + channel));
}

// One GotData call, as the handler saw it.
struct Delivery {
    std::uintptr_t index;  // dwUser of the buffer
    // The byte count passed in, read before the handler zeroes it.
    std::int32_t lngLen;
    // The span's element count, which is the buffer's whole capacity and not what was recorded.
    std::size_t elements;
    // The simulated clock at the moment of delivery.
    std::chrono::microseconds at;
};

// The members are built in the order declared: the loop first, then the services that hold it,
// then the recorder that holds them all. Destruction runs in reverse, so the recorder goes before
// the services it uses.
struct WaveInRecorderTest : testing::Test {
    SimEventLoop loop;
    SimMessageWindows windows{loop};
    SimWaveIn waveIn{loop, windows};
    SimMessageBoxes boxes;
    SimEventLog log;
    WaveInRecorder recorder{CaptureServices{waveIn, windows, loop, boxes, log}};

    std::vector<Delivery> got;
    std::vector<std::int16_t> stream;  // the recorded samples of every delivery, in order
    // A hook that runs inside GotData after the delivery is recorded. Tests use it to stop, throw
    // or read CapturedAgo from within the callback.
    std::function<void()> duringGotData;

    void SetUp() override {
        // `first` is the frame number of out[0] and the samples are interleaved. With 2 channels,
        // first 2560 and i 3, the sample is frame 2561, channel 1, value 5123.
        waveIn.setGenerator([](std::uint64_t first, std::uint16_t channels, std::span<std::int16_t> out) {
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = signal(first + i / channels, i % channels);
        });
        recorder.SetGotData([this](std::span<std::int16_t> intBuffer, std::int32_t& lngLen) {
            got.push_back({indexOf(intBuffer.data()), lngLen, intBuffer.size(), loop.nowMicros()});
            // lngLen counts bytes, so halving it gives int16 samples: 10240 bytes become 5120
            // samples. Only the recorded part of the buffer joins the stream.
            stream.insert(stream.end(), intBuffer.begin(), intBuffer.begin() + lngLen / 2);
            lngLen = 0;  // has no effect
            if (duringGotData) duringGotData();
        });
    }

    // The buffer index the engine gave the header that points at this memory.
    std::uintptr_t indexOf(const std::int16_t* data) const {
        // The search walks back from the newest call and stops at the latest Open. A header
        // prepared by an earlier capture at the same address is therefore never matched.
        for (auto it = waveIn.calls().rbegin(); it != waveIn.calls().rend(); ++it) {
            if (it->call == Call::Open) break;
            if (it->call == Call::PrepareHeader && it->header->lpData == reinterpret_cast<const char*>(data)) {
                return it->dwUser;
            }
        }
        // No buffer count used here reaches 999, so memory that matches no header fails any index
        // check.
        return 999;
    }

    // The calls from the first of the given kind on, as (call, dwUser) pairs.
    std::vector<std::pair<Call, std::uintptr_t>> callsFrom(std::size_t first) const {
        // `first` is an index into the call log, usually the log's size taken just before the
        // action under test.
        std::vector<std::pair<Call, std::uintptr_t>> result;
        for (std::size_t i = first; i < waveIn.calls().size(); ++i) {
            result.emplace_back(waveIn.calls()[i].call, waveIn.calls()[i].dwUser);
        }
        return result;
    }

    // Time of the end of buffer k (0-based) of 2560 frames at 44100 Hz.
    static std::chrono::microseconds endOfBuffer(std::uint64_t k) {
        // The ceiling of (k+1)·2560/44100 seconds, in µs, computed from the frame count rather
        // than by summing per-buffer durations, so rounding never adds up. For k = 0 this is
        // 2560e6/44100 = 58049.9, which gives 58050. For k = 1 it gives 116100.
        return std::chrono::microseconds(((k + 1) * 2560 * 1'000'000 + 44100 - 1) / 44100);
    }
};

TEST_F(WaveInRecorderTest, startOpensTheDefaultDevicePreparesStartsThenQueues) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    EXPECT_TRUE(recorder.IsRecording());
    const auto& calls = waveIn.calls();
    // One open, five prepares, one start and five adds make 12 calls.
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[0].call, Call::Open);
    EXPECT_EQ(calls[0].deviceId, WAVE_MAPPER);
    for (std::uintptr_t i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[1 + i].call, Call::PrepareHeader);
        EXPECT_EQ(calls[1 + i].dwUser, i);
        // 10240 bytes hold 2560 frames of 2 channels at 2 bytes each.
        EXPECT_EQ(calls[1 + i].header->dwBufferLength, 10240u);
        EXPECT_EQ(calls[7 + i].call, Call::AddBuffer);
        EXPECT_EQ(calls[7 + i].dwUser, i);
        EXPECT_EQ(calls[7 + i].result, MMSYSERR_NOERROR);
    }
    EXPECT_EQ(calls[6].call, Call::Start);
    // One notification window, routed.
    EXPECT_EQ(windows.windowCount(), 1u);
    EXPECT_NE(recorder.NotifyWindow(), Hwnd{0});
    // The notification window is registered with the recorder's router.
    EXPECT_TRUE(recorder.Router().record(recorder.NotifyWindow()));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(WaveInRecorderTest, buffersArriveInRingOrderOnTheClockWithoutGapsOrDrift) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // 100 × 58050 µs = 5805000 µs. endOfBuffer(99) is 5804989 µs, so buffer 99 has arrived as
    // well.
    loop.advance(100 * 58050us);
    ASSERT_GE(got.size(), 99u);
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].index, k % 5);
        EXPECT_EQ(got[k].lngLen, 10240);
        EXPECT_EQ(got[k].elements, 5120u);
        // Exact times for up to 100 buffers show no drift. Summing 58050 µs per buffer would run
        // 11 µs ahead by buffer 99.
        EXPECT_EQ(got[k].at, endOfBuffer(k));
    }
    // Every captured frame, once, in order.
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // Sample i belongs to frame i/2 and channel i%2, so any lost, doubled or reordered frame
        // breaks the match.
        ASSERT_EQ(stream[i], signal(i / 2, i % 2)) << "sample " << i;
    }
}

// A failed prepare unprepares the buffers prepared so far, the newest first; a
// failed start unprepares every buffer in buffer order, the way a stop does.
TEST_F(WaveInRecorderTest, aFailedStepUndoesWhatWasSetUpInTheOrderOfItsKindAndLeavesNothingOpen) {
    struct Case {
        const char* name;
        Call failing;
        int nth;
        // `nth` picks which occurrence of the call fails. The fourth prepare is the one for buffer
        // 3.
        std::vector<std::pair<Call, std::uintptr_t>> undo;  // calls after the failing one
    };
    const std::vector<Case> cases = {
        {"open", Call::Open, 1, {}},
        {"prepare of buffer 0", Call::PrepareHeader, 1, {{Call::Close, 0}}},
        {"prepare of buffer 3",
         Call::PrepareHeader,
         4,
         {{Call::UnprepareHeader, 2}, {Call::UnprepareHeader, 1}, {Call::UnprepareHeader, 0}, {Call::Close, 0}}},
        {"start",
         Call::Start,
         1,
         {{Call::UnprepareHeader, 0},
          {Call::UnprepareHeader, 1},
          {Call::UnprepareHeader, 2},
          {Call::UnprepareHeader, 3},
          {Call::UnprepareHeader, 4},
          {Call::Close, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the failures are cleared each case, so the failure armed next is the only
        // one and the log starts at this attempt.
        waveIn.clearCalls();
        waveIn.clearFailures();
        waveIn.failCall(c.failing, c.nth);
        EXPECT_FALSE(recorder.StartRecord(44100, 2));
        EXPECT_FALSE(recorder.IsRecording());
        std::size_t failed = 0;
        while (waveIn.calls()[failed].result == MMSYSERR_NOERROR) ++failed;
        EXPECT_EQ(waveIn.calls()[failed].call, c.failing);
        EXPECT_EQ(callsFrom(failed + 1), c.undo);
        // Nothing left open: no device, no window, no routing, no message.
        EXPECT_EQ(waveIn.openCount(), 0u);
        EXPECT_EQ(windows.windowCount(), 0u);
        EXPECT_EQ(recorder.NotifyWindow(), Hwnd{0});
        // No window is left registered with the router after the failure.
        EXPECT_EQ(recorder.Router().registeredCount(), 0u);
        EXPECT_TRUE(boxes.shown().empty());
    }
    // And the next try works.
    waveIn.clearFailures();
    // endOfBuffer(2) is 174150 µs and endOfBuffer(3) is 232200 µs, so 200 ms brings exactly 3
    // buffers.
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(200ms);
    EXPECT_EQ(got.size(), 3u);
}

// What the device captured before the stop reaches GotData before StopRecord
// returns, in queue order (held back or not), and nothing comes after it.
TEST_F(WaveInRecorderTest, stopDeliversEverythingCapturedBeforeItReturnsAndNothingAfter) {
    struct Case {
        const char* what;
        std::chrono::milliseconds handBack;
        std::chrono::microseconds stopAt;
        // Deliveries seen before StopRecord, and the number StopRecord itself delivers.
        std::size_t deliveredBefore;
        std::size_t deliveredByStop;
    };
    // 882 frames: what the device captures in the 20 ms past a buffer's end, or 3528 bytes.
    const std::uint64_t partialFrames = 20 * 44100 / 1000;
    for (const Case& c : {Case{"one by one", 0ms, endOfBuffer(1) + 20ms, 2, 1},
                          Case{"held back", 500ms, endOfBuffer(9) + 20ms, 8, 3}}) {
        SCOPED_TRACE(c.what);
        got.clear();
        stream.clear();
        // Twelve buffers hold all eleven deliveries without wrapping, so index k is just k%12.
        recorder.SetBufferCount(12);
        recorder.SetHandBackInterval(c.handBack);
        ASSERT_TRUE(recorder.StartRecord(44100, 2));
        loop.advance(c.stopAt);
        ASSERT_EQ(got.size(), c.deliveredBefore);
        const std::size_t first = waveIn.calls().size();

        EXPECT_TRUE(recorder.StopRecord());
        EXPECT_FALSE(recorder.IsRecording());
        ASSERT_EQ(got.size(), c.deliveredBefore + c.deliveredByStop);
        // Filled ones whole, the one being filled with the frames it holds.
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].index, k % 12);
            // Only the last delivery is partial.
            EXPECT_EQ(got[k].lngLen, k + 1 < got.size() ? 10240 : static_cast<std::int32_t>(partialFrames * 4)) << k;
        }
        // With n deliveries, n-1 full buffers of 2560 frames plus 882 frames, times 2 channels. In
        // the one-by-one case this is (2·2560 + 882)·2 = 12004 samples.
        ASSERT_EQ(stream.size(), ((got.size() - 1) * 2560 + partialFrames) * 2);
        for (std::size_t i = 0; i < stream.size(); ++i) ASSERT_EQ(stream[i], signal(i / 2, i % 2)) << i;
        // The buffers were not queued again: reset hands back none, and
        // every header comes off the device.
        std::size_t requeued = 0;
        // Counts AddBuffer calls made from the stop onwards.
        for (const auto& [call, user] : callsFrom(first)) requeued += call == Call::AddBuffer;
        EXPECT_EQ(requeued, 0u);
        for (std::size_t i = first; i < waveIn.calls().size(); ++i) EXPECT_EQ(waveIn.calls()[i].result, MMSYSERR_NOERROR);

        // The messages the device posted for them, and for the empty ones
        // reset hands back, reach no GotData.
        loop.advance(1s);
        EXPECT_EQ(got.size(), c.deliveredBefore + c.deliveredByStop);
        EXPECT_EQ(windows.windowCount(), 0u);
        EXPECT_EQ(waveIn.openCount(), 0u);
        EXPECT_TRUE(boxes.shown().empty());
        // Settings persist across starts on the same recorder, so this puts the hand-back interval
        // back to 0.
        recorder.SetHandBackInterval(0ms);
    }
}

// The stop's calls keep their order: the device is stopped, what it held is
// delivered, then reset, unprepare in buffer order, close.
TEST_F(WaveInRecorderTest, stopCallsStopResetUnprepareAndCloseInThatOrder) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(endOfBuffer(1) + 20ms);
    const std::size_t first = waveIn.calls().size();
    EXPECT_TRUE(recorder.StopRecord());
    // Non-header calls log dwUser 0. No AddBuffer appears between Stop and Reset, so the held
    // buffer is delivered without being queued again.
    EXPECT_EQ(callsFrom(first), (std::vector<std::pair<Call, std::uintptr_t>>{{Call::Stop, 0},
                                                                              {Call::Reset, 0},
                                                                              {Call::UnprepareHeader, 0},
                                                                              {Call::UnprepareHeader, 1},
                                                                              {Call::UnprepareHeader, 2},
                                                                              {Call::UnprepareHeader, 3},
                                                                              {Call::UnprepareHeader, 4},
                                                                              {Call::Close, 0}}));
}

// A buffer's capture time: held back, each buffer of a group was captured
// earlier than the group arrived, by what the device captured after it.
TEST_F(WaveInRecorderTest, eachBufferSaysHowLongAgoItsLastFrameWasCaptured) {
    std::vector<std::chrono::microseconds> ago;
    // Read during GotData, where it refers to the buffer being delivered.
    duringGotData = [&] { ago.push_back(recorder.CapturedAgo()); };
    recorder.SetBufferCount(12);
    recorder.SetHandBackInterval(500ms);
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(1s);
    // endOfBuffer(16) is 986849 µs and endOfBuffer(17) is 1044898 µs, so 17 buffers are whole
    // within 1 s.
    ASSERT_EQ(got.size(), 17u);
    for (std::size_t k = 0; k < got.size(); ++k) {
        // Arrival less capture: the capture time of buffer k's last frame.
        const auto captured = got[k].at - ago[k];
        // 23 µs is one frame period at 44100 Hz (22.7 µs), rounded up.
        EXPECT_LE(std::chrono::abs(captured - endOfBuffer(k)), 23us) << k;
    }
    EXPECT_EQ(recorder.CapturedAgo(), 0us);  // outside GotData
    recorder.StopRecord();
}

// Changing the count while capturing affects the next start only: the stop
// hands back and releases the buffers that were built.
TEST_F(WaveInRecorderTest, stopReleasesTheBuffersThatWereBuiltWhateverTheCountIsNow) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(100ms);
    for (const std::int32_t count : {2, 8}) {
        SCOPED_TRACE(count);
        // The running capture was built with 5 buffers. Setting 2 or 8 now must not change what
        // the stop releases.
        recorder.SetBufferCount(count);
        const std::size_t first = waveIn.calls().size();
        EXPECT_TRUE(recorder.StopRecord());
        std::vector<std::uintptr_t> unprepared;
        for (const auto& [call, user] : callsFrom(first)) {
            if (call == Call::UnprepareHeader) unprepared.push_back(user);
        }
        EXPECT_EQ(unprepared, (std::vector<std::uintptr_t>{0, 1, 2, 3, 4}));
        for (std::size_t i = first; i < waveIn.calls().size(); ++i) EXPECT_EQ(waveIn.calls()[i].result, MMSYSERR_NOERROR);
        EXPECT_EQ(waveIn.openCount(), 0u);
        // The new count holds from the next start on.
        recorder.SetBufferCount(5);
        ASSERT_TRUE(recorder.StartRecord(44100, 2));
        loop.advance(100ms);
    }
    recorder.StopRecord();
}

TEST_F(WaveInRecorderTest, aSecondStartAfterStopRebuildsTheBuffersAndTheWindow) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    const Hwnd firstWindow = recorder.NotifyWindow();
    loop.advance(130ms);
    recorder.StopRecord();
    // Cleared so that the second capture's deliveries index from 0.
    got.clear();

    const std::size_t first = waveIn.calls().size();
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // The stop destroyed the first window and a new one was made. Only one exists now.
    EXPECT_NE(recorder.NotifyWindow(), firstWindow);
    EXPECT_EQ(windows.windowCount(), 1u);
    EXPECT_EQ(waveIn.calls()[first].call, Call::Open);
    EXPECT_EQ(waveIn.calls()[first + 1].call, Call::PrepareHeader);
    loop.advance(6 * 58050us);
    ASSERT_EQ(got.size(), 6u);
    // The ring starts again at buffer 0 after a restart.
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].index, k % 5);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(WaveInRecorderTest, bufferSettings) {
    struct Case {
        std::int32_t count;
        std::int32_t size;
        std::size_t elements;
        std::int32_t lngLen;
    };
    // An odd size keeps its header length; the array holds every byte of it
    // (upper index 5120) and the device fills whole frames.
    for (const Case& c : {Case{1, 10240, 5120, 10240}, Case{5, 10241, 5121, 10240}, Case{2, 10243, 5122, 10240},
                         Case{3, 4000, 2000, 4000}}) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.size);
        recorder.SetBufferCount(c.count);
        recorder.SetBufferSize(c.size);
        got.clear();
        stream.clear();
        ASSERT_TRUE(recorder.StartRecord(44100, 2));
        // The newest call after a start is the last AddBuffer, whose header carries the configured
        // length.
        EXPECT_EQ(waveIn.calls()[waveIn.calls().size() - 1].header->dwBufferLength, static_cast<std::uint32_t>(c.size));
        loop.advance(1s);
        recorder.StopRecord();
        ASSERT_GT(got.size(), 5u);
        for (std::size_t k = 0; k < got.size(); ++k) {
            // Deliveries cycle through c.count buffers.
            EXPECT_EQ(got[k].index, k % static_cast<std::size_t>(c.count));
            EXPECT_EQ(got[k].elements, c.elements);
            // The last one, handed back by the stop, holds what was captured.
            if (k + 1 < got.size()) {
                EXPECT_EQ(got[k].lngLen, c.lngLen);
            } else {
                // The stop hands back the buffer being filled with whatever it holds, which is at
                // most a full one.
                EXPECT_LE(got[k].lngLen, c.lngLen);
            }
        }
        for (std::size_t i = 0; i < stream.size(); ++i) ASSERT_EQ(stream[i], signal(i / 2, i % 2)) << i;
    }
}

TEST_F(WaveInRecorderTest, badSettingsAreRaisedBeforeAnythingIsOpened) {
    struct Case {
        const char* name;
        std::int32_t count;
        std::int32_t size;
        std::int32_t rate;
        std::int16_t channels;
        bool overflow;
    };
    const std::vector<Case> cases = {
        {"no buffers", 0, 10240, 44100, 2, false},
        {"negative count", -1, 10240, 44100, 2, false},
        {"empty buffers", 5, 0, 44100, 2, false},
        {"byte rate past 32 bits", 5, 10240, 600'000'000, 2, true},
        {"block alignment past 16 bits", 5, 10240, 44100, 20000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.SetBufferCount(c.count);
        recorder.SetBufferSize(c.size);
        if (c.overflow) {
            // Only the exception matters here, so the start's result is discarded.
            EXPECT_THROW((void)recorder.StartRecord(c.rate, c.channels), std::overflow_error);
        } else {
            EXPECT_THROW((void)recorder.StartRecord(c.rate, c.channels), std::invalid_argument);
        }
        // Settings are checked before any device call or window is made.
        EXPECT_TRUE(waveIn.calls().empty());
        EXPECT_EQ(windows.windowCount(), 0u);
        EXPECT_FALSE(recorder.IsRecording());
    }
}

TEST_F(WaveInRecorderTest, formatsTheDeviceRefusesFailCleanly) {
    for (const auto& [rate, channels] : {std::pair<std::int32_t, std::int16_t>{44100, 0}, {-44100, 2}, {44100, -2}}) {
        EXPECT_FALSE(recorder.StartRecord(rate, channels));
        // The open is the last call logged, so nothing was prepared after the device refused the
        // format.
        EXPECT_EQ(waveIn.calls().back().result, WAVERR_BADFORMAT);
        EXPECT_EQ(windows.windowCount(), 0u);
    }
    // Buffers smaller than a frame are refused at preparation.
    recorder.SetBufferSize(3);
    EXPECT_FALSE(recorder.StartRecord(44100, 2));
    // The open that did succeed has been closed again.
    EXPECT_EQ(waveIn.openCount(), 0u);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(WaveInRecorderTest, stopWhileStoppedDoesNothing) {
    EXPECT_TRUE(recorder.StopRecord());
    EXPECT_TRUE(waveIn.calls().empty());
    EXPECT_TRUE(boxes.shown().empty());
    // No router registry is even created for a stop with nothing running.
    EXPECT_FALSE(recorder.Router().registryExists());
}

TEST_F(WaveInRecorderTest, startWhileCapturingLeavesTheRunningCaptureAlone) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    const std::size_t calls = waveIn.calls().size();
    // The refused start makes no device call.
    EXPECT_FALSE(recorder.StartRecord(44100, 2));
    EXPECT_EQ(waveIn.calls().size(), calls);
    loop.advance(7 * 58050us);
    // The running capture still delivers on time: 7 steps of 58050 µs bring 7 buffers.
    EXPECT_EQ(got.size(), 7u);
}

TEST_F(WaveInRecorderTest, destroyingWhileCapturingStopsFirst) {
    {
        // A recorder local to this scope, so its destructor runs while it is capturing.
        WaveInRecorder local{CaptureServices{waveIn, windows, loop, boxes, log}};
        ASSERT_TRUE(local.StartRecord(44100, 2));
        loop.advance(100ms);
    }
    EXPECT_EQ(waveIn.openCount(), 0u);
    EXPECT_EQ(windows.windowCount(), 0u);
    // Destruction ends with the device's Close.
    EXPECT_EQ(waveIn.calls().back().call, Call::Close);
    loop.advance(1s);  // what reset handed back finds nobody
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(WaveInRecorderTest, theMeterShowsThePeakOfTheLatestBufferOnTheThresholdScale) {
    std::int16_t amplitude = 300;
    waveIn.setGenerator([&](std::uint64_t first, std::uint16_t, std::span<std::int16_t> out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Frames alternate between +amplitude and -amplitude. For -32768, the negated value
            // cast back to int16 is -32768 as well.
            out[i] = ((first + i / 2) % 2) ? amplitude : static_cast<std::int16_t>(-amplitude);
        }
    });
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // No buffer has arrived yet, so there is no peak to show.
    EXPECT_EQ(recorder.MeterLevel(), 0);
    struct Step {
        std::int16_t amplitude;
        std::int32_t meter;
    };
    // The meter shows the latest buffer's peak magnitude, capped at 1024: 300 shows 300, while
    // -32768 and 1025 both show 1024.
    for (const Step step : {Step{300, 300}, Step{-32768, 1024}, Step{1024, 1024}, Step{0, 0}, Step{1025, 1024}}) {
        SCOPED_TRACE(step.amplitude);
        amplitude = step.amplitude;
        const std::size_t before = got.size();
        // One buffer's time. Each step adds exactly one delivery, which the assert checks.
        loop.advance(58050us);
        ASSERT_EQ(got.size(), before + 1);
        EXPECT_EQ(recorder.MeterLevel(), step.meter);
    }
    recorder.StopRecord();
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // A new start shows 0 until its first buffer arrives.
    EXPECT_EQ(recorder.MeterLevel(), 0);
}

TEST_F(WaveInRecorderTest, justMonitorDeliversWhatIsAlreadyAnnouncedInsideTheCall) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(20ms);
    // The device hands back the partly filled buffer; its message waits.
    ASSERT_EQ(waveIn.stop(waveIn.calls()[0].handle), MMSYSERR_NOERROR);
    EXPECT_TRUE(got.empty());
    bool ranToo = false;
    // An unrelated posted task, to show that JustMonitor runs the whole posted queue and not only
    // the recorder's message.
    loop.post([&] { ranToo = true; });
    recorder.JustMonitor();
    ASSERT_EQ(got.size(), 1u);
    // 20 ms is 882 frames of 4 bytes, or 3528 bytes.
    EXPECT_EQ(got[0].lngLen, 882 * 4);  // the frames of 20 ms
    EXPECT_EQ(got[0].elements, 5120u);
    EXPECT_TRUE(ranToo);
}

TEST_F(WaveInRecorderTest, aHandlerThatStopsCaptureEndsDeliveryAndTheRequeueIsRefused) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    duringGotData = [this] {
        // Stops on the third delivery, from inside GotData.
        if (got.size() == 3) recorder.StopRecord();
    };
    loop.advance(1s);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(waveIn.calls().back().call, Call::AddBuffer);
    // The recorder queues the buffer again after GotData returns. By then the device is closed, so
    // that add fails, and the failure ends nothing else.
    EXPECT_EQ(waveIn.calls().back().result, MMSYSERR_INVALHANDLE);
    EXPECT_EQ(windows.windowCount(), 0u);
}

TEST_F(WaveInRecorderTest, aHandlerThatThrowsStillGivesTheBufferBack) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    const HWaveIn handle = waveIn.calls()[0].handle;
    duringGotData = [] { throw std::runtime_error("write failed"); };
    // By 60 ms only buffer 0 is whole (58050 µs). The exception leaves GotData and comes out of
    // the loop's advance.
    EXPECT_THROW(loop.advance(60ms), std::runtime_error);
    // All five buffers are still queued, so the thrown-on buffer went back to the device despite
    // the exception.
    EXPECT_EQ(waveIn.queuedCount(handle), 5u);
    duringGotData = nullptr;
    loop.advance(5 * 58050us);
    // From 60 ms, 5 more steps reach 350250 µs. endOfBuffer(5) is 348300 µs, so buffers 0 to 5
    // make 6 deliveries, counting the one that threw.
    EXPECT_EQ(got.size(), 6u);
}

TEST_F(WaveInRecorderTest, aHeaderThatIsNotOursIsIgnored) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    std::vector<std::int16_t> memory(5120, 7);
    WaveHdr foreign;
    foreign.lpData = reinterpret_cast<char*>(memory.data());
    foreign.dwBufferLength = 10240;
    foreign.dwBytesRecorded = 10240;
    // dwUser 0 equals a real buffer's index, so a header accepted by dwUser alone would pass.
    foreign.dwUser = 0;
    windows.postMessage(recorder.NotifyWindow(), MM_WIM_DATA, 0, reinterpret_cast<LParam>(&foreign));
    // A null header, then an integer that points at no header.
    windows.postMessage(recorder.NotifyWindow(), MM_WIM_DATA, 0, 0);
    windows.postMessage(recorder.NotifyWindow(), MM_WIM_DATA, 0, 12345);
    loop.runPosted();
    EXPECT_TRUE(got.empty());
    // The first 12 calls are the start's own, so any AddBuffer after them would be a requeue.
    const std::size_t requeues = std::count_if(waveIn.calls().begin() + 12, waveIn.calls().end(),
                                               [](const auto& c) { return c.call == Call::AddBuffer; });
    EXPECT_EQ(requeues, 0u);
}

TEST_F(WaveInRecorderTest, aDeviceThatVanishesCanBeStoppedAndStartedAgainLater) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(3 * 58050us);
    ASSERT_EQ(got.size(), 3u);
    waveIn.setDevicePresent(false);
    // While the device is absent, no buffers arrive.
    loop.advance(1s);
    EXPECT_EQ(got.size(), 3u);
    // The stop still succeeds and closes everything.
    EXPECT_TRUE(recorder.StopRecord());
    EXPECT_EQ(waveIn.openCount(), 0u);
    EXPECT_EQ(windows.windowCount(), 0u);

    // A start fails while the device is absent, and leaves no window.
    EXPECT_FALSE(recorder.StartRecord(44100, 2));
    EXPECT_EQ(windows.windowCount(), 0u);
    waveIn.setDevicePresent(true);
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(2 * 58050us);
    // got was not cleared, so 3 earlier buffers plus 2 new ones make 5.
    EXPECT_EQ(got.size(), 5u);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(WaveInRecorderTest, capturesAWavFileSampleForSample) {
    // A 16-bit stereo file of 3000 frames; the device plays it, then silence.
    const std::string path = testing::TempDir() + "capture-source.wav";
    {
        std::vector<std::int16_t> samples(6000);
        // The expected values below repeat this expression and cast, so any wrap in the cast
        // matches on both sides.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 11 - 30000);
        ASSERT_TRUE(writeStereoWav16(path, samples));
    }
    ASSERT_TRUE(waveIn.loadWav(path));
    // A failed load keeps the file already loaded: the capture below still plays it.
    EXPECT_FALSE(waveIn.loadWav(path + ".missing"));
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    loop.advance(3 * 58050us);
    // Three buffers of 5120 samples. Of these, samples 0 to 5999 come from the file and the rest
    // are silence.
    ASSERT_EQ(stream.size(), 3u * 5120u);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        ASSERT_EQ(stream[i], i < 6000 ? static_cast<std::int16_t>(i * 11 - 30000) : 0) << i;
    }
}

}  // namespace

// A start that fails says why, for the status line and the log: the device,
// the system's own reason when it gives one, else what the result means.
TEST_F(WaveInRecorderTest, aFailedStartSaysWhichDeviceAndWhy) {
    struct Case {
        const char* name;
        Call call;
        MmResult result;
        const char* systemReason;
        const char* says;
    };
    const Case cases[] = {
        {"the system's reason", Call::Open, MMSYSERR_NODRIVER,
         "no sound server answered: is PulseAudio or PipeWire running?",
         "Could not start monitoring the default input: no sound server answered: is PulseAudio or PipeWire "
         "running?"},
        {"a device in use", Call::Open, MMSYSERR_ALLOCATED, "",
         "Could not start monitoring the default input: the device is in use by another program"},
        {"a refused format", Call::Open, WAVERR_BADFORMAT, "",
         "Could not start monitoring the default input: the device refuses the recording format (16-bit PCM at "
         "this rate and channel count): choose another device"},
        // Only the open's reason is the system's: a later step's is its code.
        {"a failed start after the open", Call::Start, MMSYSERR_ERROR, "ignored here",
         "Could not start monitoring the default input: the system refused it (error 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waveIn.clearFailures();
        // The system's own text for a failed open. Cases that give none expect the meaning of the
        // result code instead.
        waveIn.setOpenFailure(c.systemReason);
        // Fails the first occurrence of the call with the given result code.
        waveIn.failCall(c.call, 1, c.result);
        EXPECT_FALSE(recorder.StartRecord(44100, 2));
        EXPECT_EQ(recorder.StartFailure(), c.says);
    }
    waveIn.clearFailures();
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    // A successful start leaves no failure reason behind.
    EXPECT_EQ(recorder.StartFailure(), "") << "a start that works clears the reason";
    EXPECT_TRUE(recorder.StopRecord());
}
