// The capture engine on winmm under Wine: what a player puts into the
// session's null sink comes out of wave-in frame for frame, in the engine's
// ten-kilobyte buffers and ring order, also when the device holds buffers
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture/WaveInRecorder.h"
#include "monitor/MonitoringController.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimMessageBoxes.h"
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32MessageWindows.h"
#include "platform/win32/WinmmWaveIn.h"
#include "support/CaptureChecks.h"
#include "support/TestWav.h"
#include "support/WineHost.h"

#include <windows.h>

using namespace sonivell;
using namespace sonivell::platform;
using namespace sonivell::test;
using namespace std::chrono_literals;

namespace {

// winmm's wave-in, with the last call that failed kept for the test's message.
struct WatchedWaveIn final : WaveIn {
    win32::WinmmWaveIn winmm;
    std::string failed;

    MmResult watch(const char* call, MmResult result) {
        if (result != MMSYSERR_NOERROR) failed = std::string(call) + " gave " + std::to_string(result);
        return result;
    }
    UInt getNumDevs() override { return winmm.getNumDevs(); }
    MmResult getDevCaps(UInt id, WaveInCaps& caps) override { return watch("getDevCaps", winmm.getDevCaps(id, caps)); }
    MmResult open(HWaveIn* h, UInt id, const WaveFormatEx& f, Hwnd cb, std::uintptr_t inst, std::uint32_t flags) override {
        return watch("open", winmm.open(h, id, f, cb, inst, flags));
    }
    MmResult prepareHeader(HWaveIn h, WaveHdr* p, UInt s) override { return watch("prepareHeader", winmm.prepareHeader(h, p, s)); }
    MmResult unprepareHeader(HWaveIn h, WaveHdr* p, UInt s) override {
        return watch("unprepareHeader", winmm.unprepareHeader(h, p, s));
    }
    MmResult addBuffer(HWaveIn h, WaveHdr* p, UInt s) override { return watch("addBuffer", winmm.addBuffer(h, p, s)); }
    MmResult start(HWaveIn h) override { return watch("start", winmm.start(h)); }
    MmResult stop(HWaveIn h) override { return watch("stop", winmm.stop(h)); }
    MmResult reset(HWaveIn h) override { return watch("reset", winmm.reset(h)); }
    MmResult close(HWaveIn h) override { return watch("close", winmm.close(h)); }
    MmResult setHandBackInterval(HWaveIn h, std::chrono::milliseconds i) override {
        return watch("setHandBackInterval", winmm.setHandBackInterval(h, i));
    }
    MmResult getPosition(HWaveIn h, std::uint64_t& frames) override { return watch("getPosition", winmm.getPosition(h, frames)); }
};

struct WinmmCaptureTest : testing::Test {
    void SetUp() override {
        SONIVELL_NEED_HOST_SOUND_SERVER();
        recorder.SetGotData([this](std::span<std::int16_t> data, std::int32_t& length) {
            const std::int16_t* at = data.data();
            auto it = std::find(buffers.begin(), buffers.end(), at);
            if (it == buffers.end()) it = buffers.insert(buffers.end(), at);
            order.push_back(static_cast<std::size_t>(it - buffers.begin()));
            lengths.push_back(length);
            arrivals.push_back(std::chrono::steady_clock::now());
            stream.insert(stream.end(), data.begin(), data.begin() + length / 2);
        });
    }
    void TearDown() override {
        recorder.SetGotData(nullptr);
        recorder.StopRecord();
    }

    void waitForBuffers(std::size_t count, std::chrono::milliseconds limit) {
        const std::size_t target = order.size() + count;
        loop.waitFor(limit, [&] { return order.size() >= target; });
    }

