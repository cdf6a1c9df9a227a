#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "support/TempFolder.h"
#include "monitor/FolderExists.h"
#include "monitor/OutputPath.h"
#include "platform/sim/SimFileSystem.h"

using namespace sonivell;

namespace {

TEST(RecordingPath, isFolderRecordedAndTheLocalTimeWithASeparatorWhereMissing) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 6;
    t.tm_hour = 9;
    t.tm_min = 15;
    t.tm_sec = 30;
    EXPECT_EQ(RecordingTimeStamp(t), "12-06-26 091530");
    EXPECT_EQ(RecordingPath("/home/u/Rec/", t), "/home/u/Rec/Recorded_12-06-26 091530.wav");
    EXPECT_EQ(RecordingPath("/home/u/Rec", t), "/home/u/Rec/Recorded_12-06-26 091530.wav");
    EXPECT_EQ(RecordingPath("", t), "Recorded_12-06-26 091530.wav");
    EXPECT_EQ(RecordingPath("/home/u/Rec", t, "flac"), "/home/u/Rec/Recorded_12-06-26 091530.flac");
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
    const fs::path dir = test::MakeTempFolder("sonivell-folder.");
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir / "file.wav") << "x";
    platform::sim::SimFileSystem fileSystem("/opt");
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
