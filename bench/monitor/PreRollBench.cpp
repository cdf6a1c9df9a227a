// What the pre-roll adds to each captured buffer while no recording is open.
// The buffer handler always copies the buffer it is handed (the level the
// tick measures); with a pre-roll it also copies it into the ring. Both run
// here on the same 10240-byte capture buffers, in the same run:
//
//   BM_BufferCopy             the handler's copy alone (no pre-roll)
//   BM_BufferCopyAndPreRoll/N the copy and the push into an N-second ring
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "monitor/PreRollRing.h"

namespace {

constexpr std::size_t kBufferBytes = 10240;
constexpr std::size_t kBytesPerSecond = 176400;

std::vector<std::int16_t> makeBuffer() {
    std::vector<std::int16_t> samples(kBufferBytes / 2);
    std::uint32_t x = 12345;
    for (auto& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<std::int16_t>(x >> 16);
    }
    return samples;
}

void BM_BufferCopy(benchmark::State& state) {
    const std::vector<std::int16_t> buffer = makeBuffer();
    std::vector<std::int16_t> level(buffer.size());
    for (auto _ : state) {
        level.assign(buffer.begin(), buffer.end());
        benchmark::DoNotOptimize(level.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferBytes));
}

void BM_BufferCopyAndPreRoll(benchmark::State& state) {
    const std::vector<std::int16_t> buffer = makeBuffer();
    std::vector<std::int16_t> level(buffer.size());
    sonivell::PreRollRing ring;
    // The pre-roll plus the second of room the controller adds.
    ring.reset(static_cast<std::size_t>(state.range(0) + 1) * kBytesPerSecond, 4);
    for (auto _ : state) {
        level.assign(buffer.begin(), buffer.end());
        ring.push(std::span(reinterpret_cast<const std::uint8_t*>(level.data()), kBufferBytes));
        benchmark::DoNotOptimize(level.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBufferBytes));
}

}  // namespace

BENCHMARK(BM_BufferCopy);
BENCHMARK(BM_BufferCopyAndPreRoll)->Arg(0)->Arg(1)->Arg(30);

BENCHMARK_MAIN();
