// The stored threshold as the slider takes it.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "form/PreRollValue.h"
#include "form/SoundLevelValue.h"
#include "support/MemorySettingsStore.h"

using sonivell::SoundLevelValue;

namespace {

// Each text is parsed, rounded half to even and held to 0 to 65535: 12.5 goes to 12 and 13.5 to
// 14, the even neighbour, while 11000.51 is past the half and becomes 11001. Surrounding blanks, a
// leading plus, leading zeros, a trailing point and an exponent are accepted, and -0.4 rounds to
// zero, which the range takes.
TEST(SoundLevelValueTest, aNumberWithinTheRangeIsTakenAndAFractionRoundsHalfToEven) {
    struct Case {
        std::string text;
        std::int32_t value;
    };
    const std::vector<Case> cases = {
        {"11000", 11000}, {"0", 0},        {"65535", 65535},   {" 500 ", 500},    {"\t7\n", 7},
        {"+42", 42},      {"12.5", 12},    {"13.5", 14},       {"-0.4", 0},       {"11000.51", 11001},
        {"12.", 12},      {"1e3", 1000},   {"65534.5", 65534}, {"0.5", 0},        {"1.5", 2},
        {"0012", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundLevelValue(c.text, 0, 65535), c.value) << '"' << c.text << '"';
}

TEST(SoundLevelValueTest, textThatIsNoNumberIsATypeMismatch) {
    // Blank text, trailing letters, an inner space, a doubled or lone sign, a hex prefix and a
    // comma as decimal mark all fail before any range check, with the text quoted back.
    for (const std::string text : {"", " ", "abc", "12abc", "1 2", "++1", "+", "0x10", "12,5", "On"}) {
        try {
            (void)SoundLevelValue(text, 0, 65535);
            ADD_FAILURE() << '"' << text << "\" was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Type mismatch: \"" + text + "\" is not a number");
        }
    }
}

TEST(SoundLevelValueTest, aNumberBeyondThirtyTwoBitsOverflows) {
    // Overflow is judged after rounding: 2147483647.5 has an odd lower neighbour, so it rounds up
    // to 2147483648, one past the 32-bit maximum. Values beyond a double, NaN and the infinities
    // count as overflow, not as a type mismatch.
    for (const std::string text : {"99999999999", "2147483647.5", "-2147483649", "1e300", "1e999", "nan", "inf", "-inf"}) {
        EXPECT_THROW((void)SoundLevelValue(text, 0, 65535), std::overflow_error) << text;
    }
    // The largest 32-bit number is still a number; only the range refuses it.
    EXPECT_THROW((void)SoundLevelValue("2147483647", 0, 65535), std::out_of_range);
}

TEST(SoundLevelValueTest, aNumberOutsideTheSlidersRangeIsAnInvalidValue) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The message names the rounded value: 65535.5 rounds half to even to 65536, one above the
    // top, and -0.6 rounds to -1.
    for (const auto& c : {Case{"70000", "Invalid property value: 70000 is outside 0 to 65535"},
                          Case{"-1", "Invalid property value: -1 is outside 0 to 65535"},
                          Case{"65535.5", "Invalid property value: 65536 is outside 0 to 65535"},
                          Case{"-0.6", "Invalid property value: -1 is outside 0 to 65535"}}) {
        try {
            (void)SoundLevelValue(c.text, 0, 65535);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The bounds are the caller's.
    EXPECT_EQ(SoundLevelValue("10", 10, 20), 10);
    EXPECT_EQ(SoundLevelValue("20", 10, 20), 20);
    // One below the lower bound and one above the upper are refused while both bounds themselves
    // were taken, so the range is inclusive at each end.
    EXPECT_THROW((void)SoundLevelValue("9", 10, 20), std::out_of_range);
    EXPECT_THROW((void)SoundLevelValue("21", 10, 20), std::out_of_range);
}

}  // namespace

// ---- The stored values as the recorders without a window take them ----


namespace {

// Each case stores a text under a key or leaves it unset, then checks the value read and the
// message passed to the callback. Unusable text falls back to 11000 for the threshold and to none,
// read as 0, for the pre-roll; 31 is refused as a pre-roll.
TEST(StoredValuesTest, aStoredThresholdOrPreRollThatCannotBeUsedIsToldAndTheDefaultTaken) {
    struct Case {
        const char* key;
        std::optional<std::string> stored;  // nullopt: never stored
        double value;
        const char* told;  // "" when nothing is told
    };
    const std::vector<Case> cases = {
        {"Sound Level", std::nullopt, 11000, ""},
        {"Sound Level", "6300", 6300, ""},
        {"Sound Level", "abc", 11000, "the stored threshold \"abc\" is unusable (Type mismatch"},
        {"Sound Level", "70000", 11000, "); using 11000"},
        {"Pre-roll", std::nullopt, 0, ""},
        {"Pre-roll", "2.5", 2.5, ""},
        {"Pre-roll", "31", 0, "the stored pre-roll \"31\" is unusable (Invalid property value"},
        {"Pre-roll", "x", 0, "); using none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored.value_or("<absent>"));
        sonivell::testing::MemorySettingsStore settings;
        if (c.stored) settings.set(c.key, *c.stored);
        std::vector<std::string> told;
        const auto tell = [&](const std::string& text) { told.push_back(text); };
        const double value = std::string(c.key) == "Pre-roll" ? sonivell::StoredPreRoll(settings, tell)
                                                              : sonivell::StoredSoundLevel(settings, tell);
        EXPECT_EQ(value, c.value);
        // An empty fragment means no message at all; any other fragment needs exactly one message
        // containing it, so one case checks a message's opening and another its ending.
        if (*c.told == '\0') {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
        }
        // Falling back to a default never writes it back to the store.
        EXPECT_TRUE(settings.writes().empty());
    }
}

}  // namespace
