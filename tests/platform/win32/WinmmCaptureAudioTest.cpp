// The capture engine on winmm under Wine: what a player puts into the
// session's null sink comes out of wave-in frame for frame, in the engine's
// ten-kilobyte buffers and ring order, also when the device holds buffers
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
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
#include "support/TestWav.h"
#include "support/WineHost.h"

#include <windows.h>

using namespace sonivell;
using namespace sonivell::platform;
using namespace sonivell::test;
using namespace std::chrono_literals;

namespace {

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
        std::mt19937 random(20261213);
        std::uniform_int_distribution<int> sample(-20000, 20000);
        const std::size_t lead = 11025 * 2;
        std::vector<std::int16_t> played(lead + 66150 * 2, 0);
        for (std::size_t i = lead; i < played.size(); ++i) played[i] = static_cast<std::int16_t>(sample(random));
        wchar_t temp[MAX_PATH + 1]{};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring wav = std::wstring(temp) + L"sonivell-winmm-played.wav";
        EXPECT_TRUE(writeStereoWav16(std::string(wav.begin(), wav.end()), played));

        EXPECT_TRUE(recorder.StartRecord(44100, 2));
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
        return {played.begin() + static_cast<std::ptrdiff_t>(lead), played.end()};
    }

    // Finds where the first 64 frames of the sound start in the capture, then
    // compares every sample of it.
    void expectInCapture(const std::vector<std::int16_t>& sound) {
        const auto start = std::search(stream.begin(), stream.end(), sound.begin(), sound.begin() + 128);
        ASSERT_NE(start, stream.end()) << "the played sound was not found in the capture";
        const auto offset = static_cast<std::size_t>(start - stream.begin());
        EXPECT_EQ(offset % 2, 0u) << "channels swapped";
        ASSERT_GE(stream.size() - offset, sound.size()) << "capture ended before the sound did";
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < sound.size(); ++i) mismatches += stream[offset + i] != sound[i];
        EXPECT_EQ(mismatches, 0u) << "of " << sound.size() << " samples";
    }

    win32::Win32EventLoop loop;
    win32::Win32MessageWindows windows;
    win32::WinmmWaveIn waveIn;
    sim::SimMessageBoxes boxes;
    sim::SimEventLog log;
    WaveInRecorder recorder{CaptureServices{waveIn, windows, loop, boxes, log}};

    std::vector<const std::int16_t*> buffers;  // in the order they first arrived
    std::vector<std::size_t> order;
    std::vector<std::int32_t> lengths;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    std::vector<std::int16_t> stream;
};

TEST_F(WinmmCaptureTest, capturesThePlayedSoundBitForBitInTenKilobyteBuffersInRingOrder) {
    const std::vector<std::int16_t> noise = playNoiseWhileCapturing();
    ASSERT_GT(order.size(), 30u);
    ASSERT_EQ(buffers.size(), 5u);
    for (std::size_t k = 0; k < order.size(); ++k) {
        ASSERT_EQ(order[k], k % 5) << "buffer " << k;
        // Whole, but for the one the stop handed back while it filled.
        if (k + 1 < order.size()) {
            ASSERT_EQ(lengths[k], 10240) << "buffer " << k;
        } else {
            ASSERT_LE(lengths[k], 10240);
            ASSERT_EQ(lengths[k] % 4, 0);
        }
    }
    expectInCapture(noise);
    EXPECT_TRUE(boxes.shown().empty());
}

// Held back, buffers come in groups, one per interval, and every frame still
// arrives. Half a second with 12 buffers, and what the program uses while
// nobody watches. Unlike ALSA's, winmm keeps little beyond the queued buffers
// (Wine's about 100 ms): a GUI thread that stalls for longer than their spare
// room loses sound, so there is no stall here as on Linux.
TEST_F(WinmmCaptureTest, buffersHeldBackComeInGroupsAndStillCarryThePlayedSoundBitForBit) {
    struct Case {
        std::chrono::milliseconds interval;
        std::int32_t buffers;
    };
    for (const Case c : {Case{500ms, 12}, Case{MonitoringController::kUnwatchedHandBack, MonitoringController::kHandBackBuffers}}) {
        SCOPED_TRACE(c.interval.count());
        stream.clear();
        order.clear();
        arrivals.clear();
        recorder.SetBufferCount(c.buffers);
        recorder.SetHandBackInterval(c.interval);
        const std::vector<std::int16_t> noise = playNoiseWhileCapturing();
        expectInCapture(noise);

        // An arrival more than 20 ms after the one before begins a group (a
        // group is handled in one go): about one group per interval.
        std::size_t groups = 0;
        for (std::size_t k = 1; k < arrivals.size(); ++k) groups += arrivals[k] - arrivals[k - 1] > 20ms;
        ASSERT_GT(arrivals.size(), 30u);
        const double seconds = std::chrono::duration<double>(arrivals.back() - arrivals.front()).count();
        const double interval = std::chrono::duration<double>(c.interval).count();
        EXPECT_LE(static_cast<double>(groups), seconds / interval + 2) << arrivals.size() << " buffers in " << seconds << " s";

        // Back to one by one, at once.
        recorder.SetHandBackInterval(0ms);
        ASSERT_TRUE(recorder.StartRecord(44100, 2));
        const std::size_t before = arrivals.size();
        waitForBuffers(40, 8s);
        ASSERT_GE(arrivals.size(), before + 40);
        auto longest = std::chrono::steady_clock::duration::zero();
        for (std::size_t k = before + 11; k < arrivals.size(); ++k) longest = std::max(longest, arrivals[k] - arrivals[k - 1]);
        EXPECT_LT(longest, 400ms) << "buffers are still held back";
        recorder.StopRecord();
    }
}

}  // namespace