    // Starts capture, plays 0.25 s of silence then 1.5 s of deterministic
    // noise into the sink with paplay, waits for its tail and stops; returns
    // the noise. The silence covers the moment the sink starts playing,
    // which its monitor does not pass on. With a stall the GUI thread sleeps
    // that long once the sound has begun.
    std::vector<std::int16_t> playNoiseWhileCapturing(std::chrono::milliseconds stall = 0ms) {
        const PlayedNoise noise = MakePlayedNoise(20261213);
        wchar_t temp[MAX_PATH + 1]{};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring wav = std::wstring(temp) + L"sonivell-winmm-played.wav";
        EXPECT_TRUE(writeStereoWav16(std::string(wav.begin(), wav.end()), noise.played));

        EXPECT_TRUE(recorder.StartRecord(44100, 2)) << waveIn.failed;
        // The first buffer from the sink's monitor can take up to 2 s.
        waitForBuffers(2, 5s);
        EXPECT_GE(order.size(), 2u) << "no sound came from the sink's monitor";
        const HostCommand player("paplay --device=vsink '" + hostPath(wav) + "'");
        EXPECT_TRUE(player.started());
        std::this_thread::sleep_for(stall);
        loop.waitFor(15s, [&] { return player.finished(); });
        EXPECT_EQ(player.status(), 0) << "paplay: " << player.output();
        // The tail of the sound, then some silence; after a stall, also
        // everything the device kept meanwhile.
        waitForBuffers(8 + static_cast<std::size_t>(stall / 58ms), 10s);
        EXPECT_TRUE(recorder.StopRecord());
        DeleteFileW(wav.c_str());
        return noise.sound;
    }

    void expectInCapture(const std::vector<std::int16_t>& sound) { ExpectSoundInCapture(stream, sound); }

    win32::Win32EventLoop loop;
    win32::Win32MessageWindows windows;
    WatchedWaveIn waveIn;
    sim::SimMessageBoxes boxes;
    sim::SimEventLog log;
    WaveInRecorder recorder{CaptureServices{waveIn, windows, loop, boxes, log}};

    std::vector<const std::int16_t*> buffers;  // in the order they first arrived
    std::vector<std::size_t> order;
    std::vector<std::int32_t> lengths;
    Arrivals arrivals;
    std::vector<std::int16_t> stream;
};

TEST_F(WinmmCaptureTest, capturesThePlayedSoundBitForBitInTenKilobyteBuffersInRingOrder) {
    const std::vector<std::int16_t> noise = playNoiseWhileCapturing();
    ASSERT_GT(order.size(), 30u);
    ASSERT_EQ(buffers.size(), 5u);
    ExpectWholeBuffersInRingOrder(order, lengths, 5, 10240);
    expectInCapture(noise);
    EXPECT_TRUE(boxes.shown().empty());
}

// Held back, buffers come in groups, about one per interval, and every frame
// still arrives. Half a second, and what the program uses while nobody
// watches. Unlike ALSA's, winmm keeps little beyond the queued buffers
// (Wine's about 100 ms): a GUI thread that stalls for longer than their spare
// room loses sound, so there is no stall here as on Linux, and half a second
// gets 16 buffers (0.93 s), not 12.
TEST_F(WinmmCaptureTest, buffersHeldBackComeInGroupsAndStillCarryThePlayedSoundBitForBit) {
    struct Case {
        std::chrono::milliseconds interval;
        std::int32_t buffers;
    };
    for (const Case c : {Case{500ms, 16}, Case{MonitoringController::kUnwatchedHandBack, MonitoringController::kHandBackBuffers}}) {
        SCOPED_TRACE(c.interval.count());
        stream.clear();
        order.clear();
        arrivals.clear();
        recorder.SetBufferCount(c.buffers);
        recorder.SetHandBackInterval(c.interval);
        const std::vector<std::int16_t> noise = playNoiseWhileCapturing();
        expectInCapture(noise);

        ASSERT_NO_FATAL_FAILURE(ExpectGroupsOnePerInterval(arrivals, c.interval, 30));

        // Back to one by one, at once.
        recorder.SetHandBackInterval(0ms);
        ASSERT_TRUE(recorder.StartRecord(44100, 2)) << waveIn.failed;
        const std::size_t before = arrivals.size();
        waitForBuffers(40, 8s);
        ASSERT_GE(arrivals.size(), before + 40);
        ExpectNoLongerHeldBack(arrivals, before);
        recorder.StopRecord();
    }
}

}  // namespace
