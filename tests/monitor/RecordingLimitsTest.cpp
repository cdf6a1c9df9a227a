#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/RecordingLimits.h"
#include "support/MemorySettingsStore.h"

using namespace sonivell;

namespace {

// A stored limit is used as it is when it is a number within its range;
// anything else (text, negative, out of range, not a plain decimal) is told
// and the default used, which gives the program's behaviour without it.
TEST(StoredRecordingLimit, usesAGoodStoredValueAndFallsBackToTheDefaultForABadOne) {
    struct Case {
        const RecordingLimit& limit;
        const char* stored;  // nullptr: nothing stored
        double value;
        bool told;
    };
    const std::vector<Case> cases = {
        {kSilenceTimeoutLimit, nullptr, 5, false},
        {kSilenceTimeoutLimit, "12", 12, false},
        {kSilenceTimeoutLimit, " +2.5 ", 2.5, false},
        {kSilenceTimeoutLimit, "600", 600, false},
        {kSilenceTimeoutLimit, "0", 5, true},
        {kSilenceTimeoutLimit, "601", 5, true},
        {kSilenceTimeoutLimit, "five", 5, true},
        {kSilenceTimeoutLimit, "", 5, true},
        {kMinimumSoundLimit, nullptr, 0, false},
        {kMinimumSoundLimit, "1", 1, false},
        {kMinimumSoundLimit, "-1", 0, true},
        {kMinimumSoundLimit, "60.5", 0, true},
        {kMinimumSoundLimit, "nan", 0, true},
        {kMinimumSoundLimit, "1e1", 0, true},
        {kMaximumLengthLimit, nullptr, 0, false},
        {kMaximumLengthLimit, "1440", 1440, false},
        {kMaximumLengthLimit, "1441", 0, true},
        {kMaximumLengthLimit, "30 min", 0, true},
        {kKeepFreeLimit, nullptr, 0, false},
        {kKeepFreeLimit, "0.002", 0.002, false},
        {kKeepFreeLimit, "-0.5", 0, true},
        {kKeepFreeLimit, "1e400", 0, true},
        {kKeepFreeLimit, "0x10", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.limit.key << " = " << (c.stored ? c.stored : "(none)"));
        sonivell::testing::MemorySettingsStore settings;
        if (c.stored) settings.set(c.limit.key, c.stored);
        std::vector<std::string> told;
        EXPECT_EQ(StoredRecordingLimit(settings, c.limit, [&](const std::string& text) { told.push_back(text); }),
                  c.value);
        ASSERT_EQ(told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_NE(told[0].find(c.limit.what), std::string::npos) << told[0];
            EXPECT_NE(told[0].find(c.stored), std::string::npos) << told[0];
        }
    }
}

}  // namespace
