// The wave-in contract that the capture engine relies on, checked on the real
// device (ALSA through the PulseAudio session on Linux, winmm on Windows, under
// Wine on the same session) and on the simulated one with the same tests: the
// simulated device behaves like the real one.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/WaveIn.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimMessageWindows.h"
#include "platform/sim/SimWaveIn.h"
#include "support/NeedOrSkip.h"
#ifdef _WIN32
#include "platform/win32/Win32EventLoop.h"
#include "platform/win32/Win32MessageWindows.h"
#include "platform/win32/WinmmWaveIn.h"
#include "support/WineHost.h"
#else
#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "support/QtTestApp.h"
#include "support/SoundServer.h"
#endif

using namespace sonivell;
using namespace sonivell::platform;
using namespace std::chrono_literals;

namespace {

#ifdef _WIN32
// winmm's default device, under Wine over the session's null sink.
struct RealDevice {
    static constexpr const char* kName = "Winmm";
    static std::string missing() { return test::prepareHostSoundServer(); }
    static bool required() { return test::hostSoundServerRequired(); }
    win32::Win32EventLoop loop;
    win32::Win32MessageWindows windows;
    win32::WinmmWaveIn waveIn;
};
#else
// ALSA's default device over the session's null sink.
struct RealDevice {
    static constexpr const char* kName = "Alsa";
    static std::string missing() {
        test::ensureCoreApplication();
        return test::prepareSoundServer();
    }
    static bool required() { return test::soundServerRequired(); }
    linux_::QtEventLoop loop;
    linux_::QtMessageWindows windows;
    linux_::AlsaWaveIn waveIn{windows};
};
#endif

// The scripted device on the virtual clock.
struct SimDevice {
    static constexpr const char* kName = "Sim";
    static std::string missing() { return ""; }
    static bool required() { return false; }
    sim::SimEventLoop loop;
    sim::SimMessageWindows windows{loop};
    sim::SimWaveIn waveIn{loop, windows};
};

// What the callback window received, with each buffer's count when it came.
struct Received : WindowProcedure {
    struct Message {
        UInt msg;
        WParam handle;
        WaveHdr* header;
        std::uint32_t bytesRecorded;
        std::uint32_t flags;
    };
    std::vector<Message> messages;
    std::vector<WaveHdr*> data;
    LResult handle(Hwnd, UInt msg, WParam wParam, LParam lParam) override {
        auto* header = msg == MM_WIM_DATA ? reinterpret_cast<WaveHdr*>(lParam) : nullptr;
        messages.push_back({msg, wParam, header, header ? header->dwBytesRecorded : 0, header ? header->dwFlags : 0});
        if (header) data.push_back(header);
        return 0;
    }
    [[nodiscard]] std::size_t count(UInt msg) const {
        std::size_t n = 0;
        for (const Message& m : messages) n += m.msg == msg;
        return n;
    }
};

constexpr std::uint32_t kBytes = 10240;  // 2560 stereo frames, 58 ms
const WaveFormatEx kFormat{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

template <typename Device>
struct WaveInContractTest : testing::Test {
    void SetUp() override {
        SONIVELL_NEED(Device::missing(), Device::required());
        device = std::make_unique<Device>();
        window = device->windows.createWindow("STATIC", "");
        device->windows.setWindowProc(window, received);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = memory[i].data();
            headers[i].dwBufferLength = kBytes;
        }
    }
    void TearDown() override {
        if (!device) return;
        if (h != 0) {
            (void)waveIn().reset(h);
            for (WaveHdr& header : headers) (void)waveIn().unprepareHeader(h, &header, WAVEHDR_SIZE);
            (void)waveIn().close(h);
        }
        device->windows.destroyWindow(window);
    }

    WaveIn& waveIn() { return device->waveIn; }
    EventLoop& loop() { return device->loop; }

    void openAndQueue(std::size_t buffers) {
        ASSERT_EQ(waveIn().open(&h, WAVE_MAPPER, kFormat, window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        for (std::size_t i = 0; i < buffers; ++i) {
            ASSERT_EQ(waveIn().prepareHeader(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
            ASSERT_EQ(waveIn().addBuffer(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
        }
    }
    // Runs the loop until `count` buffers in all have come back or the time is
    // up; with requeue, each goes back into the queue as it comes.
    bool waitForData(std::size_t count, std::chrono::milliseconds limit, bool requeue = false) {
        std::size_t requeued = received->data.size();
        loop().waitFor(limit, [&] {
            for (; requeue && requeued < received->data.size(); ++requeued) {
                EXPECT_EQ(waveIn().addBuffer(h, received->data[requeued], WAVEHDR_SIZE), MMSYSERR_NOERROR);
            }
            return received->data.size() >= count;
        });
        return received->data.size() >= count;
    }
    void expectDoneInQueueOrder(std::size_t from, std::size_t count, std::size_t ring) {
        for (std::size_t k = from; k < from + count && k < received->data.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(received->data[k], &headers[k % ring]);
        }
    }

    std::unique_ptr<Device> device;
    Hwnd window = 0;
    std::shared_ptr<Received> received = std::make_shared<Received>();
    HWaveIn h = 0;
    std::vector<std::vector<char>> memory = std::vector<std::vector<char>>(40, std::vector<char>(kBytes));
    std::vector<WaveHdr> headers = std::vector<WaveHdr>(40);
};

using Devices = testing::Types<RealDevice, SimDevice>;
class DeviceNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return T::kName;
    }
};
TYPED_TEST_SUITE(WaveInContractTest, Devices, DeviceNames);

TYPED_TEST(WaveInContractTest, fullBuffersComeBackInQueueOrderMarkedDoneBetweenOpenAndClose) {
    this->openAndQueue(4);
    ASSERT_EQ(this->waveIn().start(this->h), MMSYSERR_NOERROR);
    ASSERT_TRUE(this->waitForData(10, 5s, true));
    ASSERT_EQ(this->waveIn().reset(this->h), MMSYSERR_NOERROR);
    this->waitForData(this->received->data.size() + 4, 2s);

    const auto& messages = this->received->messages;
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().msg, MM_WIM_OPEN);
    EXPECT_EQ(this->received->count(MM_WIM_OPEN), 1u);
    this->expectDoneInQueueOrder(0, this->received->data.size(), 4);
    for (std::size_t k = 1; k < messages.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(messages[k].msg, MM_WIM_DATA);
        EXPECT_EQ(messages[k].handle, this->h);
        EXPECT_EQ(messages[k].flags & (WHDR_DONE | WHDR_INQUEUE | WHDR_PREPARED), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(messages[k].bytesRecorded % 4, 0u) << "whole frames";
        // The ten while running are full; what reset handed back may be partly filled.
        if (k <= 10) {
            EXPECT_EQ(messages[k].bytesRecorded, kBytes);
        }
    }
    for (WaveHdr& header : this->headers) EXPECT_EQ(this->waveIn().unprepareHeader(this->h, &header, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(this->waveIn().close(this->h), MMSYSERR_NOERROR);
    this->loop().waitFor(2s, [&] { return this->received->count(MM_WIM_CLOSE) == 1; });
    EXPECT_EQ(this->received->count(MM_WIM_CLOSE), 1u);
    EXPECT_EQ(this->received->messages.back().msg, MM_WIM_CLOSE);
    this->h = 0;
}

// Held back, buffers still come back full and in queue order; the interval
// is checked like any argument, and only on a device that is open.
TYPED_TEST(WaveInContractTest, buffersHeldBackComeBackFullInQueueOrder) {
    this->openAndQueue(5);
    EXPECT_EQ(this->waveIn().setHandBackInterval(this->h + 1, 500ms), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(this->waveIn().setHandBackInterval(this->h, -1ms), MMSYSERR_INVALPARAM);
    ASSERT_EQ(this->waveIn().setHandBackInterval(this->h, 500ms), MMSYSERR_NOERROR);
    ASSERT_EQ(this->waveIn().start(this->h), MMSYSERR_NOERROR);
    ASSERT_TRUE(this->waitForData(12, 5s, true));
    this->expectDoneInQueueOrder(0, 12, 5);
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(this->received->messages[k + 1].bytesRecorded, kBytes) << "buffer " << k;
    }
}

TYPED_TEST(WaveInContractTest, nothingIsFilledBeforeStartAndResetHandsBackEveryBufferEmpty) {
    this->openAndQueue(3);
    this->loop().waitFor(300ms, [] { return false; });
    EXPECT_TRUE(this->received->data.empty()) << "filled before start";
    // A stop before start hands nothing back.
    EXPECT_EQ(this->waveIn().stop(this->h), MMSYSERR_NOERROR);
    this->loop().waitFor(100ms, [] { return false; });
    EXPECT_TRUE(this->received->data.empty());
    EXPECT_EQ(this->waveIn().close(this->h), WAVERR_STILLPLAYING);

    EXPECT_EQ(this->waveIn().reset(this->h), MMSYSERR_NOERROR);
    ASSERT_TRUE(this->waitForData(3, 2s));
    this->expectDoneInQueueOrder(0, 3, 3);
    for (const auto& m : this->received->messages) {
        if (m.msg == MM_WIM_DATA) {
            EXPECT_EQ(m.bytesRecorded, 0u);
        }
    }
}

TYPED_TEST(WaveInContractTest, stopHandsBackTheBufferBeingFilledAndStartCarriesOnWithTheRest) {
    // More than the device hands over at once: its period is two buffers,
    // the sound server may pass on two periods together, and a stop takes
    // the device's next period too.
    constexpr std::size_t kQueued = 16;
    this->openAndQueue(kQueued);
    ASSERT_EQ(this->waveIn().start(this->h), MMSYSERR_NOERROR);
    ASSERT_TRUE(this->waitForData(1, 5s));
    this->loop().waitFor(20ms, [] { return false; });
    ASSERT_EQ(this->waveIn().stop(this->h), MMSYSERR_NOERROR);
    this->loop().waitFor(300ms, [] { return false; });
    // Full buffers, then at most one partly filled one; the rest stay queued.
    const std::size_t back = this->received->data.size();
    ASSERT_LT(back, kQueued);
    this->expectDoneInQueueOrder(0, back, kQueued);
    for (std::size_t k = 0; k < back; ++k) {
        if (k + 1 < back) {
            EXPECT_EQ(this->received->messages[k + 1].bytesRecorded, kBytes);
        }
        EXPECT_GT(this->received->messages[k + 1].bytesRecorded, 0u);
    }
    EXPECT_EQ(this->waveIn().close(this->h), WAVERR_STILLPLAYING);
    EXPECT_EQ(this->waveIn().unprepareHeader(this->h, &this->headers[kQueued - 1], WAVEHDR_SIZE), WAVERR_STILLPLAYING);

    // Started again, the queued buffers fill in their order.
    ASSERT_EQ(this->waveIn().start(this->h), MMSYSERR_NOERROR);
    ASSERT_TRUE(this->waitForData(kQueued, 5s));
    this->expectDoneInQueueOrder(0, kQueued, kQueued);
    EXPECT_EQ(this->received->messages.back().bytesRecorded, kBytes);
}

// Held back, nothing comes for the whole interval; a stop within it hands
// back everything captured so far before it returns: the filled buffers whole,
// in queue order, then the one being filled. The position counts it all.
TYPED_TEST(WaveInContractTest, aStopHandsBackEverythingCapturedAlsoWhatIsHeldBack) {
    constexpr std::size_t kQueued = 40;  // 2.3 s
    this->openAndQueue(kQueued);
    ASSERT_EQ(this->waveIn().start(this->h), MMSYSERR_NOERROR);
    // Once sound flows (a sound server's first period can take a while),
    // the device holds buffers back for longer than the test waits.
    ASSERT_TRUE(this->waitForData(1, 5s, true));
    ASSERT_EQ(this->waveIn().setHandBackInterval(this->h, 2000ms), MMSYSERR_NOERROR);
    // What was still on its way comes meanwhile, and goes back to the queue.
    constexpr std::size_t kNever = ~std::size_t{0};
    (void)this->waitForData(kNever, 300ms, true);
    const std::size_t before = this->received->data.size();
    std::uint64_t positionBefore = 0;
    ASSERT_EQ(this->waveIn().getPosition(this->h, positionBefore), MMSYSERR_NOERROR);
    (void)this->waitForData(kNever, 1000ms, true);
    EXPECT_EQ(this->received->data.size(), before) << "held-back buffers came early";
    std::uint64_t position = 0;
    ASSERT_EQ(this->waveIn().getPosition(this->h, position), MMSYSERR_NOERROR);
    EXPECT_GE(position, positionBefore + 44100u * 3 / 4);

    ASSERT_EQ(this->waveIn().stop(this->h), MMSYSERR_NOERROR);
    // Done when stop returns, before any message has been handled: the
    // headers that follow the ones already back, in queue order.
    std::size_t done = 0;
    std::uint64_t bytes = 0;
    while (done < kQueued && (this->headers[(before + done) % kQueued].dwFlags & WHDR_DONE)) {
        bytes += this->headers[(before + done) % kQueued].dwBytesRecorded;
        ++done;
    }
    EXPECT_GE(bytes / 4, 44100u * 3 / 4);
    EXPECT_LT(done, kQueued);
    for (std::size_t k = 0; k < done; ++k) {
        const WaveHdr& header = this->headers[(before + k) % kQueued];
        if (k + 1 < done) {
            EXPECT_EQ(header.dwBytesRecorded, kBytes) << k;
        }
        EXPECT_GT(header.dwBytesRecorded, 0u) << k;
    }
    // Each announced, in queue order.
    ASSERT_TRUE(this->waitForData(before + done, 2s));
    this->expectDoneInQueueOrder(before, done, kQueued);
    // A reset sets the position back to 0.
    ASSERT_EQ(this->waveIn().reset(this->h), MMSYSERR_NOERROR);
    ASSERT_EQ(this->waveIn().getPosition(this->h, position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 0u);
}

TYPED_TEST(WaveInContractTest, aStopHandsBackNoBufferThatHoldsNothing) {
    // Right after start nothing (or next to nothing) has been captured.
    this->openAndQueue(3);
    ASSERT_EQ(this->waveIn().start(this->h), MMSYSERR_NOERROR);
    ASSERT_EQ(this->waveIn().stop(this->h), MMSYSERR_NOERROR);
    this->loop().waitFor(300ms, [] { return false; });
    EXPECT_LE(this->received->data.size(), 1u);
    for (const auto& m : this->received->messages) {
        if (m.msg == MM_WIM_DATA) {
            EXPECT_GT(m.bytesRecorded, 0u) << "an empty buffer came back on stop";
        }
    }
    EXPECT_EQ(this->waveIn().close(this->h), WAVERR_STILLPLAYING);
}

TYPED_TEST(WaveInContractTest, misuseGetsTheErrorCodesTheEngineExpects) {
    WaveIn& w = this->waveIn();
    HWaveIn none = 0x7777;
    WaveHdr& a = this->headers[0];
    WaveHdr& b = this->headers[1];

    // Opening.
    HWaveIn h = 1;
    EXPECT_EQ(w.open(nullptr, WAVE_MAPPER, kFormat, this->window, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(w.open(&h, WAVE_MAPPER, kFormat, this->window, 0, 0x00070000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(h, HWaveIn{0});
    EXPECT_EQ(w.open(&h, WAVE_MAPPER, kFormat, 0xBAD0, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
    EXPECT_EQ(w.open(&h, w.getNumDevs() + 5, kFormat, this->window, 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
    WaveFormatEx eightBit = kFormat;
    eightBit.wBitsPerSample = 8;
    EXPECT_EQ(w.open(&h, WAVE_MAPPER, eightBit, this->window, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
    WaveFormatEx wrongAlign = kFormat;
    wrongAlign.nBlockAlign = 3;
    EXPECT_EQ(w.open(&h, WAVE_MAPPER, wrongAlign, this->window, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
    EXPECT_EQ(h, HWaveIn{0});
    WaveInCaps caps{"unchanged"};
    EXPECT_EQ(w.getDevCaps(w.getNumDevs(), caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(caps.szPname, "unchanged");
    EXPECT_GE(w.getNumDevs(), 1u);

    // Headers.
    this->openAndQueue(0);
    EXPECT_EQ(w.addBuffer(this->h, &a, WAVEHDR_SIZE), WAVERR_UNPREPARED);
    EXPECT_EQ(w.prepareHeader(this->h, &a, WAVEHDR_SIZE - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(w.prepareHeader(this->h, nullptr, WAVEHDR_SIZE), MMSYSERR_INVALPARAM);
    WaveHdr noData = a;
    noData.lpData = nullptr;
    EXPECT_EQ(w.prepareHeader(this->h, &noData, WAVEHDR_SIZE), MMSYSERR_INVALPARAM);
    WaveHdr underAFrame = a;
    underAFrame.dwBufferLength = 3;
    EXPECT_EQ(w.prepareHeader(this->h, &underAFrame, WAVEHDR_SIZE), MMSYSERR_INVALPARAM);
    ASSERT_EQ(w.prepareHeader(this->h, &a, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(w.prepareHeader(this->h, &a, WAVEHDR_SIZE), MMSYSERR_NOERROR);  // again: no change
    EXPECT_EQ(w.unprepareHeader(this->h, &b, WAVEHDR_SIZE), MMSYSERR_NOERROR);  // never prepared
    ASSERT_EQ(w.addBuffer(this->h, &a, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(a.dwFlags & (WHDR_INQUEUE | WHDR_PREPARED | WHDR_DONE), WHDR_INQUEUE | WHDR_PREPARED);
    EXPECT_EQ(w.addBuffer(this->h, &a, WAVEHDR_SIZE), WAVERR_STILLPLAYING);
    EXPECT_EQ(w.addBuffer(this->h, &a, WAVEHDR_SIZE - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(w.unprepareHeader(this->h, &a, WAVEHDR_SIZE), WAVERR_STILLPLAYING);
    EXPECT_EQ(w.close(this->h), WAVERR_STILLPLAYING);

    // An unknown handle.
    EXPECT_EQ(w.prepareHeader(none, &b, WAVEHDR_SIZE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.unprepareHeader(none, &b, WAVEHDR_SIZE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.addBuffer(none, &b, WAVEHDR_SIZE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.start(none), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.stop(none), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.reset(none), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.close(none), MMSYSERR_INVALHANDLE);

    // A closed handle is unknown too.
    ASSERT_EQ(w.reset(this->h), MMSYSERR_NOERROR);
    ASSERT_TRUE(this->waitForData(1, 2s));
    EXPECT_EQ(w.unprepareHeader(this->h, &a, WAVEHDR_SIZE), MMSYSERR_NOERROR);
    EXPECT_EQ(a.dwFlags & WHDR_PREPARED, 0u);
    ASSERT_EQ(w.close(this->h), MMSYSERR_NOERROR);
    EXPECT_EQ(w.start(this->h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.close(this->h), MMSYSERR_INVALHANDLE);
    // The device opened next has a handle of its own (winmm's own handles
    // come back); the closed one stays refused.
    HWaveIn next = 0;
    ASSERT_EQ(w.open(&next, WAVE_MAPPER, kFormat, this->window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_NE(next, this->h);
    EXPECT_EQ(w.start(this->h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(w.close(next), MMSYSERR_NOERROR);
    this->h = 0;
}

}  // namespace
