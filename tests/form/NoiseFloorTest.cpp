// The threshold from the noise and the recent recordings' menu texts.
#include <gtest/gtest.h>

#include "common/LevelMath.h"
#include "form/NoiseFloor.h"
#include "form/RecentRecordings.h"

using namespace sonivell;

namespace {

TEST(NoiseFloor, theThresholdSitsSixDbAboveTheLoudestBufferWithinTheSlidersRange) {
    struct Case {
        std::int32_t loudest;
        std::int32_t max;
        std::int32_t slider;
        std::int32_t threshold;
        bool aboveTop;
    };
    const Case cases[] = {
        // Digital silence counts as the trigger's floor, a peak of 1.
        {0, 65535, 2 * 63, 2, false},
        {1, 65535, 2 * 63, 2, false},
        // 100 * 10^(6/20) = 199.5: the lowest threshold at least that far above.
        {100, 65535, 200 * 63, 200, false},
        {500, 65535, 998 * 63, 998, false},
        // The last noise the top still clears by 6 dB.
        {521, 65535, 1040 * 63, 1040, false},
        // Less than 6 dB of room: the top, still above the noise.
        {522, 65535, 65535, 1040, false},
        {1039, 65535, 65535, 1040, false},
        // The top at or below the noise: said so.
        {1040, 65535, 65535, 1040, true},
        {20000, 65535, 65535, 1040, true},
        {32768, 65535, 65535, 1040, true},
        // A slider below 1024 divides by 1.
        {100, 1000, 200, 200, false},
        {600, 1000, 1000, 1000, false},
        {1000, 1000, 1000, 1000, true},
    };
    for (const Case& c : cases) {
        const NoiseFloor::Setting s = NoiseFloor::SliderFor(c.loudest, 0, c.max);
        EXPECT_EQ(s.sliderValue, c.slider) << c.loudest << " / " << c.max;
        EXPECT_EQ(s.threshold, c.threshold) << c.loudest;
        EXPECT_EQ(s.noiseAboveTop, c.aboveTop) << c.loudest;
        EXPECT_EQ(Threshold(s.sliderValue, c.max), s.threshold);
        // The lowest such value: one step down falls short of the margin.
        if (!c.aboveTop && s.sliderValue < c.max && s.sliderValue > 0) {
            EXPECT_LT(Threshold(s.sliderValue - 1, c.max), c.threshold);
        }
    }
}

TEST(NoiseFloor, listensForThreeSecondsOfCapturedAudioAndKeepsTheLoudestBuffer) {
    NoiseFloor floor;
    EXPECT_TRUE(floor.heardNothing());
    EXPECT_FALSE(floor.hear(300, 2560));
    EXPECT_FALSE(floor.hear(900, 2560));
    // An empty buffer says nothing of the noise.
    EXPECT_FALSE(floor.hear(5000, 0));
    std::uint64_t frames = 2 * 2560;
    while (frames + 2560 < 3 * 44100) {
        EXPECT_FALSE(floor.hear(100, 2560));
        frames += 2560;
    }
    EXPECT_TRUE(floor.hear(100, 2560));
    EXPECT_EQ(floor.loudest(), 900);
    EXPECT_FALSE(floor.heardNothing());
}

TEST(RecentRecordings, keepsTheLastFiveNewestFirstAndDropsDeletedOnes) {
    RecentRecordings recent;
    for (int i = 1; i <= 7; ++i) recent.finished("/r/Recorded_" + std::to_string(i) + ".wav", 44100);
    ASSERT_EQ(recent.entries().size(), 5u);
    EXPECT_EQ(recent.entries().front().path, "/r/Recorded_7.wav");
    EXPECT_EQ(recent.entries().back().path, "/r/Recorded_3.wav");
    EXPECT_TRUE(recent.deleted("/r/Recorded_5.wav"));
    EXPECT_FALSE(recent.deleted("/r/Recorded_1.wav"));  // already off the list
    EXPECT_EQ(recent.entries().size(), 4u);
    // A file told twice is listed once, at the top.
    recent.finished("/r/Recorded_3.wav", 88200);
    EXPECT_EQ(recent.entries().size(), 4u);
    EXPECT_EQ(recent.entries().front().frames, 88200u);
}

TEST(RecentRecordings, theMenuTextIsTheNameAndTheLengthInMinutesAndSeconds) {
    const struct {
        std::uint64_t frames;
        const char* text;
    } cases[] = {
        {0, "Recorded_12-13-26 101500.wav \u2014 0:00"},
        {44100 * 12, "Recorded_12-13-26 101500.wav \u2014 0:12"},
        {44100 / 2 + 1, "Recorded_12-13-26 101500.wav \u2014 0:01"},
        {44100ull * 599, "Recorded_12-13-26 101500.wav \u2014 9:59"},
        {44100ull * 3600, "Recorded_12-13-26 101500.wav \u2014 1:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecentRecordings::MenuText({"/home/u/Desktop/Recorded_12-13-26 101500.wav", c.frames}), c.text);
    }
}

}  // namespace
