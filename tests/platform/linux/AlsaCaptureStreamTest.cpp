// Overruns on the real capture stream. The sound server keeps what the ring
// cannot hold, so no overrun happens on the null sink: a read that stands
// between the capture thread and the device fails the way an overrun does
// (the device stopped, -EPIPE), and the recovery then runs on the real device.

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/linux/AlsaWaveIn.h"
#include "platform/linux/QtEventLoop.h"
#include "platform/linux/QtMessageWindows.h"
#include "support/QtTestApp.h"
#include "support/SoundServer.h"

using namespace sonivell;
using namespace sonivell::platform;
using namespace std::chrono_literals;
using sonivell::platform::linux_::AlsaWaveIn;
using sonivell::platform::linux_::PcmRead;
using sonivell::platform::linux_::QtEventLoop;
using sonivell::platform::linux_::QtMessageWindows;

namespace {

// Fails `failures` reads in a row with -EPIPE once `readsFirst` reads have
// gone through, stopping the device first as an overrun does; notes which
// device handles were read after the first failure.
class Overruns {
public:
    Overruns(int readsFirst, int failures) : readsFirst_(readsFirst), failuresLeft_(failures) {}

    PcmRead read() {
        return [this](snd_pcm_t* pcm, void* frames, unsigned long count) -> long {
            {
                const std::lock_guard lock(mutex_);
                if (readsFirst_ > 0) {
                    --readsFirst_;
                } else if (failuresLeft_ > 0) {
                    --failuresLeft_;
                    failed_ = true;
                    firstDevice_ = firstDevice_ ? firstDevice_ : pcm;
                    (void)snd_pcm_drop(pcm);
                    return -EPIPE;
                } else {
                    devicesAfter_.insert(pcm);
                }
            }
            return snd_pcm_readi(pcm, frames, count);
        };
    }
    bool done() {
        const std::lock_guard lock(mutex_);
        return failed_ && failuresLeft_ == 0;
    }
    // The device handles read after the failures, and whether the failing one is among them.
    std::pair<std::size_t, bool> devicesAfter() {
        const std::lock_guard lock(mutex_);
        return {devicesAfter_.size(), devicesAfter_.count(firstDevice_) == 1};
    }

private:
    std::mutex mutex_;
    int readsFirst_;
    int failuresLeft_;
    bool failed_ = false;
    snd_pcm_t* firstDevice_ = nullptr;
    std::set<snd_pcm_t*> devicesAfter_;
};

// The buffers that came back, and what each held then.
struct Returned : WindowProcedure {
    std::vector<WaveHdr*> headers;
    std::vector<std::uint32_t> bytesRecorded;
    LResult handle(Hwnd, UInt msg, WParam, LParam lParam) override {
        if (msg != MM_WIM_DATA) return 0;
        headers.push_back(reinterpret_cast<WaveHdr*>(lParam));
        bytesRecorded.push_back(headers.back()->dwBytesRecorded);
        return 0;
    }
};

// The device opened with five 10240-byte buffers that go back into the queue
// as soon as they come back, the way the capture engine keeps them.
struct AlsaCaptureStreamTest : testing::Test {
    static void SetUpTestSuite() { sonivell::test::ensureCoreApplication(); }

    void SetUp() override { SONIVELL_NEED_SOUND_SERVER(); }
    void TearDown() override {
        if (h == 0) return;
        EXPECT_EQ(alsa.reset(h), MMSYSERR_NOERROR);
        for (WaveHdr& header : headers) EXPECT_EQ(alsa.unprepareHeader(h, &header, WAVEHDR_SIZE), MMSYSERR_NOERROR);
        EXPECT_EQ(alsa.close(h), MMSYSERR_NOERROR);
        windows.destroyWindow(window);
    }

