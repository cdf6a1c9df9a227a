// The status line's words, the tray tip's, the free space as recording time.
#include <gtest/gtest.h>

#include "form/LevelScale.h"
#include "form/StatusLine.h"

using namespace sonivell;
using namespace std::chrono_literals;

namespace {

// Facts run: state, open file, elapsed time, recording count and free bytes or none, then
// optionally the dropped short recordings and the silence timeout. The line shows only the file's
// name, the elapsed time as 00:12 under an hour and 1:02:05 for 3725 s, and leaves free space out
// when unknown; the tip keeps the state, file and count only.
TEST(StatusLine, saysWhatMonitoringDoesWithTheCountAndTheFreeSpace) {
    using enum MonitoringState;
    const std::string file = "/home/u/Desktop/Recorded_12-13-26 101500.wav";
    struct Case {
        StatusFacts facts;
        std::string line;
        std::string tip;
    };
    // A Trailing case without its own timeout reads 5 s of silence, while the last case shows its
    // 1.5 with the decimal.
    const std::vector<Case> cases = {
        {{Idle, "", 0s, 0, std::nullopt}, "Stopped \u00B7 0 recordings", "Sonivell \u2014 Stopped \u00B7 0 recordings"},
        {{Listening, "", 0s, 2, 41ull * 3600 * 176400}, "Listening \u00B7 2 recordings \u00B7 41 h free",
         "Sonivell \u2014 Listening \u00B7 2 recordings"},
        {{Recording, file, 12s, 1, 4ull * 3600 * 176400 + 1800 * 176400},
         "Recording Recorded_12-13-26 101500.wav \u2014 00:12 \u00B7 1 recording \u00B7 4.5 h free",
         "Sonivell \u2014 Recording Recorded_12-13-26 101500.wav \u00B7 1 recording"},
        {{Trailing, file, 3725s, 1, 35ull * 60 * 176400},
         "Finishing (5 s of silence) \u2014 1:02:05 \u00B7 1 recording \u00B7 35 min free",
         "Sonivell \u2014 Finishing (5 s of silence) \u00B7 1 recording"},
        {{StoppedRecording, file, 59s, 1, 0}, "Stopped, Recorded_12-13-26 101500.wav still open \u2014 00:59 \u00B7 1 recording \u00B7 0 min free",
         "Sonivell \u2014 Stopped, Recorded_12-13-26 101500.wav still open \u00B7 1 recording"},
        // Short recordings dropped, counted; the user's own silence timeout.
        {{Listening, "", 0s, 5, 41ull * 3600 * 176400, 3},
         "Listening \u00B7 5 recordings \u00B7 3 short ones dropped \u00B7 41 h free",
         "Sonivell \u2014 Listening \u00B7 5 recordings"},
        {{Listening, "", 0s, 2, std::nullopt, 1}, "Listening \u00B7 2 recordings \u00B7 1 short one dropped",
         "Sonivell \u2014 Listening \u00B7 2 recordings"},
        {{Trailing, file, 3s, 1, std::nullopt, 0, 1.5},
         "Finishing (1.5 s of silence) \u2014 00:03 \u00B7 1 recording",
         "Sonivell \u2014 Finishing (1.5 s of silence) \u00B7 1 recording"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusLineText(c.facts), c.line);
        EXPECT_EQ(TrayTipText("Sonivell", c.facts), c.tip);
    }
}

// Bytes divided by 176400 give seconds, shown truncated: 59 s is still 0 min and 3599 s is 59 min.
// From one hour there is one decimal, 3600 s giving 1.0 h, until 10 h, then whole hours; 2^40
// bytes is about 6233059 s, 1731.4 h, shown as 1731 h.
TEST(StatusLine, freeSpaceIsCountedIn176400BytesASecond) {
    struct Case {
        std::uint64_t bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, "0 min"},
        {176400ull * 59, "0 min"},
        {176400ull * 60, "1 min"},
        {176400ull * 3599, "59 min"},
        {176400ull * 3600, "1.0 h"},
        {176400ull * 36000, "10 h"},
        {1ull << 40, "1731 h"},  // a terabyte
    };
    for (const Case& c : cases) EXPECT_EQ(FreeTimeText(c.bytes), c.text) << c.bytes;
}

// Peaks 0 and 1 both sit at the start, -60 dBFS at 0.15 and -30 dBFS at 0.575, and peak 32768 or
// +6 dBFS gives 1.0.
TEST(LevelScale, theScaleGivesVoicesMostOfItsLength) {
    EXPECT_EQ(LevelScale::PositionOfPeak(0), 0.0);
    EXPECT_EQ(LevelScale::PositionOfPeak(1), 0.0);  // the quietest threshold starts the scale
    EXPECT_DOUBLE_EQ(LevelScale::PositionOfDbfs(-60), 0.15);
    EXPECT_DOUBLE_EQ(LevelScale::PositionOfDbfs(-30), 0.575);
    EXPECT_DOUBLE_EQ(LevelScale::PositionOfPeak(32768), 1.0);
    EXPECT_DOUBLE_EQ(LevelScale::PositionOfDbfs(6), 1.0);
    // Starting below zero lets peak 1, at position 0, pass; each of the sixteen doublings up to
    // 32768 must then move strictly further along.
    double previous = -1;
    for (std::int32_t peak = 1; peak <= 32768; peak *= 2) {
        EXPECT_GT(LevelScale::PositionOfPeak(peak), previous) << peak;
        previous = LevelScale::PositionOfPeak(peak);
    }
}

}  // namespace
