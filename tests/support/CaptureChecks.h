#pragma once

// What the capture tests on a real device (ALSA on Linux, winmm under Wine)
// play and what they check of what came back: a lead of silence (it covers
// the moment the sink starts playing, which its monitor does not pass on),
// deterministic noise in which any lost, doubled or altered frame shows, and
// a tail of silence (PipeWire 0.3 may leave out the last piece of a stream
// that ends while nothing else plays).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/SampleDifference.h"

namespace sonivell::test {

struct PlayedNoise {
    std::vector<std::int16_t> played;  // interleaved stereo, lead and tail included
    std::vector<std::int16_t> sound;   // the noise alone: what must arrive
};

// A quarter of a second of silence, 1.5 s of noise and another quarter of a
// second of silence, at 44100 Hz stereo.
inline PlayedNoise MakePlayedNoise(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    const std::size_t lead = 11025 * 2;
    const std::size_t noiseSamples = 66150 * 2;
    PlayedNoise noise;
    noise.played.assign(lead + noiseSamples + lead, 0);
    for (std::size_t i = lead; i < lead + noiseSamples; ++i) {
        noise.played[i] = static_cast<std::int16_t>(sample(random));
    }
    const auto begin = noise.played.begin() + static_cast<std::ptrdiff_t>(lead);
    noise.sound.assign(begin, begin + static_cast<std::ptrdiff_t>(noiseSamples));
    return noise;
}

// Finds where the first 64 frames of the sound start in the capture, then
// compares every sample of it. `context` goes with each failure (the device's
// overruns, say).
inline void ExpectSoundInCapture(const std::vector<std::int16_t>& stream, const std::vector<std::int16_t>& sound,
                                 const std::string& context = {}) {
    ASSERT_GE(sound.size(), 128u);
    const auto start = std::search(stream.begin(), stream.end(), sound.begin(), sound.begin() + 128);
    ASSERT_NE(start, stream.end()) << "the played sound was not found in the capture " << context;
    const auto offset = static_cast<std::size_t>(start - stream.begin());
    EXPECT_EQ(offset % 2, 0u) << "channels swapped";
    ASSERT_GE(stream.size() - offset, sound.size()) << "capture ended before the sound did";
    const SampleDifference d = CompareSamples(sound.data(), stream.data() + offset, sound.size());
    EXPECT_EQ(d.count, 0u) << "of " << sound.size() << " samples " << context << "; samples " << d.first << " to "
                           << d.last << " of the sound (" << d.zeros << " of them zero), the sound at sample "
                           << offset << " of " << stream.size() << " captured";
}

// The buffers came back round the ring in order (`order[k]` is the index of
// the k-th buffer handed over), each whole but for the last, which the stop
// handed back while it filled (whole frames of 16-bit stereo).
inline void ExpectWholeBuffersInRingOrder(const std::vector<std::size_t>& order,
                                          const std::vector<std::int32_t>& lengths, std::size_t ring,
                                          std::int32_t bufferBytes) {
    ASSERT_EQ(order.size(), lengths.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        ASSERT_EQ(order[k], k % ring) << "buffer " << k;
        if (k + 1 < order.size()) {
            ASSERT_EQ(lengths[k], bufferBytes) << "buffer " << k;
        } else {
            ASSERT_LE(lengths[k], bufferBytes);
            ASSERT_EQ(lengths[k] % 4, 0);
        }
    }
}

using Arrivals = std::vector<std::chrono::steady_clock::time_point>;

// Held back for `interval`, buffers come in groups, about one per interval:
// an arrival more than 20 ms after the one before begins a group (a group is
// handled in one go, within a millisecond or two). At least `fewest` came.
inline void ExpectGroupsOnePerInterval(const Arrivals& arrivals, std::chrono::milliseconds interval,
                                       std::size_t fewest) {
    using namespace std::chrono_literals;
    ASSERT_GT(arrivals.size(), fewest);
    std::size_t groups = 0;
    for (std::size_t k = 1; k < arrivals.size(); ++k) groups += arrivals[k] - arrivals[k - 1] > 20ms;
    const double seconds = std::chrono::duration<double>(arrivals.back() - arrivals.front()).count();
    const double perGroup = std::chrono::duration<double>(interval).count();
    EXPECT_LE(static_cast<double>(groups), seconds / perGroup + 2) << arrivals.size() << " buffers in " << seconds << " s";
}

// Back to one by one: after the first ten that came from `from` on (what was
// held when the interval went to 0), no two more than 400 ms apart. A period
// holds two buffers, and a sound server may pass on two periods at once
// (232 ms); never half a second.
inline void ExpectNoLongerHeldBack(const Arrivals& arrivals, std::size_t from) {
    using namespace std::chrono_literals;
    auto longest = std::chrono::steady_clock::duration::zero();
    for (std::size_t k = from + 11; k < arrivals.size(); ++k) longest = std::max(longest, arrivals[k] - arrivals[k - 1]);
    EXPECT_LT(longest, 400ms) << "buffers are still held back";
}

}  // namespace sonivell::test
