// What the start-up repair costs on the GUI thread: one pass over a folder
// of completed recordings (nothing to repair, the usual case), for folders
// of 100, 1000 and 10000 recordings, on the real platform. The page cache is
// warm after the first pass, as it is on a machine that was just running.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/RecordingRepair.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixFiles.h"
#include "platform/sim/SimEventLog.h"

namespace {

// A completed 16-bit stereo recording holding `audio` bytes.
std::vector<char> recording(std::uint32_t audio) {
    std::vector<char> bytes(46 + audio, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    const unsigned char format[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
    std::copy(std::begin("RIFF"), std::begin("RIFF") + 4, bytes.begin());
    put32(4, audio + 38);
    std::copy(std::begin("WAVEfmt "), std::begin("WAVEfmt ") + 8, bytes.begin() + 8);
    put32(16, 18);
    std::copy(std::begin(format), std::end(format), bytes.begin() + 20);
    std::copy(std::begin("data"), std::begin("data") + 4, bytes.begin() + 38);
    put32(42, audio);
    return bytes;
}

void BM_RepairScanOfCompletedRecordings(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::string folder = (std::filesystem::temp_directory_path() / "sonivell-repair-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const auto bytes = recording(4096);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/Recorded_%02d-%02d-26 %06d.wav", 1 + i % 12, 1 + i % 28, i);
        std::ofstream(folder + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    sonivell::platform::linux_::PosixFiles files;
    sonivell::platform::linux_::PosixFileSystem fileSystem;
    sonivell::platform::sim::SimEventLog log;
    for (auto _ : state) {
        const auto repaired = sonivell::RepairRecordings(files, fileSystem, log, folder);
        benchmark::DoNotOptimize(repaired.size());
    }
    state.counters["files"] = count;
    state.counters["per file (us)"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_RepairScanOfCompletedRecordings)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
