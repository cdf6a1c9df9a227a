#include <gtest/gtest.h>

#include <cmath>

#include "common/LevelMath.h"
#include "form/Accessibility.h"
#include "form/KeyboardSteps.h"
#include "form/LevelScale.h"

using namespace sonivell;
using namespace sonivell::form;

namespace {

constexpr std::int32_t kMax = 65535;

double levelOf(std::int32_t value) { return LevelScale::Dbfs(Threshold(value, kMax)); }

// Every key moves the threshold by about its step in dB, to a raw value the
// settings store as they always have, and by at least one threshold.
TEST(KeyboardSteps, theThresholdMovesHalfADecibelAnArrowAndThreeAPage) {
    struct Case {
        SliderKey key;
        double db;
    };
    const Case cases[] = {{SliderKey::StepUp, 0.5}, {SliderKey::StepDown, -0.5}, {SliderKey::PageUp, 3.0},
                          {SliderKey::PageDown, -3.0}};
    for (const Case& c : cases) {
        for (const std::int32_t from : {11000, 30000, 3000, 40000}) {
            SCOPED_TRACE(std::to_string(from) + " by " + std::to_string(c.db));
            const std::int32_t to = ThresholdAfterKey(from, kMax, c.key);
            EXPECT_EQ(to % 63, 0) << "a raw value that is a whole threshold";
            EXPECT_NEAR(levelOf(to) - levelOf(from), c.db, 0.1);
        }
    }
    // -45.5 to -40.3 dBFS: about ten arrows, not nine thousand.
    std::int32_t value = 11000;
    int presses = 0;
    while (levelOf(value) < -40.3 && presses < 100) {
        value = ThresholdAfterKey(value, kMax, SliderKey::StepUp);
        ++presses;
    }
    EXPECT_EQ(presses, 11);
    EXPECT_EQ(LevelScale::ThresholdText(11000, kMax), "\u221245.5 dBFS");
}

TEST(KeyboardSteps, theThresholdsQuietEndStillMovesAndTheEndsHold) {
    // Below about -80 dBFS a threshold step is more than 0.5 dB: one step it is.
    EXPECT_EQ(ThresholdAfterKey(63 * 5, kMax, SliderKey::StepUp), 63 * 6);
    EXPECT_EQ(ThresholdAfterKey(63 * 5, kMax, SliderKey::StepDown), 63 * 4);
    EXPECT_EQ(ThresholdAfterKey(0, kMax, SliderKey::StepUp), 63);  // from silence to the quietest
    EXPECT_EQ(ThresholdAfterKey(63, kMax, SliderKey::StepDown), 0);
    EXPECT_EQ(ThresholdAfterKey(0, kMax, SliderKey::PageDown), 0);
    EXPECT_EQ(ThresholdAfterKey(kMax, kMax, SliderKey::PageUp), 1040 * 63);
    // A value the user dragged to (no whole threshold) steps from its threshold.
    EXPECT_EQ(ThresholdAfterKey(11000, kMax, SliderKey::StepDown) / 63, 164);
}

TEST(KeyboardSteps, aLevelAssistiveTechnologySetsIsTheNearestThreshold) {
    EXPECT_EQ(ThresholdValueForDbfs(-45.5, kMax), 174 * 63);
    EXPECT_EQ(LevelScale::ThresholdText(ThresholdValueForDbfs(-40.0, kMax), kMax), "\u221240.0 dBFS");
    EXPECT_EQ(ThresholdValueForDbfs(-200.0, kMax), 0);
    EXPECT_EQ(ThresholdValueForDbfs(NAN, kMax), 0);
    EXPECT_EQ(ThresholdValueForDbfs(6.0, kMax), 1040 * 63);
    EXPECT_NEAR(ThresholdDbfs(11000, kMax), -45.5, 0.05);
}

TEST(KeyboardSteps, theVolumeMovesOneShownPercentAnArrowAndTenAPage) {
    struct Case {
        std::int32_t from;
        SliderKey key;
        int shows;
    };
    const Case cases[] = {
        {32767, SliderKey::StepUp, 50},  {32767, SliderKey::StepDown, 48}, {32767, SliderKey::PageUp, 59},
        {32767, SliderKey::PageDown, 39}, {0, SliderKey::StepDown, 0},      {kMax, SliderKey::StepUp, 100},
        {kMax, SliderKey::StepDown, 99}, {64880, SliderKey::PageUp, 100},  {300, SliderKey::PageDown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const std::int32_t to = VolumeAfterKey(c.from, kMax, c.key);
        EXPECT_EQ(VolumePercent(to, kMax), c.shows);
        // The first value that shows it: a step back down shows one less.
        if (to > 0) {
            EXPECT_EQ(VolumePercent(to - 1, kMax), c.shows - 1);
        }
    }
    EXPECT_EQ(VolumePercent(32767, kMax), 49);
    EXPECT_EQ(VolumeAfterKey(5, 0, SliderKey::StepUp), 0);  // a slider without a range
}

TEST(Accessibility, accessKeysMarkTheCaptionsOwnLettersAndNamesDropTheMarks) {
    struct Case {
        const char* caption;
        char key;
        const char* marked;
        const char* name;
    };
    const Case cases[] = {
        {"Device:", 'D', "&Device:", "Device"},
        {" Volume:", 'V', " &Volume:", "Volume"},
        {"Sound Level To Trigger Start Recording", 'T', "Sound Level &To Trigger Start Recording",
         "Sound Level To Trigger Start Recording"},
        {"Save Results To This Folder", 'R', "Save &Results To This Folder", "Save Results To This Folder"},
        {"Pre-roll:", 'P', "&Pre-roll:", "Pre-roll"},
        {"Drum & Bass:", 'B', "Drum && &Bass:", "Drum & Bass"},
        {"Line:", 'Q', "Line:", "Line"},  // no such letter: unmarked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(WithAccessKey(c.caption, c.key), c.marked);
        EXPECT_EQ(NameFromCaption(WithAccessKey(c.caption, c.key)), c.name);
    }
    // One letter, one control.
    for (std::size_t i = 0; i < kNamingCaptions.size(); ++i) {
        for (std::size_t j = i + 1; j < kNamingCaptions.size(); ++j) {
            EXPECT_NE(kNamingCaptions[i].key, kNamingCaptions[j].key) << kNamingCaptions[i].caption;
        }
    }
}

}  // namespace
