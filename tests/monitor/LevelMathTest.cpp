/*
 * Checks the monitor's helper functions against worked cases: the sound threshold scaled from the
 * slider, each channel's peak over interleaved samples, the time-stamped recording name, and the
 * folder check, which runs on a real temporary folder through a simulated file system.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "monitor/LevelMath.h"
#include "monitor/FolderExists.h"
#include "monitor/OutputPath.h"
#include "platform/sim/SimFileSystem.h"

using namespace sonivell;

namespace {

TEST(Threshold, isTheValueDividedByTheMaximumOver1024) {
    struct Case {
        std::int32_t value, maximum, threshold;
    };
    // A maximum of 65535 divides down to 65535/1024 = 63, so 11000/63 gives 174 and 65535/63 gives
    // 1040, above the 1024 scale.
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
    // Step 2 reads interleaved stereo: offset 0 takes samples 0, 2, ... as left, and offset 1
    // takes 1, 3, ... as right.
    for (const auto& c : cases) {
        EXPECT_EQ(ChannelPeak(c.samples, 0, 2), c.left);
        EXPECT_EQ(ChannelPeak(c.samples, 1, 2), c.right);
    }
}

TEST(RecordingPath, isFolderRecordedAndTheLocalTimeWithASeparatorWhereMissing) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 6;
    t.tm_hour = 9;
    t.tm_min = 15;
    t.tm_sec = 30;
    // tm_mon counts from 0 and tm_year from 1900, so month 11 of year 126 prints as 12 and 26.
    EXPECT_EQ(RecordingTimeStamp(t), "12-06-26 091530");
    EXPECT_EQ(RecordingPath("/home/u/Rec/", t), "/home/u/Rec/Recorded_12-06-26 091530.wav");
    EXPECT_EQ(RecordingPath("/home/u/Rec", t), "/home/u/Rec/Recorded_12-06-26 091530.wav");
    EXPECT_EQ(RecordingPath("", t), "Recorded_12-06-26 091530.wav");
    t.tm_year = 2000 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 23;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(RecordingTimeStamp(t), "01-01-00 230509");
}

TEST(FolderExists, isTrueOnlyForAnExistingFolder) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the trailing Xs in place, so the name must be a writable array.
    char name[] = "/tmp/sonivell-folder.XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    std::ofstream(dir / "file.wav") << "x";
    platform::sim::SimFileSystem fileSystem("/opt");
    // The simulated file system fails this path, so the folder exists on disk yet must count as
    // missing.
    fileSystem.failPath((dir / "unreadable").string());
    fs::create_directory(dir / "unreadable");

    EXPECT_TRUE(Main::FolderExists(fileSystem, dir.string()));
    EXPECT_TRUE(Main::FolderExists(fileSystem, dir.string() + "/"));
    EXPECT_FALSE(Main::FolderExists(fileSystem, (dir / "file.wav").string()));
    EXPECT_FALSE(Main::FolderExists(fileSystem, (dir / "missing").string()));
    EXPECT_FALSE(Main::FolderExists(fileSystem, (dir / "unreadable").string()));
    EXPECT_FALSE(Main::FolderExists(fileSystem, ""));
    fs::remove_all(dir);
}

}  // namespace
