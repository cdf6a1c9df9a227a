#pragma once

#include <ctime>
#include <string>

namespace sonivell {

// "mm-dd-yy hhnnss" of a local time, e.g. "12-06-26 091530".
[[nodiscard]] std::string RecordingTimeStamp(const std::tm& localTime);

// The path of a new recording: the folder text, a '/' when the text does not
// end with one (an empty text stays a bare name), "Recorded_", the time stamp,
// "." and the encoder's extension ("wav", "flac").
[[nodiscard]] std::string RecordingPath(const std::string& folder, const std::tm& localTime,
                                        const std::string& extension = "wav");

}  // namespace sonivell