    void start(Overruns& overruns) {
        alsa.setPcmRead(overruns.read());
        window = windows.createWindow("STATIC", "");
        windows.setWindowProc(window, returned);
        const WaveFormatEx format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        ASSERT_EQ(alsa.open(&h, WAVE_MAPPER, format, window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        for (std::size_t i = 0; i < headers.size(); ++i) {
            headers[i].lpData = reinterpret_cast<char*>(memory[i].data());
            headers[i].dwBufferLength = 10240;
            ASSERT_EQ(alsa.prepareHeader(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
            ASSERT_EQ(alsa.addBuffer(h, &headers[i], WAVEHDR_SIZE), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(alsa.start(h), MMSYSERR_NOERROR);
    }
    // Runs the loop until `count` more buffers came back (each queued again
    // at once) or the time is up; whether they did.
    bool waitForBuffers(std::size_t count, std::chrono::milliseconds limit) {
        const std::size_t target = returned->headers.size() + count;
        loop.waitFor(limit, [&] {
            requeue();
            return returned->headers.size() >= target;
        });
        return returned->headers.size() >= target;
    }
    void requeue() {
        for (; requeued < returned->headers.size(); ++requeued) {
            EXPECT_EQ(alsa.addBuffer(h, returned->headers[requeued], WAVEHDR_SIZE), MMSYSERR_NOERROR);
        }
    }
    // Ring order, and every buffer full but, each time the device was taken
    // for gone, the one it was filling: that comes back at once with the
    // whole frames it holds.
    void expectRingOrderAndFullBuffers(std::size_t losses = 0) {
        std::size_t cut = 0;
        for (std::size_t k = 0; k < returned->headers.size(); ++k) {
            ASSERT_EQ(returned->headers[k], &headers[k % headers.size()]) << "buffer " << k;
            if (returned->bytesRecorded[k] == 10240u) continue;
            ++cut;
            EXPECT_GT(returned->bytesRecorded[k], 0u) << "buffer " << k;
            EXPECT_EQ(returned->bytesRecorded[k] % 4, 0u) << "buffer " << k;
        }
        EXPECT_LE(cut, losses);
    }

    QtEventLoop loop;
    QtMessageWindows windows;
    AlsaWaveIn alsa{windows};
    Hwnd window = 0;
    std::shared_ptr<Returned> returned = std::make_shared<Returned>();
    HWaveIn h = 0;
    std::size_t requeued = 0;
    std::vector<std::vector<std::int16_t>> memory = std::vector<std::vector<std::int16_t>>(5, std::vector<std::int16_t>(5120));
    std::vector<WaveHdr> headers = std::vector<WaveHdr>(5);
};

TEST_F(AlsaCaptureStreamTest, anOverrunIsRecoveredOnTheSameDeviceAndCaptureGoesOnInRingOrder) {
    Overruns overruns(8, 1);
    start(overruns);
    ASSERT_TRUE(waitForBuffers(2, 5s));
    loop.waitFor(5s, [&] {
        requeue();
        return overruns.done();
    });
    ASSERT_TRUE(overruns.done()) << "the capture thread stopped reading";
    ASSERT_TRUE(waitForBuffers(8, 5s)) << "capture did not go on after the overrun";

    EXPECT_EQ(alsa.xrunCount(h), 1u);
    EXPECT_FALSE(alsa.deviceLost(h));
    // Prepared and started again where it was, not lost and opened afresh.
    EXPECT_EQ(overruns.devicesAfter(), std::make_pair(std::size_t{1}, true));
    expectRingOrderAndFullBuffers();
}

TEST_F(AlsaCaptureStreamTest, overrunsWithNoFrameBetweenThemCountAsALostDeviceThatComesBack) {
    // More overruns in a row than the stream recovers from: the device is
    // taken for gone, looked for again, and capture carries on.
    Overruns overruns(4, 20);
    start(overruns);
    // The first look for it again comes at once, so the device is seldom
    // seen lost from here: that it was shows in the device read afterwards.
    loop.waitFor(8s, [&] {
        requeue();
        return overruns.done();
    });
    ASSERT_TRUE(overruns.done()) << "the capture thread stopped reading";
    ASSERT_TRUE(waitForBuffers(4, 8s)) << "capture did not come back";
    EXPECT_FALSE(alsa.deviceLost(h));
    EXPECT_EQ(alsa.xrunCount(h), 20u);
    EXPECT_EQ(overruns.devicesAfter().first, 1u);
    EXPECT_FALSE(overruns.devicesAfter().second) << "the device was not opened again";
    expectRingOrderAndFullBuffers(1);
}

}  // namespace
