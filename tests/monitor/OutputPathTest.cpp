/*
 * Tests how recordings are named and how a folder is checked. RecordingTimeStamp and RecordingPath
 * build a file name from a std::tm and a folder. RecordingNameKey decides which folder entries
 * have exactly that shape, and OldestRecordingsFirst keeps only those and puts them in the order
 * they were made. Main::FolderExists is checked against a real temporary folder through a
 * SimFileSystem whose failPath marks one subfolder as failing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "monitor/FolderExists.h"
#include "monitor/OutputPath.h"
#include "platform/sim/SimFileSystem.h"

using namespace sonivell;

namespace {

TEST(RecordingPath, isFolderRecordedAndTheLocalTimeWithASeparatorWhereMissing) {
    // std::tm counts months from zero and years from 1900, so tm_mon 11 and tm_year 126 come out
    // as "12" and "26" in the stamp.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 6;
    t.tm_hour = 9;
    t.tm_min = 15;
    t.tm_sec = 30;
    EXPECT_EQ(RecordingTimeStamp(t), "12-06-26 091530");
    // A folder that already ends in a slash gets no second one; one without it gets the slash
    // added.
    EXPECT_EQ(RecordingPath("/home/u/Rec/", t), "/home/u/Rec/Recorded_12-06-26 091530.wav");
    EXPECT_EQ(RecordingPath("/home/u/Rec", t), "/home/u/Rec/Recorded_12-06-26 091530.wav");
    EXPECT_EQ(RecordingPath("", t), "Recorded_12-06-26 091530.wav");
    // The optional third argument replaces the default wav extension.
    EXPECT_EQ(RecordingPath("/home/u/Rec", t, "flac"), "/home/u/Rec/Recorded_12-06-26 091530.flac");
    t.tm_year = 2000 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = 23;
    t.tm_min = 5;
    t.tm_sec = 9;
    // Each field is zero-padded to two digits, so the year 2000 gives "00" and 5 minutes gives
    // "05".
    EXPECT_EQ(RecordingTimeStamp(t), "01-01-00 230509");
}

// Ours are exactly the names this program gives; keep-free deletes nothing else.
TEST(RecordingNameKey, knowsOurNamesAndNoOtherAndSortsThemAsTheyWereMade) {
    struct Case {
        const char* name;
        bool ours;
    };
    // The counter suffix starts at 2 with no leading zero. A different case in the prefix or
    // extension, an impossible month or hour, or any extra character before or after the name
    // makes it not ours.
    const Case cases[] = {
        {"Recorded_12-06-26 091530.wav", true},
        {"Recorded_12-06-26 091530.flac", true},
        {"Recorded_12-06-26 091530 (2).wav", true},
        {"Recorded_12-06-26 091530 (13).flac", true},
        {"Recorded_x.wav.bak", false},
        {"Recorded_12-06-26 091530.wav.bak", false},
        {"recorded_12-06-26 091530.wav", false},
        {"Recorded_12-06-26 091530.WAV", false},
        {"Recorded_12-06-26 091530.mp3", false},
        {"Recorded_12-06-26 091530 (1).wav", false},
        {"Recorded_12-06-26 091530 (02).wav", false},
        {"Recorded_12-06-26 091530 ().wav", false},
        {"Recorded_12-06-26 091530 (2.wav", false},
        {"Recorded_12-06-26 091530(2).wav", false},
        {"Recorded_12-06-26 09153.wav", false},
        {"Recorded_13-06-26 091530.wav", false},
        {"Recorded_12-06-26 241530.wav", false},
        {"Recorded_12/06/26 091530.wav", false},
        {" Recorded_12-06-26 091530.wav", false},
        {"Recorded_12-06-26 091530.wav ", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordingNameKey(c.name).has_value(), c.ours) << c.name;

    const std::vector<std::string> names = {
        "notes.txt", "Recorded_01-02-26 000000.wav", "Recorded_12-31-25 235959 (2).flac",
        "Recorded_12-31-25 235959.wav", "Recorded_x.wav.bak", "Recorded_11-30-25 120000.wav",
        "Recorded_12-31-25 235959 (10).wav",
    };
    // Entries that are not ours are dropped. Stamps are compared as times, not as text, so
    // 11-30-25 and 12-31-25 come before 01-02-26. Within one stamp the plain name comes first,
    // then (2), then (10), in numeric order whatever the extension.
    EXPECT_EQ(OldestRecordingsFirst(names),
              (std::vector<std::string>{"Recorded_11-30-25 120000.wav", "Recorded_12-31-25 235959.wav",
                                        "Recorded_12-31-25 235959 (2).flac", "Recorded_12-31-25 235959 (10).wav",
                                        "Recorded_01-02-26 000000.wav"}));
}

TEST(FolderExists, isTrueOnlyForAnExistingFolder) {
    namespace fs = std::filesystem;
    const fs::path dir = test::MakeTempFolder("sonivell-folder.");
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir / "file.wav") << "x";
    // The unreadable folder really exists on disk, yet it is expected to report false. The failure
    // set on the simulated file system therefore has to reach FolderExists.
    platform::sim::SimFileSystem fileSystem("/opt");
    fileSystem.failPath((dir / "unreadable").string());
    fs::create_directory(dir / "unreadable");

    EXPECT_TRUE(Main::FolderExists(fileSystem, dir.string()));
    // A trailing slash on an existing folder still counts as that folder.
    EXPECT_TRUE(Main::FolderExists(fileSystem, dir.string() + "/"));
    EXPECT_FALSE(Main::FolderExists(fileSystem, (dir / "file.wav").string()));
    EXPECT_FALSE(Main::FolderExists(fileSystem, (dir / "missing").string()));
    EXPECT_FALSE(Main::FolderExists(fileSystem, (dir / "unreadable").string()));
    EXPECT_FALSE(Main::FolderExists(fileSystem, ""));
    fs::remove_all(dir);
}

}  // namespace
