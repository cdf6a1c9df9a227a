#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace sonivell {

// "mm-dd-yy hhnnss" of a local time, e.g. "12-06-26 091530".
[[nodiscard]] std::string RecordingTimeStamp(const std::tm& localTime);

// The path of a new recording: the folder text, a '/' when the text does not
// end with one (an empty text stays a bare name), "Recorded_", the time stamp,
// "." and the encoder's extension ("wav", "flac").
[[nodiscard]] std::string RecordingPath(const std::string& folder, const std::tm& localTime,
                                        const std::string& extension = "wav");

// A name exactly as this program names its recordings,
// "Recorded_mm-dd-yy hhnnss.wav" or ".flac", with " (n)" (n from 2) before
// the extension when the name was taken: its year, month, day, hour,
// minute, second and number (1 without one), which sort as the recordings
// were made. nullopt for every other name, however close.
[[nodiscard]] std::optional<std::array<int, 7>> RecordingNameKey(const std::string& name);

// Of the names of a folder's files, ours, oldest first.
[[nodiscard]] std::vector<std::string> OldestRecordingsFirst(const std::vector<std::string>& names);

}  // namespace sonivell
