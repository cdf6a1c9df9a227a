// The capture engine on the real audio path: ALSA's default device through
// the PulseAudio daemon of scripts/pulseaudio-session.sh, whose null sink
// "vsink" is the default sink and whose monitor is the default source.

#include <gtest/gtest.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "capture/WaveInRecorder.h"
#include "monitor/MonitoringController.h"
#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "platform/sim/SimEventLog.h"
#include "platform/sim/SimMessageBoxes.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/SoundServer.h"
#include "support/CaptureChecks.h"
#include "support/TestWav.h"

extern char** environ;

using namespace sonivell;
using namespace sonivell::platform;
using namespace sonivell::test;
using namespace std::chrono_literals;
using sonivell::platform::linux_::AlsaWaveIn;
using sonivell::platform::linux_::QtEventLoop;
using sonivell::platform::linux_::QtMessageWindows;

namespace {

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

bool exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

std::size_t threadCount() {
    std::size_t n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The real wave-in, with the handle of the last open kept for the test.
struct WatchedWaveIn final : WaveIn {
    explicit WatchedWaveIn(MessageWindows& windows) : alsa(windows) {}
    AlsaWaveIn alsa;
    HWaveIn lastHandle = 0;

    UInt getNumDevs() override { return alsa.getNumDevs(); }
    MmResult getDevCaps(UInt id, WaveInCaps& caps) override { return alsa.getDevCaps(id, caps); }
    MmResult open(HWaveIn* h, UInt id, const WaveFormatEx& f, Hwnd cb, std::uintptr_t inst, std::uint32_t flags) override {
        const MmResult r = alsa.open(h, id, f, cb, inst, flags);
        if (r == MMSYSERR_NOERROR) lastHandle = *h;
        return r;
    }
    MmResult prepareHeader(HWaveIn h, WaveHdr* p, UInt s) override { return alsa.prepareHeader(h, p, s); }
    MmResult unprepareHeader(HWaveIn h, WaveHdr* p, UInt s) override { return alsa.unprepareHeader(h, p, s); }
    MmResult addBuffer(HWaveIn h, WaveHdr* p, UInt s) override { return alsa.addBuffer(h, p, s); }
    MmResult start(HWaveIn h) override { return alsa.start(h); }
    MmResult stop(HWaveIn h) override { return alsa.stop(h); }
    MmResult reset(HWaveIn h) override { return alsa.reset(h); }
    MmResult close(HWaveIn h) override { return alsa.close(h); }
    MmResult setHandBackInterval(HWaveIn h, std::chrono::milliseconds i) override {
        return alsa.setHandBackInterval(h, i);
    }
    MmResult getPosition(HWaveIn h, std::uint64_t& frames) override { return alsa.getPosition(h, frames); }
};

struct AlsaCaptureTest : testing::Test {
    static void SetUpTestSuite() { ensureCoreApplication(); }

    void SetUp() override {
        // Also: no client of this test (ALSA's plugin, pactl, paplay) starts a
        // daemon of its own when the session's daemon is gone.
        SONIVELL_NEED_SOUND_SERVER();
        serverWasUp = true;
        recorder.SetGotData([this](std::span<std::int16_t> intBuffer, std::int32_t& lngLen) {
            const std::int16_t* data = intBuffer.data();
            auto it = std::find(buffers.begin(), buffers.end(), data);
            if (it == buffers.end()) it = buffers.insert(buffers.end(), data);
            order.push_back(static_cast<std::size_t>(it - buffers.begin()));
            lengths.push_back(lngLen);
            elements.push_back(intBuffer.size());
            stream.insert(stream.end(), intBuffer.begin(), intBuffer.begin() + lngLen / 2);
        });
    }

    void TearDown() override {
        // A test's own handler may hold what has gone with its body.
        recorder.SetGotData(nullptr);
        recorder.StopRecord();
        // A test that stopped the daemon brings it back, or every later audio
        // test would find none.
        if (serverWasUp) {
            EXPECT_TRUE(restartSoundServer()) << "the session's sound server did not come back";
        }
    }

    // Runs the event loop until the condition holds or the time is up; a timer
    // looks every 20 ms, for conditions that no event announces.
    bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
        const Timers::TimerId look = loop.startTimer(20ms, [] {});
        loop.waitFor(limit, condition);
        loop.stopTimer(look);
        return condition();
    }
    bool deviceLost() { return waveIn.alsa.deviceLost(waveIn.lastHandle); }

    // Starts capture, plays 1.5 s of deterministic noise between quarter
    // seconds of silence into the sink, waits for its tail and stops; returns
    // the noise. Any lost, doubled or altered frame of it shows.
    // With a stall, the GUI thread sleeps that long once the sound has begun.
    std::vector<std::int16_t> playNoiseWhileCapturing(std::chrono::milliseconds stall = 0ms) {
        const PlayedNoise noise = MakePlayedNoise(20261212);
        const std::string path = testing::TempDir() + "sonivell-played.wav";
        EXPECT_TRUE(writeStereoWav16(path, noise.played));

        EXPECT_TRUE(recorder.StartRecord(44100, 2));
        waitForBuffers(2, 3s);
        const pid_t player = spawn({"paplay", "--device=vsink", path});
        EXPECT_GT(player, 0);
        std::this_thread::sleep_for(stall);
        int status = 0;
        loop.waitFor(15s, [&] { return exited(player, &status); });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "paplay failed";
        // The tail of the sound, then some silence; after a stall, also
        // everything the device kept meanwhile.
        waitForBuffers(8 + static_cast<std::size_t>(stall / 58ms), 10s);
        EXPECT_TRUE(recorder.StopRecord());
        return noise.sound;
    }

    void expectInCapture(const std::vector<std::int16_t>& sound, std::uint64_t xruns) {
        ExpectSoundInCapture(stream, sound, "(" + std::to_string(xruns) + " overruns)");
    }

    // Runs the event loop until `count` more buffers have arrived or the time is up.
    void waitForBuffers(std::size_t count, std::chrono::milliseconds limit) {
        const std::size_t target = order.size() + count;
        loop.waitFor(limit, [&] { return order.size() >= target; });
    }

    bool serverWasUp = false;
    QtEventLoop loop;
    QtMessageWindows windows;
    WatchedWaveIn waveIn{windows};
    platform::sim::SimMessageBoxes boxes;
    platform::sim::SimEventLog log;
    WaveInRecorder recorder{CaptureServices{waveIn, windows, loop, boxes, log}};

    std::vector<const std::int16_t*> buffers;  // in the order they first arrived
    std::vector<std::size_t> order;
    std::vector<std::int32_t> lengths;
    std::vector<std::size_t> elements;
    std::vector<std::int16_t> stream;
};

TEST_F(AlsaCaptureTest, capturesThePlayedSoundBitForBitInTenKilobyteBuffersInRingOrder) {
    // 1.5 s of deterministic noise between quarter seconds of silence: any
    // lost, doubled or altered frame of the noise shows.
    const std::vector<std::int16_t> noise = playNoiseWhileCapturing();
    const std::uint64_t xruns = waveIn.alsa.xrunCount(waveIn.lastHandle);

    ASSERT_GT(order.size(), 30u);
    ASSERT_EQ(buffers.size(), 5u);
    ExpectWholeBuffersInRingOrder(order, lengths, 5, 10240);
    for (std::size_t k = 0; k < elements.size(); ++k) ASSERT_EQ(elements[k], 5120u) << "buffer " << k;

    expectInCapture(noise, xruns);
    EXPECT_TRUE(boxes.shown().empty());
}

// Held back, the device hands buffers over in groups, one per interval, and
// still every frame of the sound arrives, also across a three-second stall of
// the GUI thread; back at 0 they come as the device delivers them. Half a
// second with 12 buffers, and what the program uses while nobody watches.
TEST_F(AlsaCaptureTest, buffersHeldBackComeInGroupsAndStillCarryThePlayedSoundBitForBit) {
    struct Case {
        std::chrono::milliseconds interval;
        std::int32_t buffers;
    };
    for (const Case c : {Case{500ms, 12}, Case{MonitoringController::kUnwatchedHandBack, MonitoringController::kHandBackBuffers}}) {
        SCOPED_TRACE(c.interval.count());
        stream.clear();
        order.clear();
        Arrivals arrivals;
        recorder.SetGotData([&](std::span<std::int16_t> data, std::int32_t& length) {
            arrivals.push_back(std::chrono::steady_clock::now());
            stream.insert(stream.end(), data.begin(), data.begin() + length / 2);
            order.push_back(order.size());
        });
        recorder.SetBufferCount(c.buffers);
        recorder.SetHandBackInterval(c.interval);
        // Three seconds of a stalled GUI thread on top: the device keeps it all.
        const std::vector<std::int16_t> noise = playNoiseWhileCapturing(3000ms);
        const std::uint64_t xruns = waveIn.alsa.xrunCount(waveIn.lastHandle);
        expectInCapture(noise, xruns);

        ASSERT_NO_FATAL_FAILURE(ExpectGroupsOnePerInterval(arrivals, c.interval, 40));

        // Back to one by one, at once.
        recorder.SetHandBackInterval(0ms);
        ASSERT_TRUE(recorder.StartRecord(44100, 2));
        const std::size_t before = arrivals.size();
        waitForBuffers(40, 8s);
        ASSERT_GE(arrivals.size(), before + 40);
        ExpectNoLongerHeldBack(arrivals, before);
        recorder.SetGotData(nullptr);
        recorder.StopRecord();
    }
}

TEST_F(AlsaCaptureTest, withoutASoundServerStartFailsAndLeavesNothingOpen) {
    const std::size_t threads = threadCount();
    bool started = false;
    {
        const ScopedEnv unreachable("PULSE_SERVER", "unix:/nonexistent/sonivell-no-server");
        started = recorder.StartRecord(44100, 2);
    }
    EXPECT_FALSE(started);
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(waveIn.alsa.openCount(), 0u);
    EXPECT_EQ(windows.windowCount(), 0u);
    EXPECT_EQ(threadCount(), threads);
    EXPECT_TRUE(boxes.shown().empty());
    // And with the server reachable again, capture starts.
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    waitForBuffers(2, 5s);
    EXPECT_GE(order.size(), 2u);
}

TEST_F(AlsaCaptureTest, aFormatTheDeviceRefusesFailsAndLeavesNothingOpen) {
    struct Case {
        std::int32_t rate;
        std::int16_t channels;
    };
    const std::size_t threads = threadCount();
    for (const Case c : {Case{44100, 40}, Case{2'000'000, 2}, Case{44100, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        EXPECT_FALSE(recorder.StartRecord(c.rate, c.channels));
        EXPECT_EQ(waveIn.alsa.openCount(), 0u);
        EXPECT_EQ(windows.windowCount(), 0u);
        EXPECT_EQ(threadCount(), threads);
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AlsaCaptureTest, whenTheSoundServerDiesCaptureGoesQuietStopsCleanlyAndStartsAgainLater) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    waitForBuffers(3, 5s);
    ASSERT_GE(order.size(), 3u);

    ASSERT_TRUE(killSoundServer());
    ASSERT_TRUE(waitUntil(5s, [&] { return deviceLost(); })) << "the capture thread did not notice";
    // Then watch it: no busy loop.
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    loop.waitFor(1s, [] { return false; });
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_LT(cpu, 0.1 * wall) << "the process kept working while the device was gone";

    const auto stopBegan = std::chrono::steady_clock::now();
    EXPECT_TRUE(recorder.StopRecord());
    EXPECT_LT(std::chrono::steady_clock::now() - stopBegan, 2s);
    EXPECT_EQ(waveIn.alsa.openCount(), 0u);
    EXPECT_EQ(windows.windowCount(), 0u);

    // Without a server the next start fails cleanly...
    EXPECT_FALSE(recorder.StartRecord(44100, 2));
    EXPECT_EQ(windows.windowCount(), 0u);
    // ...and once it is back, capture works again.
    ASSERT_TRUE(restartSoundServer());
    const std::size_t before = order.size();
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    waitForBuffers(3, 5s);
    EXPECT_GE(order.size(), before + 3);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AlsaCaptureTest, captureCarriesOnByItselfWhenTheSoundServerComesBack) {
    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    waitForBuffers(3, 5s);
    ASSERT_GE(order.size(), 3u);
    ASSERT_TRUE(killSoundServer());
    ASSERT_TRUE(waitUntil(5s, [&] { return deviceLost(); }));
    const std::size_t before = order.size();

    ASSERT_TRUE(restartSoundServer());
    waitForBuffers(3, 8s);
    EXPECT_GE(order.size(), before + 3) << "capture did not resume";
    EXPECT_FALSE(waveIn.alsa.deviceLost(waveIn.lastHandle));
    EXPECT_TRUE(recorder.IsRecording());
    for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], k % 5) << "buffer " << k;
    EXPECT_TRUE(recorder.StopRecord());
    EXPECT_EQ(waveIn.alsa.openCount(), 0u);
}

// The sound server keeps what the ring cannot hold (or drops it on its side),
// so ALSA reports no overrun here; the stall must still not stop capture.
// (The overrun recovery is tested in platform/linux/AlsaCaptureStreamTest.)
TEST_F(AlsaCaptureTest, aGuiStallLongerThanTheDevicesRingDoesNotStopCapture) {
    // A steady tone keeps the sink running, so sound arrives all the time.
    std::vector<std::int16_t> tone(44100 * 2 * 8);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>((i / 2) % 100 < 50 ? 3000 : -3000);
    const std::string path = testing::TempDir() + "sonivell-tone.wav";
    ASSERT_TRUE(writeStereoWav16(path, tone));
    const pid_t player = spawn({"paplay", "--device=vsink", path});
    ASSERT_GT(player, 0);

    ASSERT_TRUE(recorder.StartRecord(44100, 2));
    waitForBuffers(3, 5s);
    ASSERT_GE(order.size(), 3u);
    // The GUI thread stalls longer than the device's ring lasts: every buffer
    // waits to be delivered and the device has nowhere to put its sound.
    std::this_thread::sleep_for(3500ms);
    const std::size_t before = order.size();
    waitForBuffers(12, 5s);
    const std::uint64_t xruns = waveIn.alsa.xrunCount(waveIn.lastHandle);
    EXPECT_TRUE(recorder.StopRecord());
    ::kill(player, SIGTERM);
    int status = 0;
    waitpid(player, &status, 0);

    EXPECT_GE(order.size(), before + 12) << "capture did not go on after the stall (" << xruns << " overruns)";
    for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], k % 5) << "buffer " << k;
    // Whole, but for the one the stop handed back while it filled.
    for (std::size_t k = 0; k + 1 < lengths.size(); ++k) EXPECT_EQ(lengths[k], 10240) << "buffer " << k;
}

