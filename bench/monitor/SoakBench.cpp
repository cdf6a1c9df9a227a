// A day of monitoring on the simulated platform, as fast as it runs: the
// controller, the capture engine and the WAV encoder as the program has
// them, a device that plays near silence with one second of sound every
// three minutes, real files in a temporary folder. Each recording is checked
// as it closes (a valid header; every frame from its triggering buffer to
// the end of its tail, none lost or repeated) and then removed.
//
// Prints: hours of virtual time, real time taken, recordings, failures, and
// the resident size after hour 1 and hour 24. Usage: soak_bench [hours]
// [held] -- "held": nobody watches the level (the window hidden, headless),
// so the device hands buffers back in groups, as the program does then.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/WaveInRecorder.h"
#include "encoder/EncoderWAV.h"
#include "monitor/MonitorView.h"
#include "monitor/MonitoringController.h"
#include "support/SimPlatformRig.h"
#include "support/WavReader.h"

using namespace sonivell;
using namespace sonivell::testing;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kRate = 44100;
constexpr std::uint64_t kEventEvery = 180 * kRate;  // frames between onsets
constexpr std::uint64_t kEventLength = 1 * kRate;
constexpr std::uint64_t kFirstEvent = 60 * kRate;

bool loud(std::uint64_t frame) { return frame >= kFirstEvent && (frame - kFirstEvent) % kEventEvery < kEventLength; }

std::int16_t sample(std::uint64_t frame, std::size_t channel) {
    const auto hash = static_cast<std::uint32_t>((frame * 2 + channel + 1) * 2654435761u);
    if (!loud(frame)) return static_cast<std::int16_t>(static_cast<int>(hash >> 31) - static_cast<int>(hash >> 30 & 1u));
    const int magnitude = 3000 + static_cast<int>((hash >> 8) % 4000);
    return static_cast<std::int16_t>(hash & 1 ? magnitude : -magnitude);
}

struct View final : MonitorView {
    std::string folder;
    void SetPushButton1Caption(const std::string&) override {}
    std::string Text1Text() const override { return folder; }
    std::int32_t Slider2Value() const override { return 11000; }
    std::int32_t Slider2Max() const override { return 65535; }
    void SetProgressBar1Value(std::int32_t) override {}
};

long rssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
    SimPlatformRig rig;
    rig.waveIn.setGenerator([](std::uint64_t first, std::uint16_t channels, std::span<std::int16_t> out) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = sample(first + i / channels, i % channels);
    });
    View view;
    view.folder = rig.folder.string() + "/";
    MonitoringController controller(
        MonitorServices{rig.loop, rig.loop, rig.fileSystem, rig.boxes, rig.settings, rig.appTitle, rig.log}, view);
    controller.SetRecorder(std::make_unique<WaveInRecorder>(rig.capture()));
    controller.SetEncoder(std::make_unique<EncoderWAV>(rig.files, rig.streams, rig.formatChooser));
    const bool held = argc > 2 && std::string(argv[2]) == "held";
    controller.SetLevelWatched(!held);

    const auto started = std::chrono::steady_clock::now();
    controller.PushButton1_Click();
    std::uint64_t recordings = 0;
    std::uint64_t failures = 0;
    long rssHour1 = 0;
    const auto checkClosed = [&] {
        for (const std::string& name : rig.recordings()) {
            if (controller.blnRecording() && rig.folder / name == controller.RecordingFile()) continue;
            const WavContents file = readWav((rig.folder / name).string());
            const std::uint64_t frames = file.samples.size() / 2;
            // The event this file holds: the first onset at or after its start.
            bool ok = file.headerValid && frames > 0;
            if (ok) {
                std::uint64_t start = 0;
                // Its first frame is a buffer boundary at most one buffer before an onset.
                const std::uint64_t firstLoud = [&] {
                    for (std::uint64_t i = 0; i < frames; ++i)
                        if (std::abs(file.samples[2 * i]) > 1 || std::abs(file.samples[2 * i + 1]) > 1) return i;
                    return frames;
                }();
                const std::uint64_t n = (recordings)*kEventEvery + kFirstEvent;
                start = n - firstLoud;
                for (std::uint64_t i = 0; ok && i < frames; ++i)
                    ok = file.samples[2 * i] == sample(start + i, 0) && file.samples[2 * i + 1] == sample(start + i, 1);
                const double seconds = static_cast<double>(frames) / kRate;
                ok = ok && start % SoundScript::kFramesPerBuffer == 0 && seconds > 6.0 && seconds < 6.2;
            }
            if (!ok) {
                ++failures;
                std::fprintf(stderr, "recording %s is not what was played (%.3f s)\n", name.c_str(), static_cast<double>(frames) / kRate);
            }
            ++recordings;
            std::filesystem::remove(rig.folder / name);
        }
    };
    for (int hour = 0; hour < hours; ++hour) {
        for (int minute = 0; minute < 60; ++minute) {
            rig.run(60s);
            checkClosed();
            // The simulated services log every call for tests; a day of
            // them is the simulation's memory, not the program's.
            rig.files.clearCalls();
            rig.streams.clearCalls();
            rig.waveIn.clearCalls();
        }
        if (hour == 0) rssHour1 = rssKb();
    }
    controller.PushButton1_Click();
    controller.ReleaseEncoder();
    checkClosed();
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("buffers %s\n", held ? "handed back in groups (the program's hand-back while nobody watches)" : "handed back one by one");
    std::printf("virtual %d h in %.1f s real (%.0f x real time)\n", hours, real, hours * 3600.0 / real);
    std::printf("recordings %llu, not as played %llu, messages %zu\n", static_cast<unsigned long long>(recordings),
                static_cast<unsigned long long>(failures), rig.boxes.shown().size());
    std::printf("RSS after hour 1 %.1f MB, after hour %d %.1f MB\n", rssHour1 / 1024.0, hours, rssKb() / 1024.0);
    return failures == 0 ? 0 : 1;
}
