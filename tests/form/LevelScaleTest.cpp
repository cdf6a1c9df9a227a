// The meter's arithmetic every face draws from: ticks, offsets on the
// scale, the reading's warning and the peak hold.
#include <gtest/gtest.h>

#include <string>

#include "form/LevelScale.h"

using namespace sonivell;
using namespace std::chrono_literals;

namespace {

const std::string kMinus = "\u2212";

TEST(LevelScaleDrawing, theTicksRunUpTheScaleAndTheirLabelsUseATrueMinus) {
    EXPECT_EQ(LevelScale::TickLabel(-90), kMinus + "90");
    EXPECT_EQ(LevelScale::TickLabel(-6), kMinus + "6");
    EXPECT_EQ(LevelScale::TickLabel(0), "0");
    // The labelled ticks span the whole scale, the quietest at its start.
    EXPECT_EQ(LevelScale::OffsetOfDbfs(LevelScale::kLabelledTicks.front(), 10, 400), 10 + 1);
    EXPECT_EQ(LevelScale::OffsetOfDbfs(LevelScale::kLabelledTicks.back(), 10, 400), 410);
    int previous = -1;
    for (const int db : LevelScale::kLabelledTicks) {
        EXPECT_GT(LevelScale::OffsetOfDbfs(db, 0, 400), previous) << db;
        previous = LevelScale::OffsetOfDbfs(db, 0, 400);
    }
    for (const int db : LevelScale::kMinorTicks) {
        EXPECT_GT(db, LevelScale::kLabelledTicks.front());
        EXPECT_LT(db, LevelScale::kLabelledTicks.back());
    }
}

TEST(LevelScaleDrawing, offsetsAreRoundedAndSilenceAndOverloadStayOnTheScale) {
    struct Case {
        std::int32_t peak;
        int offset;  // on a scale from 10, 400 long
    };
    // -60 dBFS is 15 % of the way: 10 + 60.
    for (const auto& c : {Case{0, 10}, Case{1, 10}, Case{33, 10 + 60}, Case{32768, 410}, Case{40000, 410}}) {
        EXPECT_EQ(LevelScale::OffsetOfPeak(c.peak, 10, 400), c.offset) << c.peak;
    }
}

TEST(LevelScaleDrawing, aReadingWarnsOnlyWhenItWouldStartARecordingThatSilenceWouldNot) {
    struct Case {
        std::int32_t peak;
        std::int32_t threshold;
        bool warns;
    };
    for (const auto& c : {Case{500, 400, true}, Case{400, 400, true}, Case{399, 400, false}, Case{0, 0, false},
                          Case{5, 0, false}, Case{5, 1, false}, Case{2, 2, true}, Case{0, 2, false}}) {
        EXPECT_EQ(LevelScale::StartsRecording(c.peak, c.threshold), c.warns) << c.peak << " at " << c.threshold;
    }
}

TEST(LevelScaleDrawing, aPeakIsHeldBrieflyThenFollowsTheLevel) {
    LevelScale::PeakHold hold;
    EXPECT_FALSE(hold.clear());  // nothing shown yet
    EXPECT_TRUE(hold.take(16384, 10000ms));
    EXPECT_TRUE(hold.take(100, 10500ms));
    EXPECT_EQ(hold.peak(), 100);
    EXPECT_EQ(hold.held(), 16384);
    EXPECT_FALSE(hold.take(100, 10600ms));  // nothing new to show
    EXPECT_TRUE(hold.take(200, 11499ms));
    EXPECT_EQ(hold.held(), 16384);
    EXPECT_TRUE(hold.take(150, 11500ms));  // the hold has run out
    EXPECT_EQ(hold.held(), 150);
    EXPECT_TRUE(hold.take(20000, 11600ms));  // a higher peak takes the hold at once
    EXPECT_EQ(hold.held(), 20000);
    EXPECT_TRUE(hold.take(-5, 11700ms));
    EXPECT_EQ(hold.peak(), 0);
    EXPECT_TRUE(hold.clear());
    EXPECT_EQ(hold.held(), 0);
}

// What both meters paint: at most one repaint per interval, and a change
// that came in between is painted with the next buffer, not lost.
TEST(LevelScaleDrawing, theReadingRepaintsAtMostTenTimesASecondAndLosesNoChange) {
    LevelScale::PacedReading reading;
    struct Step {
        std::int32_t peak;
        std::chrono::milliseconds at;
        bool repaint;
    };
    for (const Step& s : {Step{16384, 0ms, true},      // the first peak at once
                          Step{20000, 40ms, false},    // too soon: kept for later
                          Step{20000, 99ms, false},    // still too soon
                          Step{20000, 100ms, true},    // the kept change, with the next buffer
                          Step{20000, 250ms, false},   // nothing new to show
                          Step{21000, 250ms, true}}) { // new, and the interval has passed
        EXPECT_EQ(reading.take(s.peak, s.at), s.repaint) << s.peak << " at " << s.at.count() << " ms";
    }
    EXPECT_EQ(reading.peak(), 21000);
    EXPECT_TRUE(reading.clear());
    EXPECT_FALSE(reading.clear());  // already nothing
    // A change kept back is dropped by a clear: nothing waits to be painted.
    EXPECT_TRUE(reading.take(500, 400ms));
    EXPECT_FALSE(reading.take(600, 420ms));
    EXPECT_TRUE(reading.clear());
    EXPECT_FALSE(reading.take(0, 600ms));
}

}  // namespace