// The wave-in contract itself, on the real device: a window that collects
// the headers the device hands back, and the device opened for it.
struct Returned : WindowProcedure {
    std::vector<const WaveHdr*> headers;
    LResult handle(Hwnd, UInt msg, WParam, LParam lParam) override {
        if (msg == MM_WIM_DATA) headers.push_back(reinterpret_cast<const WaveHdr*>(lParam));
        return 0;
    }
};

struct AlsaWaveInTest : AlsaCaptureTest {
    AlsaWaveIn& alsa = waveIn.alsa;
    Hwnd window = 0;
    std::shared_ptr<Returned> returned = std::make_shared<Returned>();
    HWaveIn h = 0;

    void SetUp() override {
        AlsaCaptureTest::SetUp();
        if (IsSkipped()) return;
        window = windows.createWindow("STATIC", "");
        windows.setWindowProc(window, returned);
        WaveFormatEx format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        ASSERT_EQ(alsa.open(&h, WAVE_MAPPER, format, window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    }
    void TearDown() override {
        if (window != 0) windows.destroyWindow(window);
        AlsaCaptureTest::TearDown();
    }
};

TEST_F(AlsaWaveInTest, stopAndResetHandTheBuffersBackInQueueOrder) {
    std::vector<std::vector<std::int16_t>> memory(4, std::vector<std::int16_t>(5120));
    std::vector<WaveHdr> headers(4);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        headers[i].lpData = reinterpret_cast<char*>(memory[i].data());
        headers[i].dwBufferLength = 10240;
        headers[i].dwUser = i;
        EXPECT_EQ(alsa.addBuffer(h, &headers[i], WAVEHDR_SIZE), WAVERR_UNPREPARED);
        ASSERT_EQ(alsa.prepareHeader(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(alsa.prepareHeader(h, &headers[0], 3), MMSYSERR_INVALPARAM);
    ASSERT_EQ(alsa.start(h), MMSYSERR_NOERROR);
    for (WaveHdr& header : headers) ASSERT_EQ(alsa.addBuffer(h, &header, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(alsa.addBuffer(h, &headers[0], WAVEHDR_SIZE), WAVERR_STILLPLAYING);
    EXPECT_EQ(alsa.unprepareHeader(h, &headers[3], WAVEHDR_SIZE), WAVERR_STILLPLAYING);
    EXPECT_EQ(alsa.close(h), WAVERR_STILLPLAYING);

    loop.waitFor(5s, [&] { return !returned->headers.empty(); });
    ASSERT_FALSE(returned->headers.empty());
    EXPECT_EQ(alsa.stop(h), MMSYSERR_NOERROR);
    EXPECT_EQ(alsa.reset(h), MMSYSERR_NOERROR);
    loop.waitFor(2s, [&] { return returned->headers.size() >= 4; });

    // Every buffer came back once, in queue order, marked done, whole frames.
    ASSERT_EQ(returned->headers.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(returned->headers[i], &headers[i]);
        EXPECT_EQ(headers[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(headers[i].dwBytesRecorded % 4, 0u);
        EXPECT_LE(headers[i].dwBytesRecorded, 10240u);
    }
    EXPECT_EQ(headers[0].dwBytesRecorded, 10240u);
    for (WaveHdr& header : headers) EXPECT_EQ(alsa.unprepareHeader(h, &header, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(alsa.close(h), MMSYSERR_NOERROR);
    EXPECT_EQ(alsa.start(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(alsa.addBuffer(h, &headers[0], WAVEHDR_SIZE), MMSYSERR_INVALHANDLE);
}

// The capture thread reads the device outside the lock the GUI thread takes:
// frames it was reading when a stop or reset handed the buffers back must not
// land in them afterwards. Stops fall at many points of the device's period;
// the bytes past what a returned buffer recorded keep their fill, and what it
// recorded does not change while the caller owns it.
TEST_F(AlsaWaveInTest, aBufferThatCameBackIsNeverWrittenAgain) {
    constexpr char kFill = 0x5A;
    std::vector<std::vector<char>> memory(3, std::vector<char>(10240));
    std::vector<WaveHdr> headers(3);
    for (std::size_t i = 0; i < headers.size(); ++i) {
        headers[i].lpData = memory[i].data();
        headers[i].dwBufferLength = 10240;
        ASSERT_EQ(alsa.prepareHeader(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
    }
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        returned->headers.clear();
        for (std::size_t i = 0; i < headers.size(); ++i) {
            std::fill(memory[i].begin(), memory[i].end(), kFill);
            ASSERT_EQ(alsa.addBuffer(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(alsa.start(h), MMSYSERR_NOERROR);
        // 0 to 150 ms into capture: before, during and after the first period.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * round));
        if (round % 2 == 0) {
            EXPECT_EQ(alsa.stop(h), MMSYSERR_NOERROR);
        }
        EXPECT_EQ(alsa.reset(h), MMSYSERR_NOERROR);
        loop.waitFor(2s, [&] { return returned->headers.size() >= headers.size(); });
        ASSERT_EQ(returned->headers.size(), headers.size());
        const std::vector<std::vector<char>> atReturn = memory;
        std::vector<std::uint32_t> recorded;
        for (const WaveHdr& header : headers) recorded.push_back(header.dwBytesRecorded);

        loop.waitFor(150ms, [] { return false; });
        for (std::size_t i = 0; i < headers.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(headers[i].dwBytesRecorded, recorded[i]);
            EXPECT_TRUE(memory[i] == atReturn[i]) << "written after it came back";
            EXPECT_TRUE(std::all_of(memory[i].begin() + recorded[i], memory[i].end(), [](char c) { return c == kFill; }))
                << "written past the bytes it recorded";
        }
    }
    for (WaveHdr& header : headers) EXPECT_EQ(alsa.unprepareHeader(h, &header, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(alsa.close(h), MMSYSERR_NOERROR);
}

}  // namespace
