/*
 * Checks the level arithmetic against fixed tables: the threshold scale, per-channel peaks of
 * interleaved 16-bit stereo, and the meter level. StereoPeaks is also compared with two
 * ChannelPeak calls over buffers with a peak planted at every seventh position.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/LevelMath.h"

using namespace sonivell;

namespace {

TEST(Threshold, isTheValueDividedByTheMaximumOver1024) {
    struct Case {
        std::int32_t value, maximum, threshold;
    };
    // The divisor is maximum / 1024 in integers: 65535 gives 63, so 62 → 0, 63 → 1, 11000 → 174
    // and 65535 → 1040.
    const std::vector<Case> cases = {
        {0, 65535, 0}, {62, 65535, 0}, {63, 65535, 1}, {11000, 65535, 174}, {12000, 65535, 190}, {65535, 65535, 1040},
        {500, 1023, 500},  // a maximum below 1024 divides by 1, never by 0
    };
    for (const auto& c : cases) EXPECT_EQ(Threshold(c.value, c.maximum), c.threshold) << c.value << "/" << c.maximum;
}

TEST(ChannelPeak, takesTheLargestMagnitudeOfEveryStepthSampleOfTheWholeArray) {
    struct Case {
        std::vector<std::int16_t> samples;
        std::int32_t left, right;
    };
    // Left reads even indices, right odd ones: in {1, 2, 300} left sees 1 and 300, right only 2.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, 0, 0},
        {{-32768, 5, 7, -9}, 32768, 9},       // -32768 counts as 32768
        {{32767, -32768}, 32767, 32768},
        {{1, 2, 300}, 300, 2},                // an odd count: the last sample is left
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChannelPeak(c.samples, 0, 2), c.left);
        EXPECT_EQ(ChannelPeak(c.samples, 1, 2), c.right);
        // Both at once, the same.
        const StereoPeak both = StereoPeaks(c.samples);
        EXPECT_EQ(both.left, c.left);
        EXPECT_EQ(both.right, c.right);
    }
    // And on buffers long enough to be measured in wide steps, with the peak
    // in every place of them.
    for (const std::size_t size : {5120u, 5121u, 37u}) {
        for (std::size_t at = 0; at < size; at += 7) {
            std::vector<std::int16_t> samples(size, 0);
            // Background values stay within -100..99, so the planted -32768 or 20000 is always the
            // peak of its channel.
            for (std::size_t i = 0; i < size; ++i) samples[i] = static_cast<std::int16_t>((i * 37) % 200) - 100;
            samples[at] = at % 3 == 0 ? -32768 : 20000;
            const StereoPeak both = StereoPeaks(samples);
            ASSERT_EQ(both.left, ChannelPeak(samples, 0, 2)) << size << " " << at;
            ASSERT_EQ(both.right, ChannelPeak(samples, 1, 2)) << size << " " << at;
        }
    }
}

TEST(MeterLevel, isThePeakOfEveryChannelCappedAtTheMetersScale) {
    struct Case {
        std::vector<std::int16_t> samples;
        std::int32_t level;
    };
    // The largest magnitude over all samples, capped at 1024: 1023 passes unchanged, while -32768
    // and 32767 both give 1024.
    const std::vector<Case> cases = {
        {{}, 0}, {{0, 0}, 0}, {{3, -700}, 700}, {{-1023, 5}, 1023}, {{1024, 0}, 1024}, {{0, -32768}, 1024}, {{32767}, 1024},
    };
    for (const auto& c : cases) EXPECT_EQ(MeterLevel(c.samples), c.level);
}

}  // namespace
