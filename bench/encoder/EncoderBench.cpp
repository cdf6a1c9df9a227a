// One hour of 44.1 kHz stereo in capture-sized buffers (10240 bytes),
// through EncoderWAV on the real platform and, in the same run, through
// plain write(2) of the same buffers to a file of its own. Reports both
// throughputs and their ratio (encoder / plain write; 1.0 = no cost).
// Time is the encoder's: open, every Encode, close.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "encoder/EncoderWAV.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "platform/sim/SimFormatChooser.h"

namespace {

constexpr std::int32_t kBuffer = 10240;
constexpr std::uint64_t kHourBytes = 176400ull * 3600;
constexpr std::uint64_t kBuffers = (kHourBytes + kBuffer - 1) / kBuffer;

using Clock = std::chrono::steady_clock;

// A second of varied audio, cycled through.
std::vector<std::vector<std::uint8_t>> makeBuffers() {
    std::vector<std::vector<std::uint8_t>> buffers(18, std::vector<std::uint8_t>(kBuffer));
    std::uint32_t x = 12345;
    for (auto& b : buffers)
        for (auto& byte : b) {
            x = x * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(x >> 24);
        }
    return buffers;
}

// Both writers run side by side, a minute of audio at a time in turns
// (alternating who goes first), so that load from elsewhere on the machine
// falls on both alike.
struct Timings {
    double encoder = 0;
    double plain = 0;
};

Timings oneHour(const std::string& encodedPath, const std::string& plainPath,
                const std::vector<std::vector<std::uint8_t>>& buffers) {
    sonivell::platform::linux_::PosixFiles files;
    sonivell::platform::linux_::SoxrConversionStreams streams;
    sonivell::platform::sim::SimFormatChooser chooser;
    sonivell::EncoderWAV encoder(files, streams, chooser);
    Timings t;

    auto start = Clock::now();
    const int fd = ::open(plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    t.plain += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    if (encoder.EncoderInit(44100, 2, encodedPath) != sonivell::EncoderStatus::Success) std::abort();
    t.encoder += std::chrono::duration<double>(Clock::now() - start).count();

    constexpr std::uint64_t kMinute = kBuffers / 60 + 1;
    for (std::uint64_t first = 0, turn = 0; first < kBuffers; first += kMinute, ++turn) {
        const std::uint64_t last = std::min(first + kMinute, kBuffers);
        auto plainPart = [&] {
            const auto s = Clock::now();
            for (std::uint64_t i = first; i < last; ++i) {
                if (::write(fd, buffers[i % buffers.size()].data(), kBuffer) != kBuffer) std::abort();
            }
            t.plain += std::chrono::duration<double>(Clock::now() - s).count();
        };
        auto encoderPart = [&] {
            const auto s = Clock::now();
            for (std::uint64_t i = first; i < last; ++i) {
                std::int32_t used = 0;
                if (encoder.Encode(buffers[i % buffers.size()].data(), kBuffer, used) !=
                    sonivell::EncoderStatus::Success)
                    std::abort();
            }
            t.encoder += std::chrono::duration<double>(Clock::now() - s).count();
        };
        if (turn % 2 == 0) {
            plainPart();
            encoderPart();
        } else {
            encoderPart();
            plainPart();
        }
    }

    start = Clock::now();
    ::close(fd);
    t.plain += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    encoder.EncoderClose();
    t.encoder += std::chrono::duration<double>(Clock::now() - start).count();
    ::unlink(plainPath.c_str());
    ::unlink(encodedPath.c_str());
    return t;
}

void BM_EncodeOneHourStereo(benchmark::State& state) {
    const auto buffers = makeBuffers();
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string encoded = folder + "/sonivell-bench-encoder-" + std::to_string(::getpid()) + ".wav";
    const std::string plain = folder + "/sonivell-bench-plain-" + std::to_string(::getpid()) + ".raw";
    double encoderSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        const Timings t = oneHour(encoded, plain, buffers);
        encoderSeconds += t.encoder;
        plainSeconds += t.plain;
        state.SetIterationTime(t.encoder);
    }
    const double bytes = static_cast<double>(kBuffers * kBuffer) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["encoder_MBps"] = bytes / encoderSeconds / 1e6;
    state.counters["write_MBps"] = bytes / plainSeconds / 1e6;
    state.counters["ratio"] = plainSeconds / encoderSeconds;
    state.counters["x_realtime"] = 3600.0 * static_cast<double>(state.iterations()) / encoderSeconds;
}

BENCHMARK(BM_EncodeOneHourStereo)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
