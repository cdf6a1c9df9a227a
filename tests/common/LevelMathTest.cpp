#include <gtest/gtest.h>

#include <vector>

#include "common/LevelMath.h"

using namespace sonivell;

namespace {

TEST(Threshold, isTheValueDividedByTheMaximumOver1024) {
    struct Case {
        std::int32_t value, maximum, threshold;
    };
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
    }
}

TEST(MeterLevel, isThePeakOfEveryChannelCappedAtTheMetersScale) {
    struct Case {
        std::vector<std::int16_t> samples;
        std::int32_t level;
    };
    const std::vector<Case> cases = {
        {{}, 0}, {{0, 0}, 0}, {{3, -700}, 700}, {{-1023, 5}, 1023}, {{1024, 0}, 1024}, {{0, -32768}, 1024}, {{32767}, 1024},
    };
    for (const auto& c : cases) EXPECT_EQ(MeterLevel(c.samples), c.level);
}

}  // namespace
