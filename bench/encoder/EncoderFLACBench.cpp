// One hour of 44.1 kHz stereo speech in capture-sized buffers (10240 bytes)
// through EncoderFLAC and, in the same run, EncoderWAV, both on the real
// platform. Reports each one's speed in multiples of real time and the
// FLAC file's size over the WAV file's. Time is the encoder's: open, every
// Encode, close.
//
// The speech: espeak-ng reading a few sentences, resampled by sox to
// 44.1 kHz, as two microphones hear it: the second a little later and
// quieter, each with its own faint room noise (about -72 dBFS), and three
// seconds of that room between takes. Without espeak-ng or sox the
// benchmark reports an error instead of a figure.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "encoder/EncoderFLAC.h"
#include "encoder/EncoderWAV.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "platform/sim/SimFormatChooser.h"

namespace {

constexpr std::int32_t kBuffer = 10240;
constexpr std::uint64_t kHourBytes = 176400ull * 3600;
constexpr std::uint64_t kBuffers = (kHourBytes + kBuffer - 1) / kBuffer;

constexpr const char* kText =
    "Good morning. The meeting starts at nine, and the minutes go out by noon. "
    "Could you repeat the last number, please? Seventeen, forty two, and one hundred and five. "
    "A day of monitoring a busy room fills gigabytes; lossless compression keeps every sample in less space. "
    "Thank you, that is all for today. We will meet again on Thursday afternoon in the small room.";

using Clock = std::chrono::steady_clock;

// Mono 16-bit samples at 44.1 kHz from espeak-ng through sox; empty when
// either is missing.
std::vector<std::int16_t> speech(const std::string& folder) {
    const std::string wav = folder + "/sonivell-bench-speech-" + std::to_string(::getpid()) + ".wav";
    const std::string command = "espeak-ng -w '" + wav + "' \"" + kText + "\" >/dev/null 2>&1 && sox '" + wav +
                                "' -t raw -r 44100 -e signed -b 16 -c 1 - 2>/dev/null";
    std::vector<std::int16_t> samples;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return samples;
    std::int16_t chunk[4096];
    while (const std::size_t n = std::fread(chunk, sizeof chunk[0], 4096, pipe)) samples.insert(samples.end(), chunk, chunk + n);
    ::pclose(pipe);
    ::unlink(wav.c_str());
    return samples;
}

// The take as interleaved stereo bytes, followed by three seconds of room.
std::vector<std::uint8_t> stereoTake(const std::vector<std::int16_t>& voice) {
    constexpr std::size_t kDelay = 3;  // samples between the two microphones
    const std::size_t frames = voice.size() + 3 * 44100;
    std::uint32_t x = 12345;
    auto roomNoise = [&x] {
        // Sum of four uniform values: near enough Gaussian, 8 LSB RMS.
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            x = x * 1664525u + 1013904223u;
            sum += static_cast<double>(x >> 8) / 16777216.0 - 0.5;
        }
        return sum * 8.0 / std::sqrt(4.0 / 12.0);
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const double left = i < voice.size() ? voice[i] : 0.0;
        const double right = i >= kDelay && i - kDelay < voice.size() ? 0.8 * voice[i - kDelay] : 0.0;
        for (const double v : {left + roomNoise(), right + roomNoise()}) {
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))));
            bytes.push_back(static_cast<std::uint8_t>(s));
            bytes.push_back(static_cast<std::uint8_t>(s >> 8));
        }
    }
    return bytes;
}

std::uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

struct Hour {
    double flacSeconds = 0;
    double wavSeconds = 0;
    std::uint64_t flacBytes = 0;
    std::uint64_t wavBytes = 0;
};

// Both encoders run side by side, a minute of audio at a time in turns
// (alternating who goes first), so that load from elsewhere on the machine
// falls on both alike.
bool oneHour(const std::string& flacPath, const std::string& wavPath, const std::vector<std::uint8_t>& take, Hour& h) {
    sonivell::platform::linux_::PosixFiles files;
    sonivell::platform::linux_::SoxrConversionStreams streams;
    sonivell::platform::sim::SimFormatChooser chooser;
    sonivell::EncoderFLAC flac(files);
    sonivell::EncoderWAV wav(files, streams, chooser);

    auto timed = [](double& seconds, auto&& work) {
        const auto start = Clock::now();
        const bool ok = work();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        return ok;
    };
    if (!timed(h.flacSeconds, [&] { return flac.EncoderInit(44100, 2, flacPath) == sonivell::EncoderStatus::Success; }) ||
        !timed(h.wavSeconds, [&] { return wav.EncoderInit(44100, 2, wavPath) == sonivell::EncoderStatus::Success; }))
        return false;

    const std::uint64_t takeBuffers = take.size() / kBuffer;
    auto part = [&](sonivell::Encoder& encoder, std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t i = first; i < last; ++i) {
            std::int32_t used = 0;
            if (encoder.Encode(take.data() + (i % takeBuffers) * kBuffer, kBuffer, used) !=
                sonivell::EncoderStatus::Success)
                return false;
        }
        return true;
    };
    constexpr std::uint64_t kMinute = kBuffers / 60 + 1;
    for (std::uint64_t first = 0, turn = 0; first < kBuffers; first += kMinute, ++turn) {
        const std::uint64_t last = std::min(first + kMinute, kBuffers);
        auto flacPart = [&] { return timed(h.flacSeconds, [&] { return part(flac, first, last); }); };
        auto wavPart = [&] { return timed(h.wavSeconds, [&] { return part(wav, first, last); }); };
        const bool ok = turn % 2 == 0 ? flacPart() && wavPart() : wavPart() && flacPart();
        if (!ok) return false;
    }
    timed(h.flacSeconds, [&] { return flac.EncoderClose() == sonivell::EncoderStatus::Success; });
    timed(h.wavSeconds, [&] { return wav.EncoderClose() == sonivell::EncoderStatus::Success; });
    h.flacBytes += fileSize(flacPath);
    h.wavBytes += fileSize(wavPath);
    ::unlink(flacPath.c_str());
    ::unlink(wavPath.c_str());
    return true;
}

void BM_FLACBesideWAVOneHourOfSpeech(benchmark::State& state) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    const auto voice = speech(folder);
    if (voice.size() < 44100) {
        state.SkipWithError("no speech: espeak-ng and sox are needed (scripts/setup.sh)");
        return;
    }
    const auto take = stereoTake(voice);
    const std::string stem = folder + "/sonivell-bench-" + std::to_string(::getpid());
    Hour total;
    for (auto _ : state) {
        Hour h;
        if (!oneHour(stem + ".flac", stem + ".wav", take, h)) {
            state.SkipWithError("an encoder failed");
            return;
        }
        state.SetIterationTime(h.flacSeconds);
        total.flacSeconds += h.flacSeconds;
        total.wavSeconds += h.wavSeconds;
        total.flacBytes += h.flacBytes;
        total.wavBytes += h.wavBytes;
    }
    const double hours = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(kBuffers * kBuffer) * hours));
    state.counters["flac_x_realtime"] = 3600.0 * hours / total.flacSeconds;
    state.counters["wav_x_realtime"] = 3600.0 * hours / total.wavSeconds;
    state.counters["size_ratio"] = static_cast<double>(total.flacBytes) / static_cast<double>(total.wavBytes);
    state.counters["take_s"] = static_cast<double>(take.size()) / 176400.0;
}

BENCHMARK(BM_FLACBesideWAVOneHourOfSpeech)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
