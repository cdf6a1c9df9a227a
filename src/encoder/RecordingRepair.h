#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"

namespace sonivell {

// A recording whose header was brought up to the audio on disk.
struct RepairedRecording {
    std::string path;
    std::uint32_t dataSizeBefore = 0;  // audio bytes the header counted
    std::uint32_t dataSizeAfter = 0;   // whole frames on disk, now counted
};

// Repairs the recordings a killed run left behind. EncoderWAV brings the
// header's sizes up to date about once a second while a file is open, so a
// run ended by a power cut or kill -9 leaves a valid file whose header counts
// up to a second less audio than the file holds. At the next start the sizes
// are set to the whole frames on disk; a partial frame at the end stays
// where it is, uncounted, and nothing else in the file changes.
//
// Only the program's own recordings are touched: a regular file named
// "Recorded_MM-DD-YY hhmmss.wav" or "Recorded_MM-DD-YY hhmmss (N).wav",
// laid out exactly as EncoderWAV writes it (RIFF, WAVE, an 18-byte PCM
// fmt record of 8 or 16 bits, one or two channels, data at byte 46, RIFF
// size = data size + 38, whole frames counted) whose data size is smaller
// than the whole frames on disk. Anything else is left byte for byte as it
// is: other names, other layouts, headers that count more than the file
// holds, sizes that are already right.
//
// Run it before the program opens a recording of its own in the folder.
class RecordingRepair {
public:
    // The services are not owned and must outlive the repair.
    RecordingRepair(platform::Files& files, const platform::FileSystem& fileSystem, platform::EventLog& log);

    // Repairs every recording of folder (a trailing '/' is optional) that
    // needs it, logging one line per repaired file and one per file that
    // needed it but could not be written. Never throws; an empty or
    // unreadable folder repairs nothing.
    std::vector<RepairedRecording> RepairFolder(const std::string& folder);

    // Whether a file name is one the program gives its recordings.
    [[nodiscard]] static bool IsRecordingName(std::string_view name, std::string_view extension = ".wav");

private:
    // A FLAC recording of ours (by name) goes to RepairFLAC.
    void RepairFLACRecording(const std::string& path, std::vector<RepairedRecording>& repaired);
    struct Finding {
        std::uint32_t dataSizeBefore = 0;
        std::uint32_t dataSizeAfter = 0;
        std::uint32_t bytesPerSecond = 0;
    };

    // What the file needs, or nullopt when it is not ours or needs nothing.
    [[nodiscard]] std::optional<Finding> Inspect(platform::FileHandle file);
    [[nodiscard]] bool Repair(const std::string& path, Finding& finding);

    platform::Files& files_;                  // not owned
    const platform::FileSystem& fileSystem_;  // not owned
    platform::EventLog& log_;                 // not owned
};

// The one call for start-up: repairs the recordings in folder and returns
// what was repaired.
std::vector<RepairedRecording> RepairRecordings(platform::Files& files, const platform::FileSystem& fileSystem,
                                                platform::EventLog& log, const std::string& folder);

}  // namespace sonivell
