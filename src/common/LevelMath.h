#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

// The one measure of loudness: the trigger compares it with the threshold,
// the meter shows it.
namespace sonivell {

// The meter's full scale: peaks at or above it fill the level bar.
inline constexpr std::int32_t kMeterMaximum = 1024;

// The largest absolute sample at first, first + step, ... up to the last
// index of the whole array, widened so that -32768 counts as 32768.
[[nodiscard]] constexpr std::int32_t ChannelPeak(std::span<const std::int16_t> samples, std::size_t first,
                                                 std::size_t step) noexcept {
    std::int32_t peak = 0;
    if (step == 0) return peak;
    for (std::size_t i = first; i < samples.size(); i += step) {
        const std::int32_t v = samples[i];
        const std::int32_t a = v < 0 ? -v : v;
        if (a > peak) peak = a;
    }
    return peak;
}

// The two channels' peaks of an interleaved stereo array at once, the same
// as ChannelPeak(samples, 0, 2) and ChannelPeak(samples, 1, 2): one pass
// that the compiler can vectorize instead of two strided ones. An odd last
// sample counts for the left channel.
struct StereoPeak {
    std::int32_t left = 0;
    std::int32_t right = 0;
};
[[nodiscard]] constexpr StereoPeak StereoPeaks(std::span<const std::int16_t> samples) noexcept {
    std::int32_t left = 0;
    std::int32_t right = 0;
    const std::size_t frames = samples.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int32_t l = samples[2 * f];
        const std::int32_t r = samples[2 * f + 1];
        left = std::max(left, l < 0 ? -l : l);
        right = std::max(right, r < 0 ? -r : r);
    }
    if (samples.size() % 2 != 0) {
        const std::int32_t l = samples.back();
        left = std::max(left, l < 0 ? -l : l);
    }
    return {left, right};
}

// A buffer's level on the meter: its peak over every channel, capped at
// the meter's full scale.
[[nodiscard]] constexpr std::int32_t MeterLevel(std::span<const std::int16_t> samples) noexcept {
    return std::min(ChannelPeak(samples, 0, 1), kMeterMaximum);
}

// The trigger threshold on the peak scale: V div (M div 1024), both integer
// divisions. A slider whose maximum is below 1024 divides by 1 instead of 0.
[[nodiscard]] constexpr std::int32_t Threshold(std::int32_t value, std::int32_t maximum) noexcept {
    const std::int32_t divisor = maximum / 1024;
    return value / (divisor > 0 ? divisor : 1);
}

}  // namespace sonivell
